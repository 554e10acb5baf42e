// The alpha channel: extraction per depth, insertion per depth with direct and converted masks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvakit.h"
#include "support/picture.h"

namespace {

// Masks of 8 bits carry the gray ramp, as masks from the library do.
struct Bitmap : test_support::Picture {
    // These tests take the alpha channel out of a bitmap as a separate mask and put a mask back in
    // as alpha. Source pixels are written as whole rows, the library call runs, and the row bytes
    // are checked at the alpha positions: byte 3 of a 32-bit pixel, bytes 6 and 7 at 64 bits and
    // the top bit at 16 bits. Z_SetBitmapAlpha changes its target in place, even its depth, so
    // rows are read again after each call. Masks returned by Z_GetBitmapAlpha belong to the test,
    // which frees them.
    Bitmap(int32_t w, int32_t h, int32_t bpp, int32_t order = -1) : Picture(w, h, bpp, order) {
        if (bpp == 8) EXPECT_EQ(Z_CreateBitmapGrayPalette(&bm), Z_SUCCESS);
    }
};

// The single alpha bit of a 16-bit pixel expands to 0 or 255: 0x7FFF gives 0 and 0x8000 gives 255.
// Depths without alpha, 24 and 8 bits, still succeed and give a mask of zeros. A 64-bit source
// keeps all 16 bits of alpha in a 16-bit gray mask.
TEST(GetBitmapAlpha, MaskPerDepth) {
    struct Case {
        int32_t bpp;
        std::vector<uint8_t> pixels;  // two pixels
        int32_t mask_bpp;
        std::vector<uint8_t> want;  // the mask row's first bytes
    };
    const Case cases[] = {
        {32, {1, 2, 3, 200, 4, 5, 6, 7}, 8, {200, 7}},
        {64,
         {0, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xCD, 0xAB},
         16,
         {0x34, 0x12, 0xCD, 0xAB}},
        {16, {0xFF, 0x7F, 0x00, 0x80}, 8, {0, 255}},
        {24, {9, 9, 9, 9, 9, 9}, 8, {0, 0}},
        {8, {77, 88}, 8, {0, 0}},
    };
    for (const Case &c : cases) {
        Bitmap src(2, 3, c.bpp);
        // The row is read first and only its leading bytes are replaced, so the buffer has the
        // full row length that put needs. Row 1 of three is used so that a mask filled from the
        // wrong row shows.
        std::vector<uint8_t> row = src.row(1);
        std::memcpy(row.data(), c.pixels.data(), c.pixels.size());
        src.put(1, row);
        BitmapHandle alpha;
        ASSERT_EQ(Z_GetBitmapAlpha(&src.bm, &alpha, Z_BITMAPHANDLE_SIZE), Z_SUCCESS) << c.bpp;
        EXPECT_EQ(alpha.BitsPerPixel, c.mask_bpp);
        EXPECT_EQ(alpha.Width, 2);
        EXPECT_EQ(alpha.Height, 3);
        if (c.mask_bpp == 16) EXPECT_EQ(alpha.Order, static_cast<uint32_t>(Z_ORDER_GRAY));
        if (c.mask_bpp == 8) EXPECT_EQ(Z_IsGrayScaleBitmap(&alpha), 1);
        std::vector<uint8_t> got(alpha.BytesPerLine);
        Z_GetBitmapRow(&alpha, got.data(), 1, alpha.BytesPerLine);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + c.want.size()), c.want) << c.bpp;
        Z_FreeBitmap(&alpha);
    }
}

TEST(GetBitmapAlpha, RefusesBadArguments) {
    Bitmap src(2, 2, 32);
    BitmapHandle alpha;
    EXPECT_EQ(Z_GetBitmapAlpha(nullptr, &alpha, Z_BITMAPHANDLE_SIZE), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetBitmapAlpha(&src.bm, nullptr, Z_BITMAPHANDLE_SIZE), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetBitmapAlpha(&src.bm, &alpha, 100), Z_ERR_BAD_STRUCT_SIZE);
    src.bm.Flags |= Z_FLAG_SIGNED;
    EXPECT_EQ(Z_GetBitmapAlpha(&src.bm, &alpha, Z_BITMAPHANDLE_SIZE), Z_ERR_SIGNED_DATA);
    // The signed flag is cleared again so that the next refusals come from the mask or the null
    // bitmap and not from signed data. The empty handle has a valid struct size but no pixels.
    src.bm.Flags &= ~Z_FLAG_SIGNED;
    BitmapHandle empty{};
    empty.StructSize = Z_BITMAPHANDLE_SIZE;
    EXPECT_EQ(Z_SetBitmapAlpha(&src.bm, &empty), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_SetBitmapAlpha(nullptr, &src.bm), Z_ERR_INVALID_PARAMETER);
}

TEST(SetBitmapAlpha, TwentyFourBitsBecomeThirtyTwoWithTheMask) {
    Bitmap bm(3, 2, 24);
    std::vector<uint8_t> row = bm.row(0);
    for (int i = 0; i < 9; ++i) row[i] = static_cast<uint8_t>(10 + i);
    bm.put(0, row);
    Bitmap mask(3, 2, 8);
    std::vector<uint8_t> m = mask.row(0);
    m[0] = 0, m[1] = 128, m[2] = 255;
    mask.put(0, m);
    ASSERT_EQ(Z_SetBitmapAlpha(&bm.bm, &mask.bm), Z_SUCCESS);
    EXPECT_EQ(bm.bm.BitsPerPixel, 32);
    const std::vector<uint8_t> got = bm.row(0);
    // The colour bytes move from a step of 3 to a step of 4: pixel 1 had 13, 14, 15 at bytes 3 to
    // 5 and now has them at 4 to 6, with its mask value 128 at byte 7.
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(got[4 * x + 0], 10 + 3 * x);
        EXPECT_EQ(got[4 * x + 1], 11 + 3 * x);
        EXPECT_EQ(got[4 * x + 2], 12 + 3 * x);
        EXPECT_EQ(got[4 * x + 3], m[x]);
    }
    BitmapHandle back;
    ASSERT_EQ(Z_GetBitmapAlpha(&bm.bm, &back, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    std::vector<uint8_t> again(back.BytesPerLine);
    Z_GetBitmapRow(&back, again.data(), 0, back.BytesPerLine);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.begin() + 3),
              (std::vector<uint8_t>{0, 128, 255}));
    Z_FreeBitmap(&back);
}

TEST(SetBitmapAlpha, SixteenBitsThresholdAndOneBitMasks) {
    Bitmap bm(3, 1, 16);
    bm.put(0, std::vector<uint8_t>(bm.bm.BytesPerLine, 0x55));
    Bitmap mask(3, 1, 8);
    std::vector<uint8_t> m = mask.row(0);
    // The threshold lies between 127 and 128. Only pixel 1 gets its top bit set, turning the high
    // byte 0x55 into 0x55 | 0x80 = 0xD5, and the low bytes stay as they were.
    m[0] = 127, m[1] = 128, m[2] = 0;
    mask.put(0, m);
    ASSERT_EQ(Z_SetBitmapAlpha(&bm.bm, &mask.bm), Z_SUCCESS);
    std::vector<uint8_t> got = bm.row(0);
    EXPECT_EQ(got[1], 0x55);
    EXPECT_EQ(got[3], 0xD5);
    EXPECT_EQ(got[5], 0x55);
    EXPECT_EQ(got[0], 0x55);

    BitmapHandle bits;
    ASSERT_EQ(Z_CreateBitmap(&bits, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 3, 1, 1, 0, nullptr, 0,
                             nullptr, 0),
              Z_SUCCESS);
    ASSERT_EQ(Z_CreateBitmapGrayPalette(&bits), Z_SUCCESS);
    std::vector<uint8_t> b(bits.BytesPerLine, 0);
    b[0] = 0xA0;  // pixels 1, 0, 1
    Z_PutBitmapRow(&bits, b.data(), 0, bits.BytesPerLine);
    // The second mask works on the result of the first. Pixel 1 goes from 0xD5 back to 0x55, which
    // shows that the alpha bit is replaced and not merely added to.
    ASSERT_EQ(Z_SetBitmapAlpha(&bm.bm, &bits), Z_SUCCESS);
    got = bm.row(0);
    EXPECT_EQ(got[1], 0xD5);
    EXPECT_EQ(got[3], 0x55);
    EXPECT_EQ(got[5], 0xD5);
    Z_FreeBitmap(&bits);
}

// The mask is laid on the top left corner without scaling. Pixels outside its 2 by 2 area keep
// their old alpha of 0x11.
TEST(SetBitmapAlpha, SmallerMaskTouchesOnlyTheOverlap) {
    Bitmap bm(4, 3, 32);
    for (int y = 0; y < 3; ++y) bm.put(y, std::vector<uint8_t>(bm.bm.BytesPerLine, 0x11));
    Bitmap mask(2, 2, 8);
    for (int y = 0; y < 2; ++y) mask.put(y, std::vector<uint8_t>(mask.bm.BytesPerLine, 0xEE));
    ASSERT_EQ(Z_SetBitmapAlpha(&bm.bm, &mask.bm), Z_SUCCESS);
    for (int y = 0; y < 3; ++y) {
        const std::vector<uint8_t> got = bm.row(y);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(got[4 * x + 3], (y < 2 && x < 2) ? 0xEE : 0x11) << x << "," << y;
            EXPECT_EQ(got[4 * x], 0x11);
        }
    }
}

TEST(SetBitmapAlpha, ColourMaskIsTurnedGrayAndWideMaskFillsEveryWord) {
    Bitmap bm(2, 1, 32);
    Bitmap colour(2, 1, 24);
    std::vector<uint8_t> c = colour.row(0);
    // (B, G, R) = (0, 0, 255) and (255, 255, 255): gray levels (2R + 5G + B + 4) >> 3.
    c[0] = 0, c[1] = 0, c[2] = 255, c[3] = 255, c[4] = 255, c[5] = 255;
    colour.put(0, c);
    ASSERT_EQ(Z_SetBitmapAlpha(&bm.bm, &colour.bm), Z_SUCCESS);
    // Pure red gives (510 + 4) >> 3 = 64 and white gives (510 + 1275 + 255 + 4) >> 3 = 255.
    const std::vector<uint8_t> got = bm.row(0);
    EXPECT_EQ(got[3], (2 * 255 + 4) >> 3);
    EXPECT_EQ(got[7], 255);
    // The mask itself is unchanged.
    EXPECT_EQ(colour.row(0), c);

    Bitmap wide(5, 1, 64);
    Bitmap mask16(5, 1, 16, Z_ORDER_GRAY);
    std::vector<uint8_t> m(mask16.bm.BytesPerLine);
    // Each sample is 0xF000 + x, with the pixel number in the low byte, so a conversion through 8
    // bits would lose x and fail the check of byte 6.
    for (int x = 0; x < 5; ++x) m[2 * x] = static_cast<uint8_t>(x), m[2 * x + 1] = 0xF0;
    mask16.put(0, m);
    ASSERT_EQ(Z_SetBitmapAlpha(&wide.bm, &mask16.bm), Z_SUCCESS);
    const std::vector<uint8_t> w = wide.row(0);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(w[8 * x + 6], x);
        EXPECT_EQ(w[8 * x + 7], 0xF0);
    }
}

}  // namespace
