// Rows of 1-bit bitmaps as run lists (Z_GetBitmapRowCompressed, Z_GetBitmapRowColCompressed,
// Z_PutBitmapRowCompressed, Z_PutBitmapRowColCompressed) on compressed storage and on every other
// storage kind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/storage_kinds.h"

namespace orva_test {
namespace {

// Runs the same checks of the four run-list row calls on compressed storage and on each linear
// storage kind. RunBitmap hides which of the two it holds, and the RunRows tests take the Kind as
// their parameter. An encoded row is a 4-byte run count followed by 16-bit run lengths, the first
// for 0-pixels; encoded() builds such rows and decode_lists() takes them apart. Expected pixels
// come from packed rows moved with Z_PutBitmapRow and Z_GetBitmapRow, and expected runs from the
// Z_CompressRows codec. Two tests without a parameter cover the bit depth and StructSize.
constexpr int32_t kHeight = 8;  // three tiles in the tiled kinds

// Compressed storage joins the linear kinds of the fixture.
struct Kind {
    bool compressed;
    // Not looked at when compressed is true.
    Storage linear;
};

std::string kind_name(const Kind &k) {
    return k.compressed ? "Compressed" : storage_name(k.linear);
}

std::vector<Kind> all_kinds() {
    // Storage::Conventional only fills the field here, because compressed is true.
    std::vector<Kind> kinds{{true, Storage::Conventional}};
    for (Storage s : kAllStorage) kinds.push_back({false, s});
    return kinds;
}

// A 1-bit bitmap of either kind.
class RunBitmap {
public:
    // The caller has to test status() before using get(), since a failed allocation is only
    // recorded here. The unique_ptr member rules out copying and the declared destructor
    // suppresses the implicit move, so bm_ can't end up pointing at the own_ of another object.
    RunBitmap(const Kind &kind, int32_t width, int32_t height) {
        if (kind.compressed) {
            Z_InitBitmap(&own_, Z_BITMAPHANDLE_SIZE, width, height, 1);
            status_ = Z_AllocateBitmap(&own_, Z_MEM_COMPRESSED);
            bm_ = &own_;
        } else {
            linear_ = std::make_unique<KindBitmap>(kind.linear, width, height, 1);
            status_ = linear_->status();
            bm_ = linear_->get();
        }
    }
    ~RunBitmap() {
        // bm_ points at own_ only in the compressed case; a linear bitmap is left to its
        // KindBitmap.
        if (bm_ == &own_) Z_FreeBitmap(&own_);
    }
    BitmapHandle *get() { return bm_; }
    Z_STATUS status() const { return status_; }

private:
    BitmapHandle own_{};
    std::unique_ptr<KindBitmap> linear_;
    BitmapHandle *bm_ = nullptr;
    Z_STATUS status_ = Z_ERR_NO_BITMAP;
};

// Two runs such as {0, 16} give 4 + 2 * 2 = 8 bytes. The count and the runs are copied in the
// machine's own byte order.
std::vector<uint8_t> encoded(const std::vector<uint16_t> &runs) {
    std::vector<uint8_t> out(4 + 2 * runs.size());
    const auto count = static_cast<uint32_t>(runs.size());
    std::memcpy(out.data(), &count, 4);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!runs.empty()) std::memcpy(out.data() + 4, runs.data(), 2 * runs.size());
    return out;
}

// Splits a buffer of encoded rows into its run lists.
std::vector<std::vector<uint16_t>> decode_lists(const std::vector<uint8_t> &buf, int rows) {
    std::vector<std::vector<uint16_t>> out;
    size_t at = 0;
    for (int r = 0; r < rows; ++r) {
        uint32_t count;
        // Copied instead of read through a pointer, because rows follow each other without
        // padding: after a row with one run the next count starts at offset 6, which is not a
        // multiple of 4.
        std::memcpy(&count, buf.data() + at, 4);
        std::vector<uint16_t> runs(count);
        if (count != 0) std::memcpy(runs.data(), buf.data() + at + 4, 2 * size_t{count});
        out.push_back(runs);
        // The size of a row is known only from its count, so rows have to be walked in order. The
        // counts are taken as they are, and the buffer must really hold that many complete rows.
        at += 4 + 2 * size_t{count};
    }
    return out;
}

int pixel(const uint8_t *row, int x) {
    // Pixel 0 is the most significant bit of byte 0; pixel 10 is bit 5 of byte 1.
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

std::vector<uint8_t> random_rows(size_t bytes, std::mt19937 &rng) {
    std::vector<uint8_t> v(bytes);
    // About a third of the bytes are arbitrary and the others are solid 0x00 or 0xFF, so that runs
    // often cross byte boundaries, which pure noise would seldom give.
    for (auto &b : v) b = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : (rng() & 1 ? 0xFF : 0x00);
    return v;
}

class RunRows : public ::testing::TestWithParam<Kind> {};

// The documented examples, on every kind where they apply.
TEST_P(RunRows, KnownRunLists) {
    const Kind kind = GetParam();
    {
        RunBitmap b(kind, 100, kHeight);
        ASSERT_EQ(b.status(), Z_SUCCESS);
        // A row of 100 pixels needs at most 101 runs: 100 alternating pixels, plus the zero-length
        // run in front when the first pixel is 1.
        std::vector<uint8_t> out(kHeight * (4 + 2 * 101));
        ASSERT_EQ(Z_GetBitmapRowCompressed(b.get(), nullptr, out.data(), 0, kHeight), Z_SUCCESS);
        for (const auto &runs : decode_lists(out, kHeight)) {
            EXPECT_EQ(runs, (std::vector<uint16_t>{100})) << "a fresh bitmap reads as one run";
        }
        // Row = Height writes nothing; a longer count stops at the last row.
        std::vector<uint8_t> untouched(16, 0xCC);
        // The row index may equal the height for this call. That counts as an empty request, not
        // as an error.
        EXPECT_EQ(Z_GetBitmapRowCompressed(b.get(), nullptr, untouched.data(), kHeight, 3),
                  Z_SUCCESS);
        EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xCC));
        // One byte more than two worst-case rows. Each row that is read is a single run of 100, so
        // 6 bytes, and index 12 is the first byte behind both.
        std::vector<uint8_t> tail(2 * (4 + 2 * 101) + 1, 0xCC);
        EXPECT_EQ(Z_GetBitmapRowCompressed(b.get(), nullptr, tail.data(), kHeight - 2, 99),
                  Z_SUCCESS);
        EXPECT_EQ(tail[12], 0xCC) << "two rows of 6 bytes, nothing behind them";

        // Runs 10, 10, 80, then cut pixels 3..7 out of it.
        const std::vector<uint8_t> row = encoded({10, 10, 80});
        ASSERT_EQ(Z_PutBitmapRowCompressed(b.get(), nullptr, row.data(), 2, 1), Z_SUCCESS);
        std::vector<uint8_t> cut(4 + 2 * 6);
        // The column call returns a pixel count where the row call returns a status. Pixels 3..7
        // lie inside the first 0-run (0..9), hence the single run of 5.
        ASSERT_EQ(Z_GetBitmapRowColCompressed(b.get(), nullptr, cut.data(), 2, 3, 5), 5);
        EXPECT_EQ(decode_lists(cut, 1)[0], (std::vector<uint16_t>{5}));
        // Pixels 12..14 lie inside the 1-run (10..19), so the list needs a zero-length 0-run in
        // front.
        ASSERT_EQ(Z_GetBitmapRowColCompressed(b.get(), nullptr, cut.data(), 2, 12, 3), 3);
        EXPECT_EQ(decode_lists(cut, 1)[0], (std::vector<uint16_t>{0, 3}))
            << "starts with a 1-pixel";
    }
    {
        RunBitmap b(kind, 16, kHeight);
        // Sixteen pixels take 2 bytes, and the other two fill the row up to the 4 bytes that are
        // written. 0xF0 sets pixels 0..3, which reads back as no 0-pixels, 4 ones and 12 zeros.
        const uint8_t row[4] = {0xF0, 0x00, 0, 0};
        ASSERT_EQ(Z_PutBitmapRow(b.get(), row, 1, 4), 4);
        std::vector<uint8_t> out(4 + 2 * 17);
        ASSERT_EQ(Z_GetBitmapRowCompressed(b.get(), nullptr, out.data(), 1, 1), Z_SUCCESS);
        EXPECT_EQ(decode_lists(out, 1)[0], (std::vector<uint16_t>{0, 4, 12}));
    }
    {
        RunBitmap b(kind, 32, kHeight);
        // Sixteen 1-pixels put at column 8 of an untouched 32-pixel row leave 8 zeros on either
        // side.
        const std::vector<uint8_t> ones = encoded({0, 16});
        ASSERT_EQ(Z_PutBitmapRowColCompressed(b.get(), nullptr, ones.data(), 0, 8, 16), 16);
        std::vector<uint8_t> out(4 + 2 * 33);
        ASSERT_EQ(Z_GetBitmapRowCompressed(b.get(), nullptr, out.data(), 0, 1), Z_SUCCESS);
        EXPECT_EQ(decode_lists(out, 1)[0], (std::vector<uint16_t>{8, 16, 8}));
    }
}

// Random rows read as runs equal the encoder's runs of the packed rows; run lists written back
// give the same pixels, on every kind.
TEST_P(RunRows, RunsAndPackedRowsAgree) {
    const Kind kind = GetParam();
    // The widths sit on and around the byte and 32-bit boundaries, where padding and partial last
    // bytes change.
    for (int32_t width : {1, 7, 8, 9, 31, 33, 100}) {
        SCOPED_TRACE("width " + std::to_string(width));
        RunBitmap b(kind, width, kHeight);
        ASSERT_EQ(b.status(), Z_SUCCESS);
        BitmapHandle *bm = b.get();
        const uint32_t bpl = bm->BytesPerLine;
        // Seeding with the width makes a failure at one width repeatable.
        std::mt19937 rng(static_cast<uint32_t>(width));
        // The padding bits behind the last pixel are random too, so a reader that ran past the
        // width would produce different runs.
        std::vector<uint8_t> picture = random_rows(size_t{bpl} * kHeight, rng);
        ASSERT_EQ(Z_PutBitmapRow(bm, picture.data(), 0, bpl * kHeight), int32_t(bpl * kHeight));

        const size_t max_row = 4 + 2 * (size_t(width) + 1);
        std::vector<uint8_t> runs(max_row * kHeight), expect(max_row * kHeight);
        std::vector<uint8_t> work(bpl);
        ASSERT_EQ(Z_GetBitmapRowCompressed(bm, work.data(), runs.data(), 0, kHeight), Z_SUCCESS);
        // Z_CompressRows is given no row pitch, so the comparison depends on bpl being the pitch
        // it assumes.
        ASSERT_EQ(Z_CompressRows(expect.data(), picture.data(), width, kHeight), Z_SUCCESS);
        EXPECT_EQ(decode_lists(runs, kHeight), decode_lists(expect, kHeight));

        // A piece from column c through the end of the next row: one encoded row per row.
        const int32_t c = width / 2;
        // The rest of row 3 plus the whole of row 4. For width 9, c is 4 and the count is 5 + 9 =
        // 14.
        const auto count = static_cast<uint32_t>(2 * width - c);
        std::vector<uint8_t> piece(2 * max_row);
        ASSERT_EQ(Z_GetBitmapRowColCompressed(bm, nullptr, piece.data(), 3, c, count),
                  static_cast<int32_t>(count));
        const auto lists = decode_lists(piece, 2);
        std::vector<uint8_t> first((width - c + 7) / 8), second((width + 7) / 8);
        ASSERT_EQ(Z_ExpandRow(piece.data(), first.data(), 0, width - c), Z_SUCCESS);
        // The second encoded row starts right behind the first, whose size follows from its run
        // count.
        ASSERT_EQ(Z_ExpandRow(piece.data() + 4 + 2 * lists[0].size(), second.data(), 0, width),
                  Z_SUCCESS);
        for (int32_t x = c; x < width; ++x) {
            // Z_ExpandRow writes its first pixel at bit 0 of the destination, so column x of the
            // bitmap is pixel x - c here.
            ASSERT_EQ(pixel(first.data(), x - c), pixel(picture.data() + 3 * bpl, x)) << x;
        }
        for (int32_t x = 0; x < width; ++x) {
            ASSERT_EQ(pixel(second.data(), x), pixel(picture.data() + 4 * bpl, x)) << x;
        }
        // The last row's piece stops at the end of the bitmap.
        EXPECT_EQ(Z_GetBitmapRowColCompressed(bm, nullptr, piece.data(), kHeight - 1, 0,
                                              static_cast<uint32_t>(2 * width)),
                  width);

        // Every row written back as runs, into a fresh bitmap of the same kind.
        RunBitmap copy(kind, width, kHeight);
        // Feeds back the runs read above, so reader and writer have to agree on the format as well
        // as on the pixels.
        ASSERT_EQ(Z_PutBitmapRowCompressed(copy.get(), nullptr, runs.data(), 0, kHeight),
                  Z_SUCCESS);
        std::vector<uint8_t> back(bpl);
        for (int32_t r = 0; r < kHeight; ++r) {
            ASSERT_EQ(Z_GetBitmapRow(copy.get(), back.data(), r, bpl), int32_t(bpl));
            for (int32_t x = 0; x < width; ++x) {
                // Only the first `width` pixels are compared, because run lists don't carry the
                // random padding bits of the picture.
                ASSERT_EQ(pixel(back.data(), x), pixel(picture.data() + r * bpl, x))
                    << r << "," << x;
            }
        }
    }
}

// A run list written at any column changes exactly its pixels, whatever the storage.
TEST_P(RunRows, ColumnWritesChangeOnlyTheirPixels) {
    const Kind kind = GetParam();
    const int32_t width = 45;
    std::mt19937 rng(99);
    for (int trial = 0; trial < 40; ++trial) {
        RunBitmap b(kind, width, 2);
        BitmapHandle *bm = b.get();
        std::vector<uint8_t> row = random_rows(bm->BytesPerLine, rng);
        // Row 1 is the last of the two rows, so a count that runs past its end has no further row
        // to continue in.
        ASSERT_EQ(Z_PutBitmapRow(bm, row.data(), 1, bm->BytesPerLine), int32_t(bm->BytesPerLine));
        const int32_t col = static_cast<int32_t>(rng() % width);
        // Ranges from 1 to twice what is left of the row, so many of the trials must be cut off at
        // the row end.
        const uint32_t count = 1 + rng() % (2 * static_cast<uint32_t>(width - col));
        // 12 bytes hold 96 pixels, enough for the largest count: 2 * 45 = 90 at column 0.
        const std::vector<uint8_t> bits = random_rows(12, rng);
        // Runs for fewer pixels than the count now and then: the rest is written as 0-pixels.
        const uint32_t encoded_pixels = trial % 5 == 0 ? count / 2 : std::min<uint32_t>(count, 90);
        std::vector<uint8_t> list(4 + 2 * (encoded_pixels + 1));
        ASSERT_EQ(Z_CompressRow(list.data(), bits.data(), 0, encoded_pixels),
                  static_cast<int32_t>(encoded_pixels));
        // At column 40 a count of 10 stores only 5 pixels, and the call returns the stored number,
        // not the requested one.
        const uint32_t stored = std::min<uint32_t>(count, static_cast<uint32_t>(width - col));
        ASSERT_EQ(Z_PutBitmapRowColCompressed(bm, nullptr, list.data(), 1, col, count),
                  static_cast<int32_t>(stored));
        std::vector<uint8_t> back(bm->BytesPerLine);
        ASSERT_EQ(Z_GetBitmapRow(bm, back.data(), 1, bm->BytesPerLine), int32_t(bm->BytesPerLine));
        for (int32_t x = 0; x < width; ++x) {
            // Three zones: outside the written range the old pixel stays, inside it the encoded
            // pixel counts, and behind the end of the run list the result is 0.
            int want = pixel(row.data(), x);
            if (x >= col && x < col + static_cast<int32_t>(stored)) {
                const uint32_t p = static_cast<uint32_t>(x - col);
                want = p < encoded_pixels ? pixel(bits.data(), static_cast<int>(p)) : 0;
            }
            ASSERT_EQ(pixel(back.data(), x), want)
                << "trial " << trial << " col " << col << " count " << count << " pixel " << x;
        }
    }
}

TEST_P(RunRows, RefusedRequests) {
    const Kind kind = GetParam();
    RunBitmap b(kind, 20, kHeight);
    BitmapHandle *bm = b.get();
    std::vector<uint8_t> buf(4 + 2 * 21);
    const std::vector<uint8_t> row = encoded({20});
    struct Case {
        const char *name;
        int32_t got;
        int32_t want;
    };
    // A plain copy of the handle that shares the pixel storage with `bm`, so it must not be freed
    // on its own. Only the StructSize differs.
    BitmapHandle wrong = *bm;
    wrong.StructSize = 8;
    // The calls run while this array is being filled, and the loop below only compares results.
    // Limits differ between calls: a row equal to the height is accepted by the whole-row calls,
    // but refused by the column reader.
    const Case cases[] = {
        {"get: null bitmap", Z_GetBitmapRowCompressed(nullptr, nullptr, buf.data(), 0, 1),
         Z_ERR_INVALID_PARAMETER},
        {"get: null dest", Z_GetBitmapRowCompressed(bm, nullptr, nullptr, 0, 1),
         Z_ERR_INVALID_PARAMETER},
        {"get: struct size", Z_GetBitmapRowCompressed(&wrong, nullptr, buf.data(), 0, 1),
         Z_ERR_BAD_STRUCT_SIZE},
        {"get: row past the end", Z_GetBitmapRowCompressed(bm, nullptr, buf.data(), kHeight + 1, 1),
         Z_ERR_INVALID_PARAMETER},
        {"get: negative row", Z_GetBitmapRowCompressed(bm, nullptr, buf.data(), -1, 1),
         Z_ERR_INVALID_PARAMETER},
        {"get col: struct size", Z_GetBitmapRowColCompressed(&wrong, nullptr, buf.data(), 0, 0, 1),
         Z_ERR_BAD_STRUCT_SIZE},
        {"get col: column = width", Z_GetBitmapRowColCompressed(bm, nullptr, buf.data(), 0, 20, 1),
         Z_ERR_INVALID_PARAMETER},
        {"get col: row = height",
         Z_GetBitmapRowColCompressed(bm, nullptr, buf.data(), kHeight, 0, 1),
         Z_ERR_INVALID_PARAMETER},
        {"put: null src", Z_PutBitmapRowCompressed(bm, nullptr, nullptr, 0, 1),
         Z_ERR_INVALID_PARAMETER},
        {"put: no rows", Z_PutBitmapRowCompressed(bm, nullptr, row.data(), 0, 0), Z_SUCCESS},
        {"put: row = height", Z_PutBitmapRowCompressed(bm, nullptr, row.data(), kHeight, 1),
         Z_SUCCESS},
        {"put: negative count", Z_PutBitmapRowCompressed(bm, nullptr, row.data(), 0, -1),
         Z_ERR_INVALID_PARAMETER},
        {"put col: null bitmap", Z_PutBitmapRowColCompressed(nullptr, nullptr, row.data(), 0, 0, 1),
         Z_ERR_INVALID_PARAMETER},
        {"put col: column = width", Z_PutBitmapRowColCompressed(bm, nullptr, row.data(), 0, 20, 1),
         Z_ERR_INVALID_PARAMETER},
        {"put col: no pixels", Z_PutBitmapRowColCompressed(bm, nullptr, row.data(), 0, 3, 0), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.name;

    BitmapHandle unallocated;
    // Described but without pixel memory, which must be told apart from a bad parameter.
    Z_InitBitmap(&unallocated, Z_BITMAPHANDLE_SIZE, 20, 2, 1);
    EXPECT_EQ(Z_GetBitmapRowCompressed(&unallocated, nullptr, buf.data(), 0, 1), Z_ERR_NO_BITMAP);
    EXPECT_EQ(Z_PutBitmapRowColCompressed(&unallocated, nullptr, row.data(), 0, 0, 20),
              Z_ERR_NO_BITMAP);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RunRows, ::testing::ValuesIn(all_kinds()),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             // GoogleTest requires these suffixes to be unique and made of
                             // letters, digits and underscores, which kind_name has to keep to for
                             // any new kind.
                             return kind_name(info.param);
                         });

// Run lists are 1-bit rows: other depths are refused before anything is read or written.
TEST(RunRowsDepth, OnlyOneBitBitmaps) {
    // An 8-bit bitmap that is otherwise usable, so the depth is the only thing left to refuse.
    KindBitmap b(Storage::Conventional, 20, 2, 8);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    std::vector<uint8_t> buf(64);
    const std::vector<uint8_t> row = encoded({20});
    EXPECT_EQ(Z_GetBitmapRowCompressed(b.get(), nullptr, buf.data(), 0, 1), Z_ERR_INVALID_BPP);
    EXPECT_EQ(Z_GetBitmapRowColCompressed(b.get(), nullptr, buf.data(), 0, 0, 4),
              Z_ERR_INVALID_BPP);
    EXPECT_EQ(Z_PutBitmapRowCompressed(b.get(), nullptr, row.data(), 0, 1), Z_ERR_INVALID_BPP);
    EXPECT_EQ(Z_PutBitmapRowColCompressed(b.get(), nullptr, row.data(), 0, 0, 20),
              Z_ERR_INVALID_BPP);
}

// The writers take StructSize on trust on compressed storage; other storage reaches the packed row
// writers, which test it.
TEST(RunRowsWriters, StructSizeIsNotTestedOnCompressedStorage) {
    BitmapHandle bm;
    Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 20, 2, 1);
    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_COMPRESSED), Z_SUCCESS);
    const std::vector<uint8_t> row = encoded({0, 20});
    // Both writers must still succeed with this size: one fills row 0, the other all 20 pixels of
    // row 1.
    bm.StructSize = 8;
    EXPECT_EQ(Z_PutBitmapRowCompressed(&bm, nullptr, row.data(), 0, 1), Z_SUCCESS);
    EXPECT_EQ(Z_PutBitmapRowColCompressed(&bm, nullptr, row.data(), 1, 0, 20), 20);
    // Put back before the handle goes to the packed reader and to Z_FreeBitmap, so only the two
    // writers see the altered size.
    bm.StructSize = Z_BITMAPHANDLE_SIZE;
    uint8_t out[4];
    ASSERT_EQ(Z_GetBitmapRow(&bm, out, 1, 4), 4);
    EXPECT_EQ(out[0], 0xFF);
    Z_FreeBitmap(&bm);
}

}  // namespace
}  // namespace orva_test
