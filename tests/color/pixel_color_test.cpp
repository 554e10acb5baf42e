// Pixel colour access and the row colour fill.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "color/fill_row.h"
#include "orvakit.h"
#include "support/region_module.h"

namespace {

// These tests read and write single pixels by colour value, fill rows with a colour and translate
// colour values between bitmaps. Most tests walk a table of cases: each case gets a fresh bitmap
// from make, some fields such as the gray window are set on its handle, one call stores or reads,
// and the raw bytes or colour are compared. Colour values hold red in the low byte, green above it
// and blue in bits 16 to 23, with the top byte marking indexes and gray levels. Bitmaps are freed
// by hand at the end of each case.
BitmapHandle make(int32_t w, int32_t h, int32_t bpp, uint32_t order,
                  uint32_t type = Z_MEM_CONVENTIONAL) {
    BitmapHandle bm;
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be used
    // in a function that returns the handle. No palette is passed, yet tests at 8 bits and below
    // read bm.Palette, so they rely on the one the call supplies.
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, w, h, bpp, order, nullptr, 0, nullptr,
                             0),
              Z_SUCCESS);
    return bm;
}

// The same bytes are read under both orders, so a swapped red and blue shows at once: 10 20 30
// gives 0x00102030 as BGR and 0x00302010 as RGB. In the 48 and 64-bit cases the bytes of a word
// differ (00 10, FF 10), which proves that the colour takes the high byte of each word.
TEST(PixelColor, ReadsChannelOrders) {
    struct Case {
        int bpp;
        uint32_t order;
        std::vector<uint8_t> bytes;
        Z_COLOR expected;
    } const cases[] = {
        {24, Z_ORDER_BGR, {0x10, 0x20, 0x30}, 0x00102030},
        {24, Z_ORDER_RGB, {0x10, 0x20, 0x30}, 0x00302010},
        {32, Z_ORDER_BGR, {0x10, 0x20, 0x30, 0xFF}, 0x00102030},
        {32, Z_ORDER_RGB, {0x10, 0x20, 0x30, 0xFF}, 0x00302010},
        {48, Z_ORDER_BGR, {0x00, 0x10, 0x00, 0x20, 0x00, 0x30}, 0x00102030},
        {64, Z_ORDER_RGB, {0xFF, 0x10, 0xFF, 0x20, 0xFF, 0x30, 1, 2}, 0x00302010},
        // 1-5-5-5: red 31, green 0, blue 1 in Order 1 (red high).
        {16, Z_ORDER_BGR, {0x01, 0x7C}, 0x000800FF},
        {16, Z_ORDER_RGB, {0x01, 0x7C}, 0x00FF0008},
        {16, Z_ORDER_BGR, {0xFF, 0x7F}, 0x00FFFFFF},
        {16, Z_ORDER_BGR, {0x00, 0x80}, 0x00000000},  // only the alpha bit
        // 12-bit gray without a table: the sample scaled to a 16-bit level.
        {12, Z_ORDER_GRAY, {0xFF, 0x0F}, Z_COLOR_GRAY16 | 0xFFFF},
        {12, Z_ORDER_GRAY, {0x00, 0x08}, Z_COLOR_GRAY16 | 32775},  // 2048 * 65535 / 4095
        {16, Z_ORDER_GRAY, {0x34, 0x12}, Z_COLOR_GRAY16 | 0x1234},
    };
    for (const Case &c : cases) {
        BitmapHandle bm = make(3, 2, c.bpp, c.order);
        // Row 1, column 2 is the last pixel of the 3 by 2 bitmap, so row and column mixed up would
        // be out of range. Column 2 is even, so a 12-bit sample starts on a whole byte there (bit
        // 24) and its low byte comes first: FF 0F is 0xFFF.
        ASSERT_EQ(Z_PutPixelData(&bm, c.bytes.data(), 1, 2, static_cast<int32_t>(c.bytes.size())),
                  Z_SUCCESS);
        EXPECT_EQ(Z_GetPixelColor(&bm, 1, 2), c.expected) << c.bpp << "/" << c.order;
        Z_FreeBitmap(&bm);
    }
}

TEST(PixelColor, PutThenGetOnEveryDepthAndStorage) {
    int32_t saved[5];
    // The thresholds are settings of the library, not of one bitmap. They are saved here, changed
    // just for the tiled pass and put back after it, so the compressed types that follow run with
    // the earlier values.
    Z_GetMemoryThresholds(&saved[0], &saved[1], &saved[2], &saved[3], &saved[4]);
    // 0x201 and 0x401 give compressed (1 bit) and codec strips (1, 8, 24 bits) where the depth
    // allows, conventional storage otherwise.
    for (uint32_t type : {Z_MEM_CONVENTIONAL, Z_MEM_DISK, Z_MEM_TILED,
                          Z_MEM_COMPRESSED | Z_MEM_CONVENTIONAL,
                          Z_MEM_SUPER_COMPRESSED | Z_MEM_CONVENTIONAL}) {
        if (type == Z_MEM_TILED) Z_SetMemoryThresholds(0, 0, 256, 2, 1, 0x1F);
        for (int bpp : {1, 2, 3, 4, 5, 6, 7, 8, 24, 32, 48, 64}) {
            BitmapHandle bm;
            const Z_STATUS made = Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, 37, 11, bpp,
                                                 Z_ORDER_BGR, nullptr, 0, nullptr, 0);
            // This skips one depth of one storage type and stays in the inner loop, so the
            // thresholds are still restored after the last depth of the tiled pass.
            if (made == Z_ERR_CODEC_MODULE || made == Z_ERR_FAX_CODEC_MODULE) continue;  // not built
            ASSERT_EQ(made, Z_SUCCESS) << bpp << " " << type;
            // Zero for the direct colour depths. The modulo by colors is reached only in the
            // branches for 8 bits and below, so it never divides by zero.
            const uint32_t colors = bpp <= 8 ? (1u << bpp) : 0;
            // Every pixel is written before the first one is read, so a put that damages a
            // neighbour or loses an earlier strip is caught in the second pass. A width of 37
            // leaves partly used last bytes at the packed depths: 37 pixels of 3 bits are 111
            // bits.
            for (int32_t y = 0; y < 11; ++y) {
                for (int32_t x = 0; x < 37; ++x) {
                    // The mask matters for blue: x * y reaches 36 * 10 = 360, or 0x168, and the
                    // bit above 0xFF would spill into the top byte, which selects the colour form.
                    // Red (at most 252) and green (at most 130) fit their bytes.
                    const Z_COLOR c = bpp <= 8 ? Z_COLOR_INDEX | ((x + y) % colors)
                                               : ((x * 7) | (y * 13) << 8 | (x * y) << 16) & 0xFFFFFF;
                    ASSERT_EQ(Z_PutPixelColor(&bm, y, x, c), Z_SUCCESS);
                }
            }
            for (int32_t y = 0; y < 11; ++y) {
                for (int32_t x = 0; x < 37; ++x) {
                    Z_COLOR expected;
                    // Palette depths are written as an index but read back as the colour of the
                    // entry. At 3 bits, x 5 and y 6 store index 11 % 8 = 3, and the expected value
                    // is built from Palette[3] with red in the low byte.
                    if (bpp <= 8) {
                        const PaletteEntry &e = bm.Palette[(x + y) % colors];
                        expected = e.Red | (e.Green << 8) | (e.Blue << 16);
                    } else {
                        expected = ((x * 7) | (y * 13) << 8 | (x * y) << 16) & 0xFFFFFF;
                    }
                    ASSERT_EQ(Z_GetPixelColor(&bm, y, x), expected)
                        << "bpp " << bpp << " type " << type << " at " << x << "," << y;
                }
            }
            Z_FreeBitmap(&bm);
        }
        if (type == Z_MEM_TILED) Z_SetMemoryThresholds(saved[0], saved[1], saved[2], saved[3], saved[4], 0x1F);
    }
}

// Putting a level rounds up and reading it back rounds down, so a 12-bit sample may return a level
// slightly different from the one put: 32768 goes in and 32775 comes out. Only the ends, 0 and
// 65535, and the 16-bit window come back exactly.
TEST(PixelColor, GrayWindowsRoundUpAndScale) {
    BitmapHandle bm = make(4, 1, 12, Z_ORDER_GRAY);
    ASSERT_EQ(Z_PutPixelColor(&bm, 0, 1, Z_COLOR_GRAY16 | 0x8000), Z_SUCCESS);
    // ceil(0x8000 * 4095 / 65535) = 2048; back to 16 bits: 2048 * 65535 / 4095 = 32775.
    EXPECT_EQ(Z_GetPixelColor(&bm, 0, 1), Z_COLOR_GRAY16 | 32775u);
    // Pixels 0 and 1 share the middle byte of a 12-bit pair, so the put at column 1 has to merge
    // its four bits there and keep those of pixel 0.
    EXPECT_EQ(Z_GetPixelColor(&bm, 0, 0), Z_COLOR_GRAY16 | 0u) << "neighbour untouched";
    ASSERT_EQ(Z_PutPixelColor(&bm, 0, 2, 0x00FFFFFF), Z_SUCCESS);  // white: level 65535
    EXPECT_EQ(Z_GetPixelColor(&bm, 0, 2), Z_COLOR_GRAY16 | 65535u);
    Z_FreeBitmap(&bm);

    BitmapHandle g16 = make(2, 1, 16, Z_ORDER_GRAY);
    ASSERT_EQ(Z_PutPixelColor(&g16, 0, 0, Z_COLOR_GRAY16 | 0x1234), Z_SUCCESS);
    EXPECT_EQ(Z_GetPixelColor(&g16, 0, 0), Z_COLOR_GRAY16 | 0x1234u) << "16-bit window is exact";
    Z_FreeBitmap(&g16);
}

// Regression cases: windows outside the sample or inverted shifted by 32 or more when reading a
// pixel or filling. They hold no bits: pixels read as level 0 and fills store 0, as puts do.
TEST(PixelColor, WindowsWithoutBitsReadAndStoreZero) {
    struct Case {
        const char *name;
        int32_t bpp, low, high;
    };
    const Case cases[] = {
        {"high_bit_60_on_16_bits", 16, 0, 60},    {"low_40_above_high_11", 16, 40, 11},
        {"high_bit_int32_max", 16, 0, INT32_MAX}, {"low_int32_max", 12, INT32_MAX, 5},
        {"window_at_bits_40_to_50", 12, 40, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BitmapHandle bm = make(3, 2, c.bpp, Z_ORDER_GRAY);
        // Row 0 is filled with set bits before the window is changed, so a level of 0 can come
        // only from the empty window and not from the stored data.
        const std::vector<uint8_t> ones(bm.BytesPerLine, 0xFF);
        ASSERT_EQ(Z_PutBitmapRow(&bm, ones.data(), 0, bm.BytesPerLine),
                  static_cast<int32_t>(bm.BytesPerLine));
        bm.LowBit = c.low;
        bm.HighBit = c.high;
        EXPECT_EQ(Z_GetPixelColor(&bm, 0, 1), Z_COLOR_GRAY16 | 0u);
        EXPECT_EQ(Z_PutPixelColor(&bm, 0, 2, 0x00FFFFFF), Z_SUCCESS);
        // White as a colour and as a level to fit into the window (raw gray levels are samples).
        for (Z_COLOR fill : {Z_COLOR{0x00FFFFFF}, Z_COLOR{0x02FFFFFF}}) {
            ASSERT_EQ(Z_FillBitmap(&bm, fill), Z_SUCCESS);
            // The buffer starts as 0xEE, so a row read that delivered nothing could not pass for
            // zeros. Only bytes that hold pixels are compared: three pixels of 12 bits take (36 +
            // 7) / 8 = 5 bytes, and row padding is left out.
            std::vector<uint8_t> row(bm.BytesPerLine, 0xEE);
            ASSERT_EQ(Z_GetBitmapRow(&bm, row.data(), 1, bm.BytesPerLine),
                      static_cast<int32_t>(bm.BytesPerLine));
            for (size_t i = 0; i < (size_t{3} * c.bpp + 7) / 8; ++i) EXPECT_EQ(row[i], 0) << i;
        }
        Z_FreeBitmap(&bm);
    }
}

// The raw bytes Z_PutPixelColor stores for one colour value in an otherwise zero bitmap.
TEST(PixelColor, PutStoresTheSampleOfEachColourForm) {
    // In window 4..11 the level 0x8000 is scaled to eight bits, 32768 * 255 / 65535 rounded up to
    // 128, and then moved up by four: 0x0800, stored as 00 08. Indexes are cut to the depth, so
    // 0x15 at 4 bits stores 5, and 5 at 1 bit stores 1, which at column 3 is 0x80 >> 3 = 0x10.
    struct Case {
        const char *name;
        int bpp;
        uint32_t order;
        Z_COLOR color;
        int32_t col;
        std::vector<uint8_t> bytes;  // Z_GetPixelData at col afterwards
        // Low 0 with high -1 means the whole sample, although high is below low. Another inverted
        // pair such as 9 and 3 holds no bits: the same level 0x8000 stores 00 80 with the first
        // and 00 00 with the second.
        int32_t low = 0, high = -1;  // gray window
    } const cases[] = {
        {"16 gray full window", 16, Z_ORDER_GRAY, Z_COLOR_GRAY16 | 0x8000, 0, {0x00, 0x80}},
        {"16 gray window 4..11", 16, Z_ORDER_GRAY, Z_COLOR_GRAY16 | 0x8000, 0, {0x00, 0x08}, 4, 11},
        {"16 gray from rgb", 16, Z_ORDER_GRAY, 0x00FFFFFF, 0, {0xFF, 0xFF}},
        {"16 gray empty window", 16, Z_ORDER_GRAY, Z_COLOR_GRAY16 | 0x8000, 0, {0, 0}, 9, 3},
        {"12 gray even", 12, Z_ORDER_GRAY, Z_COLOR_GRAY16 | 0x8000, 0, {0x00, 0x08}},  // 2048
        {"12 gray odd", 12, Z_ORDER_GRAY, Z_COLOR_GRAY16 | 0x8000, 1, {0x00, 0x80}},
        {"4-bit index", 4, 0, Z_COLOR_INDEX | 5, 1, {0x05}},
        {"4-bit index bits dropped", 4, 0, Z_COLOR_INDEX | 0x15, 0, {0x50}},
        {"1-bit index", 1, 0, Z_COLOR_INDEX | 5, 3, {0x10}},
        {"555 order 1", 16, Z_ORDER_BGR, 0x000000FF, 0, {0x00, 0x7C}},
        {"555 order 0", 16, Z_ORDER_RGB, 0x000000FF, 0, {0x1F, 0x00}},
        {"555 white, bit 15 clear", 16, Z_ORDER_BGR, 0x00FFFFFF, 0, {0xFF, 0x7F}},
        {"48 order 0", 48, Z_ORDER_RGB, 0x00030201, 0, {1, 1, 2, 2, 3, 3}},
        {"64 order 1", 64, Z_ORDER_BGR, 0x00030201, 0, {3, 3, 2, 2, 1, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        BitmapHandle bm = make(4, 1, c.bpp, c.order);
        bm.LowBit = c.low;
        bm.HighBit = c.high;
        ASSERT_EQ(Z_PutPixelColor(&bm, 0, c.col, c.color), Z_SUCCESS) << c.name;
        std::vector<uint8_t> got(c.bytes.size());
        // The raw bytes that contain the pixel are returned, neighbouring bits included. The 4-bit
        // index at column 1 therefore appears as 0x05 and the one at column 0 as 0x50, and the
        // rest is zero because nothing else was written.
        ASSERT_EQ(Z_GetPixelData(&bm, got.data(), 0, c.col, static_cast<int32_t>(got.size())),
                  Z_SUCCESS);
        EXPECT_EQ(got, c.bytes) << c.name;
        Z_FreeBitmap(&bm);
    }

    // A gray level into a palette bitmap: the entry nearest to its gray colour.
    BitmapHandle pal = make(2, 1, 8, 0);
    // The level 0x8000 has the high byte 0x80, so it must choose the same entry as the colour
    // 0x00808080. The index is checked against a direct palette search and against the put of that
    // colour.
    ASSERT_EQ(Z_PutPixelColor(&pal, 0, 0, Z_COLOR_GRAY16 | 0x8000), Z_SUCCESS);
    ASSERT_EQ(Z_PutPixelColor(&pal, 0, 1, 0x00808080), Z_SUCCESS);
    uint8_t two[2] = {};
    ASSERT_EQ(Z_GetPixelData(&pal, &two[0], 0, 0, 1), Z_SUCCESS);
    ASSERT_EQ(Z_GetPixelData(&pal, &two[1], 0, 1, 1), Z_SUCCESS);
    EXPECT_EQ(two[0], Z_FindPaletteIndex(pal.Palette, pal.Colors, 0x80, 0x80, 0x80));
    EXPECT_EQ(two[0], two[1]);
    // A Colors field above 256 claims more entries than any index reaches; reading stays in bounds.
    const PaletteEntry &e = pal.Palette[two[0]];
    pal.Colors = 300;
    EXPECT_EQ(Z_GetPixelColor(&pal, 0, 0), static_cast<Z_COLOR>(e.Red | (e.Green << 8) | (e.Blue << 16)));
    // The real count goes back before the bitmap is freed, so no later call works with the
    // inflated one.
    pal.Colors = 256;
    Z_FreeBitmap(&pal);
}

// With the display module's writability entry, its answer decides which positions are refused.
TEST(PixelColor, PutAsksTheDisplayModuleWhichPixelsAreWritable) {
    test_support::ScopedRegionModule regions;
    BitmapHandle bm = make(6, 4, 8, 0);
    // Rows 1 and 2 are writable: row 3, column 2 is refused below although it lies inside the
    // bitmap, so the far edge 3 is not part of the rectangle. Row 4 is outside the bitmap itself
    // and gives the same status.
    test_support::SetRectRegion(&bm, {{1, 1, 3, 3}});
    EXPECT_EQ(Z_PutPixelColor(&bm, 1, 1, Z_COLOR_INDEX | 7), Z_SUCCESS);
    EXPECT_EQ(Z_PutPixelColor(&bm, 0, 0, Z_COLOR_INDEX | 7), Z_ERR_OUT_OF_RANGE);
    EXPECT_EQ(Z_PutPixelColor(&bm, 3, 2, Z_COLOR_INDEX | 7), Z_ERR_OUT_OF_RANGE);
    EXPECT_EQ(Z_PutPixelColor(&bm, 4, 0, Z_COLOR_INDEX | 7), Z_ERR_OUT_OF_RANGE);
    // Both pixels are read back because the status alone does not show whether the byte was
    // written before the refusal.
    uint8_t b = 0;
    ASSERT_EQ(Z_GetPixelData(&bm, &b, 0, 0, 1), Z_SUCCESS);
    EXPECT_EQ(b, 0) << "a refused pixel is not written";
    ASSERT_EQ(Z_GetPixelData(&bm, &b, 1, 1, 1), Z_SUCCESS);
    EXPECT_EQ(b, 7);
    Z_FreeBitmap(&bm);
}

// A put into 32 bits replaces the three colour bytes and leaves the fourth, here 0x99, as it was.
// The refusals follow: the read call has no status and reports failure as Z_COLOR_INVALID, while
// the put returns a separate code for a missing bitmap, a bad position and signed data.
TEST(PixelColor, KeepsAlphaAndRefusesBadCalls) {
    BitmapHandle bm = make(2, 2, 32, Z_ORDER_BGR);
    const uint8_t px[4] = {1, 2, 3, 0x99};
    ASSERT_EQ(Z_PutPixelData(&bm, px, 0, 1, 4), Z_SUCCESS);
    ASSERT_EQ(Z_PutPixelColor(&bm, 0, 1, 0x00A0B0C0), Z_SUCCESS);
    uint8_t back[4];
    ASSERT_EQ(Z_GetPixelData(&bm, back, 0, 1, 4), Z_SUCCESS);
    EXPECT_EQ(back[0], 0xA0);
    EXPECT_EQ(back[2], 0xC0);
    EXPECT_EQ(back[3], 0x99);

    EXPECT_EQ(Z_GetPixelColor(&bm, 2, 0), Z_COLOR_INVALID);
    EXPECT_EQ(Z_GetPixelColor(&bm, 0, -1), Z_COLOR_INVALID);
    EXPECT_EQ(Z_GetPixelColor(nullptr, 0, 0), Z_COLOR_INVALID);
    EXPECT_EQ(Z_PutPixelColor(&bm, 0, 2, 0), Z_ERR_OUT_OF_RANGE);
    EXPECT_EQ(Z_PutPixelColor(nullptr, 0, 0, 0), Z_ERR_NO_BITMAP);
    // A 32-bit pixel needs four bytes, so a size of three is refused instead of returning part of
    // the pixel.
    EXPECT_EQ(Z_GetPixelData(&bm, back, 0, 0, 3), Z_ERR_INVALID_PARAMETER);
    bm.Flags |= Z_FLAG_SIGNED;
    EXPECT_EQ(Z_PutPixelColor(&bm, 0, 0, 0), Z_ERR_SIGNED_DATA);
    Z_FreeBitmap(&bm);
    // The handle itself still exists after the free, but it no longer describes an allocated
    // bitmap, and the read has to notice that.
    EXPECT_EQ(Z_GetPixelColor(&bm, 0, 0), Z_COLOR_INVALID);

    BitmapHandle b3 = make(8, 1, 3, 0);
    uint8_t two[2];
    EXPECT_EQ(Z_GetPixelData(&b3, two, 0, 2, 1), Z_ERR_INVALID_PARAMETER) << "bits 6..8: 2 bytes";
    EXPECT_EQ(Z_GetPixelData(&b3, two, 0, 2, 2), Z_SUCCESS);
    Z_FreeBitmap(&b3);
}

// Depths 1, 2 and 4 fill the whole last byte: nine 1-bit pixels give FF FF. Depths 3 and 12 stop
// at the last pixel and leave the remaining bits. A gray fill takes a Z_COLOR_GRAY16 value as the
// raw sample, unlike Z_PutPixelColor, which scales it as a level. Colours become 16-bit levels
// that are shifted down: 128 * 257 = 0x8080, and >> 4 gives 0x808.
TEST(FillRowWithColor, LayoutsPerDepth) {
    struct Case {
        int bpp;
        uint32_t order;
        Z_COLOR color;
        uint32_t count;
        std::vector<uint8_t> expected;
        int32_t low = 0, high = -1;  // gray window
    } const cases[] = {
        {1, 0, 0x00F0F0F0, 9, {0xFF, 0xFF}},                // nearest to white: entry 1
        {1, 0, 0x00101010, 9, {0x00, 0x00}},
        {2, 0, Z_COLOR_INDEX | 2, 5, {0xAA, 0xAA}},
        {4, 0, Z_COLOR_INDEX | 0xC, 3, {0xCC, 0xCC}},
        {3, 0, Z_COLOR_INDEX | 5, 3, {0xB6, 0x80}},        // 101 101 101 then untouched bits
        {8, 0, Z_COLOR_INDEX | 7, 3, {7, 7, 7}},
        {24, Z_ORDER_BGR, 0x00030201, 2, {3, 2, 1, 3, 2, 1}},
        {24, Z_ORDER_RGB, 0x00030201, 1, {1, 2, 3}},
        {32, Z_ORDER_BGR, 0x00030201, 2, {3, 2, 1, 0, 3, 2, 1, 0}},
        {16, Z_ORDER_BGR, 0x000000FF, 2, {0x00, 0x7C, 0x00, 0x7C}},
        {48, Z_ORDER_RGB, 0x00000001, 1, {1, 1, 0, 0, 0, 0}},
        {12, Z_ORDER_GRAY, Z_COLOR_GRAY16 | 0xABC, 3, {0xBC, 0xCA, 0xAB, 0xBC, 0x0A}},
        {12, Z_ORDER_GRAY, 0x02008000, 1, {0x00, 0x08}},    // top byte 2: a 16-bit level
        {12, Z_ORDER_GRAY, 0x00808080, 1, {0x08, 0x08}},    // (128 * 257) >> 4
        {12, Z_ORDER_GRAY, 0x00808080, 1, {0x00, 0x08}, 4, 11},  // 8-bit window at bit 4
        {16, Z_ORDER_GRAY, 0x00FFFFFF, 1, {0xFF, 0xFF}},
        {16, Z_ORDER_GRAY, Z_COLOR_INDEX | 0x1234, 1, {0x34, 0x12}},  // the raw sample
        {16, Z_ORDER_GRAY, 0x00FFFFFF, 1, {0xF0, 0xFF}, 4, 15},  // shifted window: reduced
        {16, Z_ORDER_GRAY, 0x00FFFFFF, 1, {0xFF, 0xFF}, 0, 11},  // no shift: the level as is
        {16, Z_ORDER_RGB, 0x000000FF, 2, {0x1F, 0x00, 0x1F, 0x00}},
        {32, Z_ORDER_RGB, 0x00030201, 1, {1, 2, 3, 0}},
        {64, Z_ORDER_BGR, 0x00030201, 1, {3, 3, 2, 2, 1, 1, 0, 0}},
        {48, Z_ORDER_BGR, 0x00030201, 1, {3, 3, 2, 2, 1, 1}},
    };
    for (const Case &c : cases) {
        BitmapHandle bm = make(16, 1, c.bpp, c.order);
        bm.LowBit = c.low;
        bm.HighBit = c.high;
        // Four zero bytes follow the expected ones, and the loop below requires them to stay zero,
        // so a fill that writes beyond count pixels fails. The bitmap is 16 pixels wide, more than
        // any count here, so the count and not the width must end the fill.
        std::vector<uint8_t> row(c.expected.size() + 4, 0);
        ASSERT_EQ(z::color::fill_row_with_color(bm, c.color, row.data(), c.count), Z_SUCCESS);
        EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + c.expected.size()), c.expected)
            << "bpp " << c.bpp;
        for (size_t i = c.expected.size(); i < row.size(); ++i) EXPECT_EQ(row[i], 0) << c.bpp;
        Z_FreeBitmap(&bm);
    }

    // Palette depths hold indexes whatever their Order field says: a gray level still means the
    // gray colour there.
    BitmapHandle pal = make(4, 1, 8, 0);
    pal.Order = Z_ORDER_GRAY;
    uint8_t level[4] = {}, rgb[4] = {};
    z::color::fill_row_with_color(pal, Z_COLOR_GRAY16 | 0x8000, level, 4);
    z::color::fill_row_with_color(pal, 0x00808080, rgb, 4);
    EXPECT_EQ(std::vector<uint8_t>(level, level + 4), std::vector<uint8_t>(rgb, rgb + 4));
    Z_FreeBitmap(&pal);
}

TEST(TranslateBitmapColor, BetweenPaletteAndColourBitmaps) {
    BitmapHandle a = make(2, 2, 8, 0), b = make(2, 2, 8, 0), rgb = make(2, 2, 24, Z_ORDER_BGR);
    // The destination is the first argument and the source the second. Both bitmaps have the
    // palette they were created with, so index 3 keeps its number, while a colour bitmap needs the
    // entry's colour instead.
    EXPECT_EQ(Z_TranslateBitmapColor(&b, &a, Z_COLOR_INDEX | 3), Z_COLOR_INDEX | 3u);
    const PaletteEntry &e = a.Palette[3];
    EXPECT_EQ(Z_TranslateBitmapColor(&rgb, &a, Z_COLOR_INDEX | 3),
              static_cast<Z_COLOR>(e.Red | (e.Green << 8) | (e.Blue << 16)));
    EXPECT_EQ(Z_TranslateBitmapColor(&rgb, &a, 0x00123456), 0x00123456u);
    EXPECT_EQ(Z_TranslateBitmapColor(nullptr, &a, 0x42), 0x42u);
    EXPECT_EQ(Z_TranslateBitmapColor(&b, &a, 0x00FFFFFF), Z_COLOR_INDEX | 255u);
    EXPECT_EQ(Z_TranslateBitmapColor(&rgb, &a, Z_COLOR_GRAY16 | 0x8000), 0x00808080u);

    // The index in PlaybackColor1 means something only with the palette of a, so the copy into a
    // 24-bit bitmap must translate it to the colour of entry 3. The plain value and the flag are
    // carried over unchanged. The reference e points into that palette and is valid only until a
    // is freed.
    a.PlaybackColor1 = Z_COLOR_INDEX | 3;
    a.PlaybackValue2 = 9;
    a.Flags |= Z_FLAG_PLAYBACK_2;
    ASSERT_EQ(Z_CopyPlaybackParms(&rgb, &a), Z_SUCCESS);
    EXPECT_EQ(rgb.PlaybackValue2, 9);
    EXPECT_TRUE(rgb.Flags & Z_FLAG_PLAYBACK_2);
    EXPECT_EQ(rgb.PlaybackColor1, static_cast<Z_COLOR>(e.Red | (e.Green << 8) | (e.Blue << 16)));
    EXPECT_EQ(Z_CopyPlaybackParms(nullptr, &a), Z_ERR_INVALID_PARAMETER);
    Z_FreeBitmap(&a);
    Z_FreeBitmap(&b);
    Z_FreeBitmap(&rgb);
}

// Colour values between gray, palette and colour bitmaps, case by case.
TEST(TranslateBitmapColor, EveryColourFormIntoEveryKindOfBitmap) {
    BitmapHandle a = make(2, 1, 8, 0), b = make(2, 1, 8, 0), rgb = make(2, 1, 24, Z_ORDER_BGR);
    BitmapHandle gray = make(2, 1, 16, Z_ORDER_GRAY), lut = make(2, 1, 16, Z_ORDER_GRAY);
    // Entry 3 of a is a colour that b holds at 7 only.
    a.Palette[3] = PaletteEntry{250, 17, 13, 0};
    // Any entry of b that already has this blue and green loses its blue, and entry 3 becomes
    // black. Index 3 of a then has its only exact match at 7, so a translation that just kept the
    // number would fail.
    for (uint32_t i = 0; i < b.Colors; ++i) {
        if (b.Palette[i].Blue == 250 && b.Palette[i].Green == 17) b.Palette[i].Blue = 0;
    }
    b.Palette[3] = PaletteEntry{0, 0, 0, 0};
    b.Palette[7] = PaletteEntry{250, 17, 13, 0};
    // The table is handed to the bitmap and the test does not release it separately. Its levels
    // are 0, 64, 128 and 192, so the gray level 0x8000, with high byte 128, translates to index 2.
    lut.Lut = static_cast<PaletteEntry *>(Z_OsAlloc(4 * sizeof(PaletteEntry)));
    for (uint8_t i = 0; i < 4; ++i) lut.Lut[i] = PaletteEntry{uint8_t(i * 64), uint8_t(i * 64), uint8_t(i * 64), 0};
    lut.LutLength = 4;
    lut.Flags |= Z_FLAG_USE_LUT;
    // This is a plain struct copy that is never freed: Z_FreeBitmap(&a) is the one release for
    // both, so pal_gray must not be used after it.
    BitmapHandle pal_gray = a;  // a palette bitmap whose Order field says gray
    pal_gray.Order = Z_ORDER_GRAY;

    struct Case {
        const char *name;
        const BitmapHandle *dst, *src;
        Z_COLOR color, expected;
    } const cases[] = {
        {"index, other entry, exact match elsewhere", &b, &a, Z_COLOR_INDEX | 3, Z_COLOR_INDEX | 7},
        {"index from a colour source into colour", &rgb, &rgb, Z_COLOR_INDEX | 3, 0},
        {"index without a source into colour", &rgb, nullptr, Z_COLOR_INDEX | 3, 0},
        {"index into gray", &gray, &a, Z_COLOR_INDEX | 3, 0x00FA110D},
        {"gray level into gray", &gray, &a, Z_COLOR_GRAY16 | 0x8000, Z_COLOR_GRAY16 | 0x8000},
        {"gray level into a table", &lut, &a, Z_COLOR_GRAY16 | 0x8000, Z_COLOR_INDEX | 2},
        {"gray level into colour", &rgb, &a, Z_COLOR_GRAY16 | 0x40FF, 0x00404040},
        {"rgb into gray", &gray, &a, 0x00123456, 0x00123456},
    };
    // An index without a source palette becomes black, 0. A gray level going into a colour bitmap
    // keeps only its high byte without rounding, so 0x40FF gives 0x00404040. Entry 3 of a, blue
    // 250, green 17 and red 13, goes into the gray bitmap as the colour 0x00FA110D and not as a
    // level.
    for (const Case &c : cases) {
        EXPECT_EQ(Z_TranslateBitmapColor(c.dst, c.src, c.color), c.expected) << c.name;
    }

    // Into palettes: the nearest entry to black when the index cannot be resolved, and the entry
    // nearest to the gray colour of a level (whatever the Order field of a palette bitmap says).
    EXPECT_EQ(Z_TranslateBitmapColor(&a, &rgb, Z_COLOR_INDEX | 3),
              Z_COLOR_INDEX | static_cast<uint32_t>(Z_GetNearestPaletteIndex(&a, 0)));
    const Z_COLOR mid_gray = Z_COLOR_INDEX | static_cast<uint32_t>(Z_GetNearestPaletteIndex(&a, 0x808080));
    EXPECT_EQ(Z_TranslateBitmapColor(&a, &b, Z_COLOR_GRAY16 | 0x8000), mid_gray);
    EXPECT_EQ(Z_TranslateBitmapColor(&pal_gray, &b, Z_COLOR_GRAY16 | 0x8000), mid_gray);

    Z_FreeBitmap(&a);
    Z_FreeBitmap(&b);
    Z_FreeBitmap(&rgb);
    Z_FreeBitmap(&gray);
    Z_FreeBitmap(&lut);
}

}  // namespace
