// Row readers and writers, the single-pixel reader and the row address over every storage kind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "pixel_model.h"
#include "rows/row_access.h"
#include "support/storage_kinds.h"

namespace orva_test {
namespace {

// Row transfers are checked against a plain byte vector that mirrors the picture. A transfer test
// fills a bitmap with known bytes, repeats later writes in the vector with memcpy, and compares
// the two through read_picture or the get calls. The vector holds whole rows of BytesPerLine, so
// row padding is compared too. The refusal tests demand instead that picture and buffer stay as
// they were. Further tests cover in-place row addresses, the cached row offset, records whose
// storage cannot be reached, and several threads reading one bitmap.
constexpr int32_t kHeight = 8;  // three tiles of kRowsPerTile rows (3, 3, 2) in the tiled kinds

// Joined with underscores because gtest accepts letters, digits and underscores in a parameter
// name and needs the names within a suite to be unique.
std::string kind_depth_name(Storage kind, int32_t bpp) {
    return std::string(storage_name(kind)) + "_" + std::to_string(bpp) + "bpp";
}

// ---- Transfers over every kind, depth and edge width ------------------------------------------

class RowTransfer : public ::testing::TestWithParam<std::tuple<Storage, int32_t, int32_t>> {};

// Sends three request shapes to one bitmap: single rows from bottom to top, the whole picture at
// once, and a block of four rows. Success returns the byte count, so comparing with the count also
// catches an error status.
TEST_P(RowTransfer, RowsRoundTripInAnyOrderAndAcrossRows) {
    const auto [kind, bpp, width] = GetParam();
    KindBitmap k(kind, width, kHeight, bpp);
    ASSERT_EQ(k.status(), Z_SUCCESS);
    BitmapHandle *bm = k.get();
    const uint32_t bpl = bm->BytesPerLine;
    // The seed depends on depth and width but not on the storage kind, so a failure can be
    // repeated and the kinds all receive the same bytes.
    std::mt19937 rng(bpp * 1000 + width);
    std::vector<uint8_t> model = random_bytes(bm->Size, rng);

    // One row per call, last row first (no cache step, tiles visited backwards).
    for (int32_t r = kHeight - 1; r >= 0; --r) {
        ASSERT_EQ(Z_PutBitmapRow(bm, model.data() + r * bpl, r, bpl), int32_t(bpl)) << r;
    }
    EXPECT_EQ(read_picture(bm), model);

    // The whole picture in one request.
    std::vector<uint8_t> all(bm->Size);
    // One call asks for Size bytes from row 0, so it has to carry on over the row ends and, in the
    // tiled kinds, from tile to tile.
    ASSERT_EQ(Z_GetBitmapRow(bm, all.data(), 0, bm->Size), int32_t(bm->Size));
    EXPECT_EQ(all, model);

    // Rows 2..5 in one write: crosses both tile boundaries of the tiled kinds.
    const std::vector<uint8_t> patch = random_bytes(4 * bpl, rng);
    ASSERT_EQ(Z_PutBitmapRow(bm, patch.data(), 2, 4 * bpl), int32_t(4 * bpl));
    // With the patch applied to the model too, the next comparison checks rows 2 to 5 for the new
    // bytes and rows 0, 1, 6 and 7 for the old ones.
    std::memcpy(model.data() + 2 * bpl, patch.data(), patch.size());
    EXPECT_EQ(read_picture(bm), model);
}

// A column request addresses whole bytes: it starts at the byte in which the column's first bit
// lies, and the count is in bytes, not pixels.
TEST_P(RowTransfer, ColumnRequestsStartAtTheByteHoldingTheColumn) {
    const auto [kind, bpp, width] = GetParam();
    KindBitmap k(kind, width, kHeight, bpp);
    ASSERT_EQ(k.status(), Z_SUCCESS);
    BitmapHandle *bm = k.get();
    const uint32_t bpl = bm->BytesPerLine;
    std::mt19937 rng(bpp * 7 + width);
    std::vector<uint8_t> model = random_bytes(bm->Size, rng);
    ASSERT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bm->Size), int32_t(bm->Size));

    // The first, a middle and the last column. At width 1 all three are column 0 and the same
    // request simply runs again.
    for (const int32_t col : {0, width / 2, width - 1}) {
        SCOPED_TRACE(col);
        // Rounds down to the byte holding the column's first bit. Column 3 at 12 bits starts at
        // bit 36, so byte 4, which it shares with pixel 2.
        const uint32_t byte_col = uint32_t(uint64_t(col) * bpp / 8);
        // From the column to the end of the next row (rows 2 -> 3 cross a tile boundary).
        const uint32_t count = bpl - byte_col + bpl;
        std::vector<uint8_t> got(count);
        ASSERT_EQ(Z_GetBitmapRowCol(bm, got.data(), 2, col, count), int32_t(count));
        EXPECT_EQ(0, std::memcmp(got.data(), model.data() + 2 * bpl + byte_col, count));

        const std::vector<uint8_t> fresh = random_bytes(count, rng);
        // Starts in row 5, the last row of the second tile, and ends with row 6, the first of the
        // third, so the write has to change tiles midway.
        ASSERT_EQ(Z_PutBitmapRowCol(bm, fresh.data(), 5, col, count), int32_t(count));
        std::memcpy(model.data() + 5 * bpl + byte_col, fresh.data(), count);
        EXPECT_EQ(read_picture(bm), model);

        // Exactly to the end of the last row is inside the picture.
        const uint32_t tail = bpl - byte_col;
        // The longest request the last row allows from this column. RowRefusal asks for one byte
        // more and expects an error.
        ASSERT_EQ(Z_GetBitmapRowCol(bm, got.data(), kHeight - 1, col, tail), int32_t(tail));
        EXPECT_EQ(0, std::memcmp(got.data(), model.data() + (kHeight - 1) * bpl + byte_col, tail));
    }
}

// The reader delivers the stored bytes as they are, without shifting or masking, so bits of
// neighbouring pixels in a shared byte come along and are compared too.
TEST_P(RowTransfer, PixelBytesAreTheStoredBytesOfThePixel) {
    const auto [kind, bpp, width] = GetParam();
    KindBitmap k(kind, width, kHeight, bpp);
    ASSERT_EQ(k.status(), Z_SUCCESS);
    BitmapHandle *bm = k.get();
    std::mt19937 rng(bpp + width * 3);
    const std::vector<uint8_t> model = random_bytes(bm->Size, rng);
    ASSERT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bm->Size), int32_t(bm->Size));

    // One row from each tile of the tiled kinds: rows 0 to 2, 3 to 5, and 6 to 7.
    for (const int32_t row : {0, 4, kHeight - 1}) {
        for (int32_t x = 0; x < width; ++x) {
            const std::vector<OwnedBits> bits = pixel_bits(bpp, x);
            const uint64_t first = bits.front().byte;
            // Taken from the first and last byte of the model's list. Pixel 1 at 5 bits owns bits
            // 5 to 9, which lie in bytes 0 and 1, so the count is 2.
            const uint64_t count = bits.back().byte - first + 1;  // bytes the pixel touches
            uint8_t dest[16];
            // The widest pixel has 8 bytes, so at least half of dest keeps this filler, and a
            // write past the pixel shows up in the loop below.
            std::memset(dest, 0xAA, sizeof dest);
            ASSERT_EQ(z::rows::read_pixel_bytes(bm, dest, row, x), Z_SUCCESS) << row << "," << x;
            ASSERT_EQ(z::rows::pixel_byte_count(bpp, x), count) << x;
            EXPECT_EQ(0, std::memcmp(dest, model.data() + row * bm->BytesPerLine + first, count));
            for (uint64_t i = count; i < sizeof dest; ++i) ASSERT_EQ(dest[i], 0xAA) << i;
        }
    }
}

// The widths are all odd, so at depths below 8 and at 12 bits the last pixel ends inside a byte: 7
// pixels of 3 bits end after 21 bits.
INSTANTIATE_TEST_SUITE_P(EveryKind, RowTransfer,
                         ::testing::Combine(::testing::ValuesIn(kAllStorage),
                                            ::testing::ValuesIn(kAllDepths),
                                            ::testing::Values(1, 7, 9, 33)),
                         [](const auto &info) {
                             // The width has to be part of the name, or the four widths of one
                             // kind and depth would share it.
                             return kind_depth_name(std::get<0>(info.param),
                                                    std::get<1>(info.param)) +
                                    "_w" + std::to_string(std::get<2>(info.param));
                         });

// ---- Requests outside the picture ---------------------------------------------------------------

class RowRefusal : public ::testing::TestWithParam<std::tuple<Storage, int32_t>> {};

// Each call is refused for one reason while its other arguments are valid. The picture and the
// caller's buffer are then checked once for the whole table.
TEST_P(RowRefusal, OutOfRangeRequestsAreRefusedAndTouchNothing) {
    const auto [kind, bpp] = GetParam();
    const int32_t width = 21;
    KindBitmap k(kind, width, kHeight, bpp);
    ASSERT_EQ(k.status(), Z_SUCCESS);
    BitmapHandle *bm = k.get();
    const uint32_t bpl = bm->BytesPerLine;
    std::mt19937 rng(bpp);
    const std::vector<uint8_t> model = random_bytes(bm->Size, rng);
    ASSERT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bm->Size), int32_t(bm->Size));

    // Serves as target of the gets and source of the puts. At twice the picture size it has room
    // for the requests that run just past the end, and the filler exposes bytes written by a
    // refused get.
    std::vector<uint8_t> buf(2 * bm->Size, 0x5A);
    uint8_t *b = buf.data();
    const int32_t last_col = width - 1;
    // Bytes from the last column's byte to the row end. At 1 bit column 20 lies in byte 2, so a
    // 4-byte row leaves 2.
    const uint32_t last_tail = bpl - uint32_t(last_col * bpp / 8);
    const uint32_t seg_past[] = {0, uint32_t(width) + 1};
    const uint32_t seg_reversed[] = {5, 4};
    // A valid list for the cases that must fail on the row, the column or the record.
    const uint32_t seg_ok[] = {0, 4};
    // The list {0, 14} fits a row of 21 pixels by itself; only the start column makes it too long,
    // since 8 + 14 = 22.
    const uint32_t seg_col_past[] = {0, uint32_t(width) - 7};  // from column 8: one too far
    BitmapHandle wrong_size = *bm;
    // Only the size field of the copy is broken. The copy still points at the storage of bm, so it
    // must not be freed.
    wrong_size.StructSize = 0;
    uint8_t pixel[8];

    struct Case {
        const char *name;
        int32_t result;
        int32_t expected;
    };
    // The calls run while this table is being initialised, in the order written, so the
    // comparisons below look at stored results. The count 0x80000000 does not fit the int32_t that
    // reports bytes moved, and column W is refused even with an empty segment list.
    const Case cases[] = {
        {"get row -1", Z_GetBitmapRow(bm, b, -1, 1), Z_ERR_INVALID_PARAMETER},
        {"get row H", Z_GetBitmapRow(bm, b, kHeight, 1), Z_ERR_INVALID_PARAMETER},
        {"get past end", Z_GetBitmapRow(bm, b, kHeight - 1, bpl + 1), Z_ERR_INVALID_PARAMETER},
        {"get whole + 1", Z_GetBitmapRow(bm, b, 0, bm->Size + 1), Z_ERR_INVALID_PARAMETER},
        {"get huge count", Z_GetBitmapRow(bm, b, 0, 0x80000000u), Z_ERR_INVALID_PARAMETER},
        {"get col W", Z_GetBitmapRowCol(bm, b, 0, width, 1), Z_ERR_INVALID_PARAMETER},
        {"get col -1", Z_GetBitmapRowCol(bm, b, 0, -1, 1), Z_ERR_INVALID_PARAMETER},
        {"get col past end", Z_GetBitmapRowCol(bm, b, kHeight - 1, last_col, last_tail + 1),
         Z_ERR_INVALID_PARAMETER},
        {"get null buffer", Z_GetBitmapRow(bm, nullptr, 0, 1), Z_ERR_INVALID_PARAMETER},
        {"get null bitmap", Z_GetBitmapRow(nullptr, b, 0, 1), Z_ERR_INVALID_PARAMETER},
        {"get struct size", Z_GetBitmapRow(&wrong_size, b, 0, 1), Z_ERR_BAD_STRUCT_SIZE},
        {"put row -1", Z_PutBitmapRow(bm, b, -1, 1), Z_ERR_INVALID_PARAMETER},
        {"put row H", Z_PutBitmapRow(bm, b, kHeight, bpl), Z_ERR_INVALID_PARAMETER},
        {"put past end", Z_PutBitmapRow(bm, b, 1, bm->Size), Z_ERR_INVALID_PARAMETER},
        {"put col W", Z_PutBitmapRowCol(bm, b, 0, width, 1), Z_ERR_INVALID_PARAMETER},
        {"put col past end", Z_PutBitmapRowCol(bm, b, kHeight - 1, last_col, last_tail + 1),
         Z_ERR_INVALID_PARAMETER},
        {"put struct size", Z_PutBitmapRow(&wrong_size, b, 0, 1), Z_ERR_BAD_STRUCT_SIZE},
        {"segments row H", Z_PutBitmapRowSegments(bm, b, kHeight, 0, seg_ok, 2, 0),
         Z_ERR_INVALID_PARAMETER},
        {"segments E past width", Z_PutBitmapRowSegments(bm, b, 0, 0, seg_past, 2, 0),
         Z_ERR_INVALID_PARAMETER},
        {"segments col + E past width", Z_PutBitmapRowSegments(bm, b, 0, 8, seg_col_past, 2, 0),
         Z_ERR_INVALID_PARAMETER},
        {"segments S > E", Z_PutBitmapRowSegments(bm, b, 0, 0, seg_reversed, 2, 0),
         Z_ERR_INVALID_PARAMETER},
        {"segments col W", Z_PutBitmapRowSegments(bm, b, 0, width, seg_ok, 0, 0),
         Z_ERR_INVALID_PARAMETER},
        {"segments null list", Z_PutBitmapRowSegments(bm, b, 0, 0, nullptr, 2, 0),
         Z_ERR_INVALID_PARAMETER},
        {"segments struct size", Z_PutBitmapRowSegments(&wrong_size, b, 0, 0, seg_ok, 2, 0),
         Z_ERR_BAD_STRUCT_SIZE},
        {"pixel row H", z::rows::read_pixel_bytes(bm, pixel, kHeight, 0), Z_ERR_INVALID_PARAMETER},
        {"pixel col W", z::rows::read_pixel_bytes(bm, pixel, 0, width), Z_ERR_INVALID_PARAMETER},
        {"pixel null dest", z::rows::read_pixel_bytes(bm, nullptr, 0, 0), Z_ERR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
    EXPECT_EQ(read_picture(bm), model);
    EXPECT_EQ(buf, std::vector<uint8_t>(2 * bm->Size, 0x5A));
}

// One depth with several pixels in a byte, one with a byte per pixel, and one with several bytes
// per pixel.
INSTANTIATE_TEST_SUITE_P(EveryKind, RowRefusal,
                         ::testing::Combine(::testing::ValuesIn(kAllStorage),
                                            ::testing::Values(1, 8, 24)),
                         [](const auto &info) {
                             return kind_depth_name(std::get<0>(info.param),
                                                    std::get<1>(info.param));
                         });

// ---- Compressed rows through the row exports
// ------------------------------------------------------

TEST(CompressedRowRequests, ColumnsExpandFromTheirByteAndLongReadsTakeTheNextRow) {
    // 1-bit rows of 100 pixels: 16 bytes per row, pixels 96..99 in byte 12, bytes 13..15 padding.
    BitmapHandle bm;
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 100, 3, 1), Z_SUCCESS);
    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_COMPRESSED), Z_SUCCESS);
    // The literal offsets 16 and 12 below hold only for this row length.
    ASSERT_EQ(bm.BytesPerLine, 16u);
    std::vector<uint8_t> rows(3 * 16, 0);
    for (int r = 0; r < 3; ++r) {
        // Rows get 0x11 to 0x1C, 0x22 to 0x2D and 0x33 to 0x3E. No value occurs twice, so a wrong
        // row or column cannot pass unnoticed.
        for (int i = 0; i < 12; ++i) rows[r * 16 + i] = uint8_t(0x11 * (r + 1) + i);
        // The low four bits belong to positions 100 to 103, past the width. Rows 1 and 2 set some
        // of them, which proves that they are dropped on reading.
        rows[r * 16 + 12] = uint8_t(0xA0 | r);  // pixels 96..99: 1010
    }
    ASSERT_EQ(Z_PutBitmapRow(&bm, rows.data(), 0, 48), 48);
    std::vector<uint8_t> expected = rows;
    for (int r = 0; r < 3; ++r) expected[r * 16 + 12] = 0xA0;  // pixels 100..103 are not stored

    struct Case {
        const char *name;
        int32_t row, col;
        uint32_t count;
        int32_t result;
        size_t from;  // first expected byte of the picture
    };
    // Column 99 lies in byte 12, so a request for 20 bytes takes bytes 12 to 15 of row 0 and then
    // the 16 of row 1. Columns 100 and 104 would fall in bytes 12 and 13, inside the stored row,
    // yet are refused because the pixel width is the limit.
    const Case cases[] = {
        {"column 99: the byte of pixels 96..99", 1, 99, 1, 1, 16 + 12},
        {"column 10: from byte 1", 0, 10, 5, 5, 1},
        {"column 99 on into the next row", 0, 99, 4 + 16, 20, 12},
        {"two rows from row 0", 0, 0, 32, 32, 0},
        {"column 100 is past the width", 0, 100, 1, Z_ERR_INVALID_PARAMETER, 0},
        {"column 104 is past the width", 0, 104, 1, Z_ERR_INVALID_PARAMETER, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One byte more than requested, to show a write past the count.
        std::vector<uint8_t> got(c.count + 1, 0x5A);
        EXPECT_EQ(Z_GetBitmapRowCol(&bm, got.data(), c.row, c.col, c.count), c.result);
        if (c.result < 0) {
            EXPECT_EQ(got, std::vector<uint8_t>(c.count + 1, 0x5A));
            continue;
        }
        EXPECT_EQ(
            std::vector<uint8_t>(got.begin(), got.begin() + c.count),
            std::vector<uint8_t>(expected.begin() + c.from, expected.begin() + c.from + c.count));
        EXPECT_EQ(got[c.count], 0x5A);
    }
    std::vector<uint8_t> two(32);
    EXPECT_EQ(Z_GetBitmapRow(&bm, two.data(), 1, 32), 32);
    EXPECT_EQ(two, std::vector<uint8_t>(expected.begin() + 16, expected.end()));
    Z_FreeBitmap(&bm);
}

// ---- Row address
// ---------------------------------------------------------------------------------

TEST(RowAddress, AddressableKindsGiveTheRowAndFilesDoNot) {
    for (const Storage kind : kAllStorage) {
        SCOPED_TRACE(storage_name(kind));
        KindBitmap k(kind, 40, kHeight, 8);
        ASSERT_EQ(k.status(), Z_SUCCESS);
        BitmapHandle *bm = k.get();
        std::mt19937 rng(11);
        const std::vector<uint8_t> model = random_bytes(bm->Size, rng);
        ASSERT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bm->Size), int32_t(bm->Size));
        for (int32_t r = 0; r < kHeight; ++r) {
            uint8_t *row = nullptr;
            const Z_STATUS s = z::rows::row_address(bm, r, true, &row);
            // A file has no address in memory, so the call must fail and leave the pointer null.
            if (kind == Storage::Disk) {
                EXPECT_EQ(s, Z_ERR_INVALID_PARAMETER);
                EXPECT_EQ(row, nullptr);
                continue;
            }
            ASSERT_EQ(s, Z_SUCCESS) << r;
            EXPECT_EQ(0, std::memcmp(row, model.data() + r * bm->BytesPerLine, bm->BytesPerLine));
            // Flipping all bits guarantees a value different from the model. It comes after the
            // comparison of this row, and later rows are still untouched.
            row[0] ^= 0xFF;  // in-place work is seen by the next read
            uint8_t first = 0;
            ASSERT_EQ(Z_GetBitmapRow(bm, &first, r, 1), 1);
            EXPECT_EQ(first, uint8_t(model[r * bm->BytesPerLine] ^ 0xFF));
        }
        uint8_t *row = nullptr;
        EXPECT_EQ(z::rows::row_address(bm, kHeight, false, &row), Z_ERR_INVALID_PARAMETER);
    }
}

// ---- Row-offset cache
// ------------------------------------------------------------------------------

TEST(RowCache, FollowsEveryLinearAccessAndIgnoresAStaleOffset) {
    for (const Storage kind : {Storage::Conventional, Storage::Disk}) {
        SCOPED_TRACE(storage_name(kind));
        KindBitmap k(kind, 16, kHeight, 8);
        ASSERT_EQ(k.status(), Z_SUCCESS);
        BitmapHandle *bm = k.get();
        std::vector<uint8_t> model(bm->Size);
        // 8 rows of 16 bytes give the values 0 to 127 without repeats, so the first byte of a row
        // identifies it: row 6 starts with 96.
        for (size_t i = 0; i < model.size(); ++i) model[i] = uint8_t(i);
        ASSERT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bm->Size), int32_t(bm->Size));

        uint8_t row[16];
        // Covers steps forward, a step back from 2 to 1 and a jump from 1 to 6. After each read
        // the cache must describe the row just read.
        for (const int32_t r : {0, 1, 2, 1, 6}) {
            ASSERT_EQ(Z_GetBitmapRow(bm, row, r, 16), 16);
            EXPECT_EQ(bm->CachedRow, r);
            EXPECT_EQ(bm->CachedRowOffset, uint32_t(r) * 16);
            EXPECT_EQ(row[0], model[r * 16]);
        }
        // A hand-edited record with a wrong cached offset still reads the right row.
        bm->CachedRow = 3;
        // Row 3 is read first because it matches the planted CachedRow. A reader relying on the
        // offset would land at byte 1000000 of a 128-byte picture.
        bm->CachedRowOffset = 1000000;
        for (const int32_t r : {3, 4, 2}) {
            ASSERT_EQ(Z_GetBitmapRow(bm, row, r, 16), 16);
            EXPECT_EQ(row[0], model[r * 16]) << r;
        }
    }
}

// ---- Storage that cannot be reached
// ------------------------------------------------------------------

TEST(RowStorage, UnreachableStorageIsReportedByEveryOperation) {
    // Unlocking with 0 gives up the outermost lock, after which the record is still allocated but
    // has no data pointer.
    KindBitmap movable(Storage::Movable, 16, 4, 8);
    ASSERT_EQ(movable.status(), Z_SUCCESS);
    Z_UnlockBitmap(movable.get(), 0);
    ASSERT_EQ(movable.get()->Data, nullptr);

    KindBitmap caller(Storage::Caller, 16, 4, 8);
    ASSERT_EQ(caller.status(), Z_SUCCESS);
    // A null buffer of size 0 is accepted here, so the failure has to surface in the row calls.
    ASSERT_EQ(Z_SetBitmapDataPointer(caller.get(), nullptr, 0), Z_SUCCESS);

    BitmapHandle unallocated;
    ASSERT_EQ(Z_InitBitmap(&unallocated, Z_BITMAPHANDLE_SIZE, 16, 4, 8), Z_SUCCESS);

    // Regression cases: records whose flags claim a storage kind without its handle once crashed
    // (compressed, no descriptor) or read and wrote descriptor 0 (disk, handle 0).
    auto claimed = [](uint32_t flags, int32_t bpp) {
        BitmapHandle bm;
        EXPECT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 16, 4, bpp), Z_SUCCESS);
        // Only the flags are set; the handles and pointers stay as initialisation left them.
        bm.Flags = flags;
        return bm;
    };
    // Compression is tried at 1 bit, the depth it applies to. The flag values for compressed,
    // disk, tiled and conventional are the ones allocation itself produces in allocate_test.cpp.
    BitmapHandle compressed = claimed(0x103, 1);
    BitmapHandle disk = claimed(0x5, 8);
    BitmapHandle tiled = claimed(0x4003, 8);
    BitmapHandle codec = claimed(0x8003, 8);
    BitmapHandle conventional = claimed(0x3, 8);

    struct Case {
        const char *name;
        BitmapHandle *bm;
        int32_t expected;
    };
    const Case cases[] = {
        {"unlocked movable block", movable.get(), Z_ERR_NO_BITMAP},
        {"caller storage without buffer", caller.get(), Z_ERR_NO_BITMAP},
        {"no storage kind", &unallocated, Z_ERR_NO_MEMORY},
        {"compressed without descriptor", &compressed, Z_ERR_NO_BITMAP},
        {"disk without file", &disk, Z_ERR_NO_BITMAP},
        {"tiled without tile table", &tiled, Z_ERR_NO_BITMAP},
        {"codec without strips", &codec, Z_ERR_NO_BITMAP},
        {"conventional without block", &conventional, Z_ERR_NO_BITMAP},
    };
    // The requests below are in range, so only the storage can be the cause of refusal. 16 bytes
    // are one row at 8 bits and, at 1 bit, the whole picture of four 4-byte rows.
    uint8_t buf[16] = {};
    const uint32_t seg[] = {0, 4};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Z_GetBitmapRow(c.bm, buf, 0, 16), c.expected);
        EXPECT_EQ(Z_GetBitmapRowCol(c.bm, buf, 1, 3, 4), c.expected);
        EXPECT_EQ(Z_PutBitmapRow(c.bm, buf, 0, 16), c.expected);
        EXPECT_EQ(Z_PutBitmapRowCol(c.bm, buf, 1, 3, 4), c.expected);
        EXPECT_EQ(Z_PutBitmapRowSegments(c.bm, buf, 2, 0, seg, 2, 0), c.expected);
        EXPECT_EQ(z::rows::read_pixel_bytes(c.bm, buf, 3, 5), c.expected);
    }
    // Changing the height has to reach the file as well, and reports the missing one in the same
    // way.
    EXPECT_EQ(Z_ChangeBitmapHeight(&disk, 6), Z_ERR_NO_BITMAP);
    // Locked again, the movable block is reachable (rows start behind its header).
    Z_LockBitmap(movable.get());
    EXPECT_EQ(Z_GetBitmapRow(movable.get(), buf, 0, 16), 16);
}

// ---- Concurrent readers ---------------------------------------------------------------------

// Regression case (run under ThreadSanitizer): threads reading rows of one bitmap raced on the
// row-offset cache. Conventional and caller storage take concurrent readers; every thread sees
// the rows as written.
TEST(ConcurrentReaders, ShareOneConventionalOrCallerBitmap) {
    for (Storage kind : {Storage::Conventional, Storage::Caller}) {
        SCOPED_TRACE(storage_name(kind));
        KindBitmap k(kind, 37, 24, 8);
        ASSERT_EQ(k.status(), Z_SUCCESS);
        BitmapHandle *bm = k.get();
        std::vector<uint8_t> model(bm->Size);
        std::mt19937 rng(77);
        for (auto &b : model) b = static_cast<uint8_t>(rng());
        ASSERT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bm->Size), static_cast<int32_t>(bm->Size));

        constexpr int kThreads = 4;
        std::atomic<int> mismatches{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop changes t while threads
            // start. The rest is shared by reference and outlives the threads through the joins
            // below.
            readers.emplace_back([&, t] {
                const uint32_t bpl = bm->BytesPerLine;
                std::vector<uint8_t> row(bpl);
                for (int pass = 0; pass < 50; ++pass) {
                    for (int32_t r = 0; r < bm->Height; ++r) {
                        // Thread t steps t + 1 rows at a time and the pass shifts its start, so
                        // the threads keep asking for different rows. With t = 1, pass 3 and r =
                        // 12 the row is 27 % 24 = 3.
                        const int32_t y = (r * (t + 1) + pass) % bm->Height;
                        const bool whole =
                            Z_GetBitmapRow(bm, row.data(), y, bpl) == static_cast<int32_t>(bpl);
                        if (!whole || std::memcmp(row.data(), &model[size_t{bpl} * y], bpl) != 0) {
                            // Threads only count, and the main thread asserts on the total once
                            // they are done.
                            ++mismatches;
                        }
                        uint8_t px[8];
                        // At 8 bits column 5 is byte 5, so this checks the column reader against
                        // the same row.
                        if (Z_GetBitmapRowCol(bm, px, y, 5, 1) != 1 ||
                            px[0] != model[size_t{bpl} * y + 5]) {
                            ++mismatches;
                        }
                    }
                }
            });
        }
        for (std::thread &th : readers) th.join();
        EXPECT_EQ(mismatches.load(), 0);
        // Which reader stored its row last depends on timing, so only the range of the cached row
        // can be checked.
        EXPECT_GE(bm->CachedRow, 0);
        EXPECT_LT(bm->CachedRow, bm->Height);
    }
}

}  // namespace
}  // namespace orva_test
