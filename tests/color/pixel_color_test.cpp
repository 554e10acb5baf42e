// Pixel colour access and the row colour fill.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "color/fill_row.h"
#include "orvakit.h"

namespace {

BitmapHandle make(int32_t w, int32_t h, int32_t bpp, uint32_t order,
                  uint32_t type = Z_MEM_CONVENTIONAL) {
    BitmapHandle bm;
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, w, h, bpp, order, nullptr, 0, nullptr,
                             0),
              Z_SUCCESS);
    return bm;
}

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
    };
    for (const Case &c : cases) {
        BitmapHandle bm = make(3, 2, c.bpp, c.order);
        ASSERT_EQ(Z_PutPixelData(&bm, c.bytes.data(), 1, 2, static_cast<int32_t>(c.bytes.size())),
                  Z_SUCCESS);
        EXPECT_EQ(Z_GetPixelColor(&bm, 1, 2), c.expected & 0x00FFFFFF) << c.bpp << "/" << c.order;
        Z_FreeBitmap(&bm);
    }
}

TEST(PixelColor, PutThenGetOnEveryDepthAndStorage) {
    int32_t saved[5];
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
            if (made == Z_ERR_CODEC_MODULE || made == Z_ERR_FAX_CODEC_MODULE) continue;  // not built
            ASSERT_EQ(made, Z_SUCCESS) << bpp << " " << type;
            const uint32_t colors = bpp <= 8 ? (1u << bpp) : 0;
            for (int32_t y = 0; y < 11; ++y) {
                for (int32_t x = 0; x < 37; ++x) {
                    const Z_COLOR c = bpp <= 8 ? Z_COLOR_INDEX | ((x + y) % colors)
                                               : ((x * 7) | (y * 13) << 8 | (x * y) << 16) & 0xFFFFFF;
                    ASSERT_EQ(Z_PutPixelColor(&bm, y, x, c), Z_SUCCESS);
                }
            }
            for (int32_t y = 0; y < 11; ++y) {
                for (int32_t x = 0; x < 37; ++x) {
                    Z_COLOR expected;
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

TEST(PixelColor, GrayWindowsRoundUpAndScale) {
    BitmapHandle bm = make(4, 1, 12, Z_ORDER_GRAY);
    ASSERT_EQ(Z_PutPixelColor(&bm, 0, 1, Z_COLOR_GRAY16 | 0x8000), Z_SUCCESS);
    // ceil(0x8000 * 4095 / 65535) = 2048; back to 16 bits: 2048 * 65535 / 4095 = 32775.
    EXPECT_EQ(Z_GetPixelColor(&bm, 0, 1), Z_COLOR_GRAY16 | 32775u);
    EXPECT_EQ(Z_GetPixelColor(&bm, 0, 0), Z_COLOR_GRAY16 | 0u) << "neighbour untouched";
    ASSERT_EQ(Z_PutPixelColor(&bm, 0, 2, 0x00FFFFFF), Z_SUCCESS);  // white: level 65535
    EXPECT_EQ(Z_GetPixelColor(&bm, 0, 2), Z_COLOR_GRAY16 | 65535u);
    Z_FreeBitmap(&bm);

    BitmapHandle g16 = make(2, 1, 16, Z_ORDER_GRAY);
    ASSERT_EQ(Z_PutPixelColor(&g16, 0, 0, Z_COLOR_GRAY16 | 0x1234), Z_SUCCESS);
    EXPECT_EQ(Z_GetPixelColor(&g16, 0, 0), Z_COLOR_GRAY16 | 0x1234u) << "16-bit window is exact";
    Z_FreeBitmap(&g16);
}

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
    EXPECT_EQ(Z_GetPixelData(&bm, back, 0, 0, 3), Z_ERR_INVALID_PARAMETER);
    bm.Flags |= Z_FLAG_SIGNED;
    EXPECT_EQ(Z_PutPixelColor(&bm, 0, 0, 0), Z_ERR_SIGNED_DATA);
    Z_FreeBitmap(&bm);
    EXPECT_EQ(Z_GetPixelColor(&bm, 0, 0), Z_COLOR_INVALID);

    BitmapHandle b3 = make(8, 1, 3, 0);
    uint8_t two[2];
    EXPECT_EQ(Z_GetPixelData(&b3, two, 0, 2, 1), Z_ERR_INVALID_PARAMETER) << "bits 6..8: 2 bytes";
    EXPECT_EQ(Z_GetPixelData(&b3, two, 0, 2, 2), Z_SUCCESS);
    Z_FreeBitmap(&b3);
}

TEST(FillRowWithColor, LayoutsPerDepth) {
    struct Case {
        int bpp;
        uint32_t order;
        Z_COLOR color;
        uint32_t count;
        std::vector<uint8_t> expected;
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
    };
    for (const Case &c : cases) {
        BitmapHandle bm = make(16, 1, c.bpp, c.order);
        std::vector<uint8_t> row(c.expected.size() + 4, 0);
        ASSERT_EQ(z::color::fill_row_with_color(bm, c.color, row.data(), c.count), Z_SUCCESS);
        EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + c.expected.size()), c.expected)
            << "bpp " << c.bpp;
        for (size_t i = c.expected.size(); i < row.size(); ++i) EXPECT_EQ(row[i], 0) << c.bpp;
        Z_FreeBitmap(&bm);
    }
}

TEST(TranslateBitmapColor, BetweenPaletteAndColourBitmaps) {
    BitmapHandle a = make(2, 2, 8, 0), b = make(2, 2, 8, 0), rgb = make(2, 2, 24, Z_ORDER_BGR);
    EXPECT_EQ(Z_TranslateBitmapColor(&b, &a, Z_COLOR_INDEX | 3), Z_COLOR_INDEX | 3u);
    const PaletteEntry &e = a.Palette[3];
    EXPECT_EQ(Z_TranslateBitmapColor(&rgb, &a, Z_COLOR_INDEX | 3),
              static_cast<Z_COLOR>(e.Red | (e.Green << 8) | (e.Blue << 16)));
    EXPECT_EQ(Z_TranslateBitmapColor(&rgb, &a, 0x00123456), 0x00123456u);
    EXPECT_EQ(Z_TranslateBitmapColor(nullptr, &a, 0x42), 0x42u);
    EXPECT_EQ(Z_TranslateBitmapColor(&b, &a, 0x00FFFFFF), Z_COLOR_INDEX | 255u);
    EXPECT_EQ(Z_TranslateBitmapColor(&rgb, &a, Z_COLOR_GRAY16 | 0x8000), 0x00808080u);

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

}  // namespace
