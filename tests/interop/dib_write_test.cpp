// Writing DIBs: headers, depths, row order, the 96-dpi round trip and the hand-over of a movable
// block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dib_builder.h"
#include "orvakit.h"

namespace {

using orva_test::block_of;
using orva_test::build_dib;
using orva_test::DibSpec;
using orva_test::stored_row;

// Ties a record to a test's scope, so the destructor calls Z_FreeBitmap even when an ASSERT leaves
// the test early. It also runs after Z_ChangeToDIB has given the storage away, which is why the
// tests check that Z_FLAG_ALLOCATED is cleared. Copy the inner BitmapHandle rather than this
// struct, or two destructors would free the same storage.
struct Bitmap {
    BitmapHandle bm{};
    ~Bitmap() { Z_FreeBitmap(&bm); }
};

// A block's bytes, copied out.
std::vector<uint8_t> bytes_of(Z_HANDLE h) {
    // The lock is held only for the copy, so the block's lock count ends where it began. The
    // caller still owns the block and has to free it.
    std::vector<uint8_t> out(Z_OsBlockSize(h));
    std::memcpy(out.data(), Z_OsBlockLock(h), out.size());
    Z_OsBlockUnlock(h);
    return out;
}

// Reads four bytes in little-endian order: C4 0E 00 00 gives 0x0EC4, or 3780. The top byte is
// widened first because a uint8_t promotes to int, where a shift by 24 could reach the sign bit.
// The caller must keep at + 3 inside the vector.
uint32_t u32_at(const std::vector<uint8_t> &v, size_t at) {
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | uint32_t(v[at + 3]) << 24;
}

// Fills every stored row with bytes that differ by row and column.
void fill(BitmapHandle *bm) {
    std::vector<uint8_t> row(bm->BytesPerLine);
    const int32_t locked = Z_LockBitmap(bm);
    for (int32_t r = 0; r < bm->Height; ++r) {
        // Row 0 starts 1, 12, 23 and row 1 starts 38, 49, 60, so swapped or shifted rows show up
        // in a compare. The whole BytesPerLine is written, including whatever padding the line
        // has, which lets the tests tell cleared pad bytes from copied ones.
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(r * 37 + i * 11 + 1);
        Z_PutBitmapRow(bm, row.data(), r, bm->BytesPerLine);
    }
    Z_UnlockBitmap(bm, locked);
}

TEST(DibWrite, RoundTripAt96DpiKeepsThePicture) {
    // The same stored bytes are written under both views; only the order of the rows in the DIB
    // may differ.
    for (uint32_t view : {uint32_t{Z_VIEW_TOP_LEFT}, uint32_t{Z_VIEW_BOTTOM_LEFT}}) {
        SCOPED_TRACE(view);
        Bitmap src;
        ASSERT_EQ(Z_CreateBitmap(&src.bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 5, 3, 24,
                                 Z_ORDER_BGR, nullptr, view, nullptr, 0),
                  Z_SUCCESS);
        // 96 dots per inch is 96 / 0.0254 = 3779.5 dots per metre, stored as 3780. On the way back
        // 3780 * 0.0254 = 96.01, which must come out as 96 again.
        src.bm.XResolution = src.bm.YResolution = 96;
        fill(&src.bm);
        Z_HANDLE h = Z_ConvertToDIB(&src.bm, 0);
        ASSERT_NE(h, 0u);
        // Checked before bytes_of, which takes and releases a lock of its own.
        EXPECT_EQ(Z_OsBlockLockCount(h), 0);
        const std::vector<uint8_t> dib = bytes_of(h);
        // Five 24-bit pixels take 15 bytes, padded to 16 so that a row ends on a 4-byte boundary.
        ASSERT_EQ(dib.size(), 40u + 16 * 3);
        EXPECT_EQ(u32_at(dib, 0), 40u);
        EXPECT_EQ(u32_at(dib, 8), 3u);    // positive height: bottom-up
        EXPECT_EQ(u32_at(dib, 16), 0u);   // BI_RGB
        EXPECT_EQ(u32_at(dib, 20), 48u);  // image size
        EXPECT_EQ(u32_at(dib, 24), 3780u);
        EXPECT_EQ(u32_at(dib, 28), 3780u);
        for (int32_t i = 0; i < 3; ++i) {
            // DIB row 0 is the bottom of the picture. That is stored row 0 for bottom-left
            // storage, but stored row 2 of the three for top-left storage.
            const int32_t stored = view == Z_VIEW_BOTTOM_LEFT ? i : 2 - i;
            EXPECT_EQ(0,
                      std::memcmp(dib.data() + 40 + 16 * i, stored_row(&src.bm, stored).data(), 15))
                << "DIB row " << i;
            EXPECT_EQ(dib[40 + 16 * i + 15], 0);  // pad byte
        }
        Bitmap back;
        // At 24 bits no colour table is written, so the pixels start right after the 40-byte
        // header.
        ASSERT_EQ(Z_ConvertFromDIB(&back.bm, Z_BITMAPHANDLE_SIZE, dib.data(), dib.data() + 40),
                  Z_SUCCESS);
        EXPECT_EQ(back.bm.XResolution, 96);
        EXPECT_EQ(back.bm.YResolution, 96);
        // A bottom-up DIB reads back as bottom-left whatever the source's view was, so stored row
        // 0 is compared with the source's bottom row.
        EXPECT_EQ(back.bm.ViewPerspective, uint32_t{Z_VIEW_BOTTOM_LEFT});
        EXPECT_EQ(0,
                  std::memcmp(stored_row(&back.bm, 0).data(),
                              stored_row(&src.bm, view == Z_VIEW_BOTTOM_LEFT ? 0 : 2).data(), 15));
        Z_OsBlockFree(h);
    }
}

TEST(DibWrite, LargerHeadersAreZeroBeyondTheCommonPartButForTheColourSpace) {
    Bitmap src;
    ASSERT_EQ(Z_CreateBitmap(&src.bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 2, 2, 8, 0, nullptr,
                             Z_VIEW_BOTTOM_LEFT, nullptr, 0),
              Z_SUCCESS);
    // Entry 3 lies 12 bytes into the colour table. Its nonzero reserved byte shows whether the
    // conversion clears that byte.
    src.bm.Palette[3] = PaletteEntry{1, 2, 3, 0x55};
    for (int32_t type : {1, 2}) {
        SCOPED_TRACE(type);
        Z_HANDLE h = Z_ConvertToDIB(&src.bm, type);
        ASSERT_NE(h, 0u);
        const std::vector<uint8_t> dib = bytes_of(h);
        // Type 1 selects the 108-byte header and type 2 the 124-byte one; type 0, used elsewhere,
        // gives 40 bytes.
        const size_t header = type == 1 ? 108 : 124;
        EXPECT_EQ(u32_at(dib, 0), header);
        EXPECT_EQ(u32_at(dib, 32), 256u);  // colours used
        // The table has 256 entries of 4 bytes, and each 2-byte row is padded to 4, giving 8 bytes
        // of pixels.
        ASSERT_EQ(dib.size(), header + 256 * 4 + 8);
        for (size_t i = 40; i < header; ++i) {
            const bool colour_space = type == 2 && i >= 56 && i < 60;
            if (!colour_space) EXPECT_EQ(dib[i], 0) << i;
        }
        if (type == 2) EXPECT_EQ(std::memcmp(dib.data() + 56, "BGRs", 4), 0);
        // Palette entries with the reserved byte cleared.
        EXPECT_EQ(dib[header + 12], 1);
        EXPECT_EQ(dib[header + 14], 3);
        EXPECT_EQ(dib[header + 15], 0);
        Z_OsBlockFree(h);
    }
}

TEST(DibWrite, DepthsBecomeDibDepths) {
    struct Case {
        int32_t bpp;
        uint32_t order;
        int32_t dib_bpp;
    };
    // Depths a DIB can hold are kept. Gray of 12 or 16 bits becomes 24-bit colour, 48 bits drop to
    // 24 and 64 to 32.
    const Case cases[] = {{1, 0, 1},
                          {4, 0, 4},
                          {8, 0, 8},
                          {16, Z_ORDER_BGR, 16},
                          {16, Z_ORDER_RGB, 16},
                          {16, Z_ORDER_GRAY, 24},
                          {12, Z_ORDER_GRAY, 24},
                          {24, Z_ORDER_BGR, 24},
                          {24, Z_ORDER_RGB, 24},
                          {32, Z_ORDER_BGR, 32},
                          {48, Z_ORDER_BGR, 24},
                          {64, Z_ORDER_BGR, 32}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, order " << c.order);
        Bitmap src;
        ASSERT_EQ(Z_CreateBitmap(&src.bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 9, 2, c.bpp,
                                 c.order, nullptr, Z_VIEW_BOTTOM_LEFT, nullptr, 0),
                  Z_SUCCESS);
        fill(&src.bm);
        Z_HANDLE h = Z_ConvertToDIB(&src.bm, 0);
        ASSERT_NE(h, 0u);
        const std::vector<uint8_t> dib = bytes_of(h);
        EXPECT_EQ(dib[14], c.dib_bpp);
        // A palette depth has 2^bpp entries of 4 bytes: 8 bytes at 1 bit, 64 at 4 bits and 1024 at
        // 8 bits.
        const size_t table = c.dib_bpp <= 8 ? (size_t{4} << c.dib_bpp) : 0;
        // Rounds the row up to whole 32-bit units. Nine pixels at 24 bits are 216 bits, so (216 +
        // 31) / 32 = 7 units, or 28 bytes.
        const uint32_t rb = ((9 * c.dib_bpp + 31) / 32) * 4;
        ASSERT_EQ(dib.size(), 40 + table + 2 * rb);

        // Each DIB row is the stored row converted to the DIB layout, blue first.
        std::vector<uint8_t> expect(Z_CalcConvertSize(9, c.bpp, 9, c.dib_bpp));
        const std::vector<uint8_t> row = stored_row(&src.bm, 1);
        std::memcpy(expect.data(), row.data(), row.size());
        // Rows already in the DIB layout are compared as stored. At 8 bits or less the colour
        // order plays no part, as the pixels are palette indices.
        if (c.dib_bpp != c.bpp || (c.bpp > 8 && c.order != Z_ORDER_BGR)) {
            const bool gray = c.order == Z_ORDER_GRAY;
            ASSERT_EQ(Z_ConvertBufferExt(expect.data(), 9, c.bpp, c.dib_bpp, c.order, Z_ORDER_BGR,
                                         nullptr, nullptr,
                                         gray ? Z_CONVERT_SRC_GRAY | Z_CONVERT_SRC_USE_BITS : 0,
                                         src.bm.LowBit, src.bm.HighBit),
                      Z_SUCCESS);
        }
        // Rounded up to whole bytes, so at 1 bit two bytes are compared, including the seven bits
        // past the ninth pixel.
        const uint32_t used = (9 * c.dib_bpp + 7) / 8;
        // The source is bottom-left, so stored row 1 is the second DIB row, one row length past
        // the start of the pixels.
        const uint8_t *out = dib.data() + 40 + table + rb;
        EXPECT_EQ(0, std::memcmp(out, expect.data(), used));
        for (uint32_t i = used; i < rb; ++i) EXPECT_EQ(out[i], 0) << "pad byte " << i;
        Z_OsBlockFree(h);
    }
}

TEST(DibWrite, RefusedRecords) {
    EXPECT_EQ(Z_ConvertToDIB(nullptr, 0), 0u);
    EXPECT_EQ(Z_ChangeToDIB(nullptr, 0), 0u);
    Bitmap b;
    ASSERT_EQ(Z_CreateBitmap(&b.bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 2, 2, 24, Z_ORDER_BGR,
                             nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    // A plain record copy shares its storage with b, so it is not wrapped in Bitmap: b alone frees
    // the block. Each case starts from a fresh copy so that only one field is wrong at a time.
    BitmapHandle copy = b.bm;
    copy.StructSize = 100;
    EXPECT_EQ(Z_ConvertToDIB(&copy, 0), 0u);
    EXPECT_EQ(Z_ChangeToDIB(&copy, 0), 0u);
    copy = b.bm;
    copy.Flags |= Z_FLAG_SIGNED;
    EXPECT_EQ(Z_ChangeToDIB(&copy, 0), 0u);
    copy = b.bm;
    copy.Flags |= Z_FLAG_LOCKED;
    EXPECT_EQ(Z_ChangeToDIB(&copy, 0), 0u);
    copy = b.bm;
    copy.Flags &= ~Z_FLAG_ALLOCATED;
    EXPECT_EQ(Z_ConvertToDIB(&copy, 0), 0u);
    EXPECT_EQ(Z_ChangeToDIB(&copy, 0), 0u);
    EXPECT_TRUE(b.bm.Flags & Z_FLAG_ALLOCATED);
}

TEST(DibWrite, ChangeToDibHandsTheMovableBlockOver) {
    DibSpec s;
    s.width = 3;
    s.height = 2;
    s.bpp = 24;
    s.x_ppm = s.y_ppm = 3780;
    // Two rows of three 24-bit pixels: 9 bytes of colour and 3 of padding each.
    s.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    s.size_image = 24;
    const std::vector<uint8_t> original = build_dib(s);
    for (int32_t type : {0, 2}) {
        SCOPED_TRACE(type);
        // Each pass needs a new block, since the previous one was taken over and then freed.
        Z_HANDLE h = block_of(original);
        Bitmap b;
        ASSERT_EQ(Z_ChangeFromDIB(&b.bm, Z_BITMAPHANDLE_SIZE, h), Z_SUCCESS);
        // Holds for type 2 as well, where the header grows from 40 to 124 bytes and the pixels
        // have to move up within the same handle.
        ASSERT_EQ(Z_ChangeToDIB(&b.bm, type), h);  // the same block, no copy
        // With the flag and the handle cleared, b's destructor leaves the block alone and the test
        // can free it below.
        EXPECT_FALSE(b.bm.Flags & Z_FLAG_ALLOCATED);
        EXPECT_EQ(b.bm.StorageHandle, 0u);
        EXPECT_EQ(Z_OsBlockLockCount(h), 0);
        const std::vector<uint8_t> dib = bytes_of(h);
        const size_t header = type == 2 ? 124 : 40;
        ASSERT_GE(dib.size(), header + 24);
        EXPECT_EQ(u32_at(dib, 0), header);
        // Compares bytes 8 to 39. The size field at byte 0 is left out because it changes with the
        // type.
        EXPECT_EQ(0, std::memcmp(dib.data() + 8, original.data() + 8, 32));  // the common fields
        EXPECT_EQ(0, std::memcmp(dib.data() + header, s.pixels.data(), 24));
        Z_OsBlockFree(h);
    }
}

TEST(DibWrite, ChangeToDibOfOtherStorageCopiesAndReleases) {
    Bitmap b;
    ASSERT_EQ(Z_CreateBitmap(&b.bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 4, 3, 8, 0, nullptr,
                             Z_VIEW_TOP_LEFT, nullptr, 0),
              Z_SUCCESS);
    fill(&b.bm);
    b.bm.Palette[3].Reserved = 0x55;
    // Saved beforehand, because the change releases the bitmap's storage.
    const std::vector<uint8_t> top = stored_row(&b.bm, 0);
    Z_HANDLE h = Z_ChangeToDIB(&b.bm, 0);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(b.bm.Flags & Z_FLAG_ALLOCATED);
    const std::vector<uint8_t> dib = bytes_of(h);
    // Entry 3 of the table, byte 3. Z_ConvertToDIB clears this byte, while Z_ChangeToDIB keeps it.
    EXPECT_EQ(dib[40 + 12 + 3], 0x55);  // the palette is handed over unchanged
    // Top-down storage: stored row 0 is the last DIB row.
    EXPECT_EQ(0, std::memcmp(dib.data() + 40 + 1024 + 2 * 4, top.data(), 4));
    Z_OsBlockFree(h);
}

}  // namespace

namespace {

// The displayed picture as colours, top row first (Z_GetPixelColor works in stored coordinates).
std::vector<Z_COLOR> displayed(BitmapHandle *bm) {
    // Views 5 to 8 show the picture turned on its side, so a stored 5 by 3 bitmap is walked as 3
    // wide and 5 high.
    const bool transposed = bm->ViewPerspective >= 5;
    const int32_t w = transposed ? bm->Height : bm->Width;
    const int32_t h = transposed ? bm->Width : bm->Height;
    std::vector<Z_COLOR> out;
    const int32_t locked = Z_LockBitmap(bm);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Z_PointToBitmap rewrites the coordinates in place, so it gets copies and the loop
            // counters stay intact.
            int32_t col = x, row = y;
            Z_PointToBitmap(bm, Z_VIEW_TOP_LEFT, &col, &row);
            out.push_back(Z_GetPixelColor(bm, row, col));
        }
    }
    Z_UnlockBitmap(bm, locked);
    return out;
}

TEST(DibWrite, OtherPerspectivesAreWrittenAsTheyAreShown) {
    for (uint32_t view = 1; view <= 8; ++view) {
        SCOPED_TRACE(view);
        Bitmap src;
        ASSERT_EQ(Z_CreateBitmap(&src.bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 5, 3, 24,
                                 Z_ORDER_BGR, nullptr, view, nullptr, 0),
                  Z_SUCCESS);
        fill(&src.bm);
        const std::vector<Z_COLOR> shown = displayed(&src.bm);
        for (bool change : {false, true}) {
            BitmapHandle work = src.bm;
            Bitmap copy;
            if (change) {
                // Z_ChangeToDIB uses up its bitmap, so it gets a deep copy; src must survive for
                // the other pass and the final check.
                ASSERT_EQ(Z_CopyBitmap(&copy.bm, &src.bm, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
                work = copy.bm;
            }
            Z_HANDLE h = change ? Z_ChangeToDIB(&copy.bm, 0) : Z_ConvertToDIB(&work, 0);
            ASSERT_NE(h, 0u);
            const std::vector<uint8_t> dib = bytes_of(h);
            Bitmap back;
            ASSERT_EQ(Z_ConvertFromDIB(&back.bm, Z_BITMAPHANDLE_SIZE, dib.data(), dib.data() + 40),
                      Z_SUCCESS);
            // Comparing colours as shown, not bytes, leaves the DIB free to store its rows in
            // another order than the source.
            EXPECT_EQ(displayed(&back.bm), shown) << (change ? "change" : "convert");
            if (change) EXPECT_FALSE(copy.bm.Flags & Z_FLAG_ALLOCATED);
            Z_OsBlockFree(h);
        }
        EXPECT_EQ(src.bm.ViewPerspective, view);  // the copy's source is left alone
    }
}

TEST(DibWrite, FewBitDepthsGetAnOptimizedPalette) {
    for (int32_t bpp : {2, 3, 5, 6, 7}) {
        SCOPED_TRACE(bpp);
        const uint32_t colors = 1u << bpp;
        std::vector<PaletteEntry> pal(colors);
        for (uint32_t i = 0; i < colors; ++i) {
            // The first two components wrap past 255 at the larger depths, but i * 2 stays at or
            // below 254 for i up to 127, so no two entries are equal.
            pal[i] = PaletteEntry{uint8_t(i * 7), uint8_t(255 - i * 3), uint8_t(i * 2), 0};
        }
        Bitmap src;
        // 16 by 2 is 32 pixels, so at most 32 colours occur, well within an 8-bit palette; 2 and 3
        // bits give at most 8, which fit in 4 bits.
        ASSERT_EQ(Z_CreateBitmap(&src.bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 16, 2, bpp, 0,
                                 pal.data(), Z_VIEW_BOTTOM_LEFT, nullptr, 0),
                  Z_SUCCESS);
        fill(&src.bm);
        const std::vector<Z_COLOR> shown = displayed(&src.bm);
        Z_HANDLE h = Z_ConvertToDIB(&src.bm, 0);
        ASSERT_NE(h, 0u);
        const std::vector<uint8_t> dib = bytes_of(h);
        EXPECT_EQ(dib[14], bpp <= 3 ? 4 : 8);
        Bitmap back;
        // The first call, without pixels, only serves to learn Colors. The pixel offset, 40 + 4 *
        // Colors, depends on it, and the second call then reads the picture.
        ASSERT_EQ(Z_ConvertFromDIB(&back.bm, Z_BITMAPHANDLE_SIZE, dib.data(), nullptr), Z_SUCCESS);
        ASSERT_EQ(Z_ConvertFromDIB(&back.bm, Z_BITMAPHANDLE_SIZE, dib.data(),
                                   dib.data() + 40 + 4 * back.bm.Colors),
                  Z_SUCCESS);
        // An optimized palette holds every colour of so few-coloured a picture exactly.
        EXPECT_EQ(displayed(&back.bm), shown);
        Z_OsBlockFree(h);
    }
}

}  // namespace
