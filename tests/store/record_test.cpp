// Record set-up and upkeep.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvakit.h"

namespace {

// One parameter set: the geometry passed in, then the values Z_InitBitmap must derive from it.
struct InitCase {
    int32_t width, height, bpp;
    uint32_t bytes_per_line, size, colors, order;
    int32_t data_high_bit;
};

class InitBitmapTest : public ::testing::TestWithParam<InitCase> {};

// The record starts out filled with 0xAB, so a field that Z_InitBitmap skipped would not match its
// expected 0, null or default.
TEST_P(InitBitmapTest, FillsGeometryAndDefaults) {
    const InitCase c = GetParam();
    BitmapHandle bm;
    std::memset(&bm, 0xAB, sizeof bm);
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, c.width, c.height, c.bpp), Z_SUCCESS);
    EXPECT_EQ(bm.StructSize, Z_BITMAPHANDLE_SIZE);
    EXPECT_EQ(bm.BytesPerLine, c.bytes_per_line);
    EXPECT_EQ(bm.Size, c.size);
    EXPECT_EQ(bm.Colors, c.colors);
    EXPECT_EQ(bm.Order, c.order);
    EXPECT_EQ(bm.DataHighBit, c.data_high_bit);
    EXPECT_EQ(bm.HighBit, c.data_high_bit);
    EXPECT_EQ(bm.LowBit, 0);
    EXPECT_EQ(bm.ViewPerspective, 4u);
    EXPECT_EQ(bm.Percent, 100);
    EXPECT_EQ(bm.Flags, 0u);
    EXPECT_EQ(bm.Palette, nullptr);
    EXPECT_EQ(bm.Data, nullptr);
    EXPECT_EQ(bm.DitheringMethod, Z_GetDefaultDithering());
}

// Lines are padded to 4 bytes: 33 pixels at 1 bit need 5 bytes and take 8, and 3 pixels at 48 bits
// need 18 and take 20. Colors is 2 to the power of the depth up to 8 bits and 0 above. The high
// bit counts within one sample, hence 7 for 24 bits but 15 for 48.
INSTANTIATE_TEST_SUITE_P(
    Depths, InitBitmapTest,
    ::testing::Values(InitCase{10, 3, 1, 4, 12, 2, 0, 0}, InitCase{33, 2, 1, 8, 16, 2, 0, 0},
                      InitCase{7, 1, 3, 4, 4, 8, 0, 2}, InitCase{5, 5, 8, 8, 40, 256, 0, 7},
                      InitCase{3, 2, 12, 8, 16, 0, 2, 11}, InitCase{3, 2, 16, 8, 16, 0, 1, 15},
                      InitCase{3, 2, 24, 12, 24, 0, 1, 7}, InitCase{3, 2, 32, 12, 24, 0, 1, 7},
                      InitCase{3, 2, 48, 20, 40, 0, 1, 15},
                      InitCase{3, 2, 64, 24, 48, 0, 1, 15}));

// The two refusals leave different records. A wrong structure size is found before anything is
// written, while a wrong depth is found after the record has been zeroed and StructSize set.
TEST(InitBitmap, RefusesBadArguments) {
    EXPECT_EQ(Z_InitBitmap(nullptr, Z_BITMAPHANDLE_SIZE, 1, 1, 1), Z_ERR_INVALID_PARAMETER);

    BitmapHandle bm;
    std::memset(&bm, 0x5A, sizeof bm);
    EXPECT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE - 4, 1, 1, 1), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(bm.Width, 0x5A5A5A5A);  // nothing written

    for (int bpp : {0, 9, 10, 11, 13, 17, 25, 128, -1}) {
        std::memset(&bm, 0x5A, sizeof bm);
        EXPECT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 4, 4, bpp), Z_ERR_INVALID_BPP) << bpp;
        EXPECT_EQ(bm.StructSize, Z_BITMAPHANDLE_SIZE);
        EXPECT_EQ(bm.Width, 0) << "record zero-filled";
        EXPECT_EQ(bm.Percent, 0);
    }
}

// Depth 0 is accepted when width and height are 0 too, although 4 x 4 at depth 0 is refused. Such
// a record gets no defaults: even Percent and the resolutions stay 0.
TEST(InitBitmap, EmptyRecordStaysZero) {
    BitmapHandle bm;
    std::memset(&bm, 0x5A, sizeof bm);
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 0, 0, 0), Z_SUCCESS);
    BitmapHandle zero{};
    zero.StructSize = Z_BITMAPHANDLE_SIZE;
    EXPECT_EQ(std::memcmp(&bm, &zero, sizeof bm), 0);
}

// The setters return the previous value, which is put back at the end so that later tests on this
// thread keep their defaults. Both -5 and 0 count as unset and give 150.
TEST(InitBitmap, ResolutionFromThreadDefaultsOr150) {
    const int32_t old_x = Z_SetDefaultXResolution(300);
    const int32_t old_y = Z_SetDefaultYResolution(-5);
    BitmapHandle bm;
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 1, 1, 1), Z_SUCCESS);
    EXPECT_EQ(bm.XResolution, 300);
    EXPECT_EQ(bm.YResolution, 150);
    Z_SetDefaultXResolution(0);
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 1, 1, 1), Z_SUCCESS);
    EXPECT_EQ(bm.XResolution, 150);
    Z_SetDefaultXResolution(old_x);
    Z_SetDefaultYResolution(old_y);
}

// A null destination succeeds without copying. Otherwise both the size argument and the source's
// own StructSize must be right, as the last check shows with 160.
TEST(CopyBitmapHandle, ShallowCopyAndChecks) {
    BitmapHandle src, dst;
    ASSERT_EQ(Z_InitBitmap(&src, Z_BITMAPHANDLE_SIZE, 9, 9, 8), Z_SUCCESS);
    EXPECT_EQ(Z_CopyBitmapHandle(nullptr, &src, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    EXPECT_EQ(Z_CopyBitmapHandle(&dst, &src, Z_BITMAPHANDLE_SIZE - 4), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(Z_CopyBitmapHandle(&dst, nullptr, Z_BITMAPHANDLE_SIZE), Z_ERR_INVALID_PARAMETER);
    ASSERT_EQ(Z_CopyBitmapHandle(&dst, &src, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    EXPECT_EQ(std::memcmp(&dst, &src, sizeof src), 0);
    src.StructSize = 160;
    EXPECT_EQ(Z_CopyBitmapHandle(&dst, &src, Z_BITMAPHANDLE_SIZE), Z_ERR_BAD_STRUCT_SIZE);
}

// Only a bitmap allocated with Z_MEM_USER accepts a buffer; one without storage, or with
// conventional storage, refuses it.
TEST(SetBitmapDataPointer, AttachesOnlyCallerStorage) {
    BitmapHandle bm;
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 16, 4, 8), Z_SUCCESS);
    std::vector<uint8_t> buffer(bm.Size);
    EXPECT_EQ(Z_SetBitmapDataPointer(&bm, buffer.data(), bm.Size), Z_ERR_INVALID_PARAMETER)
        << "not allocated";

    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    EXPECT_EQ(Z_SetBitmapDataPointer(&bm, buffer.data(), bm.Size), Z_ERR_INVALID_PARAMETER);
    Z_FreeBitmap(&bm);

    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_USER), Z_SUCCESS);
    EXPECT_EQ(bm.Flags & Z_FLAG_STORAGE_MASK, 0x403u);
    // The buffer must hold the whole picture, 16 * 4 = 64 bytes, so 63 is refused.
    EXPECT_EQ(Z_SetBitmapDataPointer(&bm, buffer.data(), bm.Size - 1), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_SetBitmapDataPointer(&bm, buffer.data(), bm.Size), Z_SUCCESS);
    EXPECT_EQ(bm.Data, buffer.data());
    // Null with length 0 detaches the buffer and is no error.
    EXPECT_EQ(Z_SetBitmapDataPointer(&bm, nullptr, 0), Z_SUCCESS);
    EXPECT_EQ(bm.Data, nullptr);
    bm.StructSize = 100;
    EXPECT_EQ(Z_SetBitmapDataPointer(&bm, buffer.data(), bm.Size), Z_ERR_BAD_STRUCT_SIZE);
    // The right size is restored before the record goes to Z_FreeBitmap.
    bm.StructSize = Z_BITMAPHANDLE_SIZE;
    Z_FreeBitmap(&bm);
}

// 10 pixels at 24 bits take 30 bytes, padded to 32, so ten rows give 320. The same record is
// refused until it has been allocated.
TEST(UpdateBitmapSize, RecomputesLinearSize) {
    BitmapHandle bm;
    EXPECT_EQ(Z_UpdateBitmapSize(nullptr), Z_ERR_NO_BITMAP);
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 10, 10, 24), Z_SUCCESS);
    EXPECT_EQ(Z_UpdateBitmapSize(&bm), Z_ERR_NO_BITMAP);
    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    bm.Size = 7;
    EXPECT_EQ(Z_UpdateBitmapSize(&bm), Z_SUCCESS);
    EXPECT_EQ(bm.Size, 320u);
    Z_FreeBitmap(&bm);
}

TEST(UpdateBitmapSize, RunAndStripKindsNeedTheirDescriptor) {
    // Records flagged as compressed or codec storage without a descriptor, and linear kinds whose
    // Size was lost: only the linear ones are recomputed.
    struct Case {
        uint32_t flags;
        Z_STATUS status;
        uint32_t size;
    };
    const Case cases[] = {
        {Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_COMPRESSED, Z_ERR_NO_BITMAP, 7},
        {Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_SUPER_COMPRESSED, Z_ERR_NO_BITMAP, 7},
        {Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_TILED, Z_SUCCESS, 80},
        {Z_FLAG_ALLOCATED | Z_FLAG_DISK, Z_SUCCESS, 80},
        {Z_FLAG_MEMORY, Z_ERR_NO_BITMAP, 7},
    };
    // The flags are set by hand with no storage behind them, so nothing is freed. Where
    // recomputing is allowed, 5 pixels at 24 bits pad from 15 to 16 bytes and five rows give 80; a
    // refusal leaves Size at 7.
    for (const Case &c : cases) {
        BitmapHandle bm;
        ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 5, 5, 24), Z_SUCCESS);
        bm.Flags = c.flags;
        bm.Size = 7;
        bm.StructSize = 3;  // not tested
        EXPECT_EQ(Z_UpdateBitmapSize(&bm), c.status) << std::hex << c.flags;
        EXPECT_EQ(bm.Size, c.size) << std::hex << c.flags;
    }
}

// The result covers the step in between as well. In the third case neither 10 pixels at 24 bits
// (32 bytes) nor 100 pixels at 1 bit (16) explains 300, but the new width at the old depth does.
// With depth 0 the width itself comes back.
TEST(CalcConvertSize, LargestStage) {
    EXPECT_EQ(Z_CalcConvertSize(100, 1, 50, 24), 152u);
    EXPECT_EQ(Z_CalcConvertSize(100, 0, 10, 0), 100u);
    EXPECT_EQ(Z_CalcConvertSize(10, 24, 100, 1), 300u);
    EXPECT_EQ(Z_CalcConvertSize(0, 8, 0, 8), 0u);
}

}  // namespace
