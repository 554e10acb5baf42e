// Gray window computation and the gray-level fields of a record.
#include <gtest/gtest.h>

#include <climits>

#include "color/gray_params.h"
#include "palette_test_support.h"

namespace {

// One call and its wanted outputs. lowbit and highbit bound the window inclusively, and a negative
// value selects the end of the sample: bit 0 for low, bits - 1 for high.
struct WindowCase {
    int32_t bits, maxbits, lowbit, highbit;
    int32_t count;
    uint32_t mask;
    int32_t shift;
};

// The window's width is high - low + 1, count is that width capped at maxbits, and shift drops the
// low bits that no longer fit. For 0..11 with maxbits 8 the width is 12, so count is 8, mask is
// 255 and shift is 0 + 12 - 8 = 4.
TEST(GetGrayParams, Windows) {
    const WindowCase cases[] = {
        {16, 8, 0, 11, 8, 255, 4},
        {16, 8, -1, -1, 8, 255, 8},
        {12, 16, 0, 11, 12, 4095, 0},
        {16, 16, 4, 9, 6, 63, 4},
        {16, 16, -1, -1, 16, 65535, 0},
        {12, 8, -1, -1, 8, 255, 4},
        {16, 8, 2, 5, 4, 15, 2},
        {16, 8, 6, 5, 0, 0, 6},  // empty window
        {16, 16, -7, 3, 4, 15, 0},
        {16, 31, -1, 30, 31, 0x7FFFFFFF, 0},
        {16, 32, -1, 31, 32, 0xFFFFFFFF, 0},  // saturates instead of shifting by 32
        // Regression cases: windows whose arithmetic overflowed 32 bits; count and shift are
        // clamped to the 32-bit range.
        {16, 16, 0, INT32_MAX, 16, 65535, INT32_MAX - 15},
        {16, INT32_MAX, 0, INT32_MAX, INT32_MAX, 0xFFFFFFFF, 1},
        {16, 16, INT32_MAX, 0, INT32_MIN + 2, 0, INT32_MAX},
        {INT32_MIN, 16, -1, -1, INT32_MIN, 0, 0},
        {16, INT32_MIN, 0, 11, INT32_MIN, 0, INT32_MAX},
    };
    for (const auto &c : cases) {
        // No case expects these start values, so an output that the call leaves unwritten fails
        // its check.
        int32_t count = -99, shift = -99;
        uint32_t mask = 0xDEAD;
        Z_GetGrayParams(c.bits, c.maxbits, c.lowbit, c.highbit, &count, &mask, &shift);
        EXPECT_EQ(count, c.count) << c.bits << "/" << c.maxbits << " " << c.lowbit << ".."
                                  << c.highbit;
        EXPECT_EQ(mask, c.mask) << c.bits << "/" << c.maxbits << " " << c.lowbit << ".."
                                << c.highbit;
        EXPECT_EQ(shift, c.shift) << c.bits << "/" << c.maxbits << " " << c.lowbit << ".."
                                  << c.highbit;
        // count is optional
        mask = 0xDEAD;
        Z_GetGrayParams(c.bits, c.maxbits, c.lowbit, c.highbit, nullptr, &mask, &shift);
        EXPECT_EQ(mask, c.mask);
    }
}

// mask and shift are both required. If either is null, the outputs that were supplied must keep
// their start values too, so the pointers have to be checked before the first write.
TEST(GetGrayParams, WritesNothingWithoutMaskOrShift) {
    int32_t count = -99, shift = -99;
    uint32_t mask = 0xDEAD;
    Z_GetGrayParams(16, 8, 0, 11, &count, nullptr, &shift);
    Z_GetGrayParams(16, 8, 0, 11, &count, &mask, nullptr);
    EXPECT_EQ(count, -99);
    EXPECT_EQ(shift, -99);
    EXPECT_EQ(mask, 0xDEADu);
}

// A reset opens the window to the full depth, 0..bpp - 1, and MaxVal to the largest sample, for
// example 4095 at 12 bits. Z_FLAG_USE_LUT survives although the table is gone, so the flag alone
// does not prove that a table exists.
TEST(GrayParams, InitResetsWindowAndDropsTableKeepingFlag) {
    for (int32_t bpp : {8, 12, 16}) {
        BitmapHandle bm = color_test::palette_record(bpp, 0);
        bm.LowBit = 3;
        bm.HighBit = 5;
        bm.DataLowBit = 1;
        bm.DataHighBit = 2;
        bm.MinVal = 7;
        bm.MaxVal = 9;
        bm.Flags |= Z_FLAG_USE_LUT;
        // Sixteen bytes hold the four entries that LutLength announces.
        bm.Lut = static_cast<PaletteEntry *>(Z_OsAlloc(16));
        bm.LutLength = 4;
        Z_InitGrayParams(&bm);
        EXPECT_EQ(bm.LowBit, 0);
        EXPECT_EQ(bm.HighBit, bpp - 1);
        EXPECT_EQ(bm.DataLowBit, 0);
        EXPECT_EQ(bm.DataHighBit, bpp - 1);
        EXPECT_EQ(bm.MinVal, 0);
        EXPECT_EQ(bm.MaxVal, (1 << bpp) - 1);
        EXPECT_EQ(bm.Lut, nullptr);
        EXPECT_EQ(bm.LutLength, 0u);
        EXPECT_TRUE(bm.Flags & Z_FLAG_USE_LUT);
    }
    Z_InitGrayParams(nullptr);
}

TEST(GrayParams, CopyTakesFieldsFlagBitAndOwnTable) {
    BitmapHandle src = color_test::palette_record(16, 0);
    src.LowBit = 2;
    src.HighBit = 13;
    src.DataLowBit = 1;
    src.DataHighBit = 14;
    src.MinVal = -5;
    src.MaxVal = 40000;
    src.Flags |= Z_FLAG_USE_LUT;
    const auto ramp = color_test::gray_ramp(16);
    src.Lut = Z_CreateNewPalette(ramp.data(), 16);
    src.LutLength = 16;

    BitmapHandle dst = color_test::palette_record(16, 0);
    // This bit is set only in the destination and must survive, which shows that the copy merges
    // one flag instead of assigning the whole word.
    dst.Flags |= Z_FLAG_TILED;
    ASSERT_EQ(Z_CopyGrayParams(&dst, &src), Z_SUCCESS);
    EXPECT_EQ(dst.LowBit, 2);
    EXPECT_EQ(dst.HighBit, 13);
    EXPECT_EQ(dst.DataLowBit, 1);
    EXPECT_EQ(dst.DataHighBit, 14);
    EXPECT_EQ(dst.MinVal, -5);
    EXPECT_EQ(dst.MaxVal, 40000);
    EXPECT_EQ(dst.Flags, Z_FLAG_ALLOCATED | Z_FLAG_TILED | Z_FLAG_USE_LUT) << "only bit 0x800";
    ASSERT_NE(dst.Lut, nullptr);
    // Different addresses with equal contents mean a deep copy, so each record has a table of its
    // own to release. The 64 bytes compared are 16 entries of 4 bytes.
    EXPECT_NE(dst.Lut, src.Lut);
    EXPECT_EQ(dst.LutLength, 16u);
    EXPECT_EQ(std::memcmp(dst.Lut, src.Lut, 64), 0);

    // The flag is cleared too when src lacks it; a length without a table gives no table.
    src.Flags &= ~Z_FLAG_USE_LUT;
    // LutLength stays 16 in src while its pointer becomes null, which sets up the length without a
    // table. The copy then has to write 0 as the destination's length instead of taking over the
    // 16.
    Z_OsFree(src.Lut);
    src.Lut = nullptr;
    Z_OsFree(dst.Lut);
    ASSERT_EQ(Z_CopyGrayParams(&dst, &src), Z_SUCCESS);
    EXPECT_FALSE(dst.Flags & Z_FLAG_USE_LUT);
    EXPECT_EQ(dst.Lut, nullptr);
    EXPECT_EQ(dst.LutLength, 0u);

    // Onto itself: the table stays (it is neither dropped nor leaked).
    src.Lut = Z_CreateNewPalette(ramp.data(), 16);
    src.LutLength = 16;
    // Source and destination are the same record here, so dropping the destination's table before
    // copying would destroy the source. The unchanged address shows that the block was not
    // replaced.
    PaletteEntry *own = src.Lut;
    ASSERT_EQ(Z_CopyGrayParams(&src, &src), Z_SUCCESS);
    EXPECT_EQ(src.Lut, own);
    EXPECT_EQ(src.LutLength, 16u);
    Z_OsFree(src.Lut);

    EXPECT_EQ(Z_CopyGrayParams(nullptr, &src), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CopyGrayParams(&dst, nullptr), Z_ERR_INVALID_PARAMETER);
}

TEST(GrayParams, FreeReleasesTableAndLevelMapKeepingLength) {
    BitmapHandle bm = color_test::palette_record(16, 0);
    bm.Lut = static_cast<PaletteEntry *>(Z_OsAlloc(64));
    bm.LutLength = 16;
    bm.LevelMap = static_cast<uint8_t *>(Z_OsAlloc(256));
    Z_FreeGrayParams(&bm);
    EXPECT_EQ(bm.Lut, nullptr);
    EXPECT_EQ(bm.LevelMap, nullptr);
    // The length still says 16 after the release, so code reading a table must test the pointer
    // and not LutLength.
    EXPECT_EQ(bm.LutLength, 16u);
    Z_FreeGrayParams(&bm);  // twice is harmless
    Z_FreeGrayParams(nullptr);
}

}  // namespace
