// Fill and clear, with and without region masks.
#include <gtest/gtest.h>

#include <vector>

#include "orvakit.h"
#include "support/region_module.h"

namespace {

BitmapHandle make(int32_t w, int32_t h, int32_t bpp, uint32_t type = Z_MEM_CONVENTIONAL) {
    BitmapHandle bm;
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, w, h, bpp, Z_ORDER_BGR, nullptr, 0,
                             nullptr, 0),
              Z_SUCCESS);
    return bm;
}

std::vector<uint8_t> row_of(BitmapHandle &bm, int32_t y) {
    std::vector<uint8_t> row(bm.BytesPerLine);
    EXPECT_EQ(Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
              static_cast<int32_t>(bm.BytesPerLine));
    return row;
}

TEST(FillBitmap, WholeBitmapWithoutRegionModule) {
    for (uint32_t type : {Z_MEM_CONVENTIONAL, Z_MEM_DISK}) {
        BitmapHandle bm = make(13, 5, 8, type);
        ASSERT_EQ(Z_FillBitmap(&bm, Z_COLOR_INDEX | 3), Z_SUCCESS);
        for (int y = 0; y < 5; ++y) {
            const auto row = row_of(bm, y);
            for (int x = 0; x < 13; ++x) ASSERT_EQ(row[x], 3) << x << "," << y;
        }
        Z_FreeBitmap(&bm);
    }
}

TEST(ClearBitmap, ZeroesAlphaAndAcceptsSignedData) {
    BitmapHandle bm = make(4, 3, 32);
    ASSERT_EQ(Z_FillBitmap(&bm, 0x00FFFFFF), Z_SUCCESS);
    std::vector<uint8_t> opaque(16, 0xFF);
    for (int y = 0; y < 3; ++y) ASSERT_EQ(Z_PutBitmapRow(&bm, opaque.data(), y, 16), 16);
    bm.Flags |= Z_FLAG_SIGNED;
    EXPECT_EQ(Z_FillBitmap(&bm, 0x00123456), Z_ERR_SIGNED_DATA);
    EXPECT_EQ(row_of(bm, 0), opaque) << "refused fill changes nothing";
    ASSERT_EQ(Z_ClearBitmap(&bm), Z_SUCCESS);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(row_of(bm, y), std::vector<uint8_t>(16, 0));
    Z_FreeBitmap(&bm);

    EXPECT_EQ(Z_FillBitmap(nullptr, 0), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_ClearBitmap(&bm), Z_ERR_INVALID_PARAMETER) << "not allocated";
}

TEST(FillBitmap, WritesOnlyTheRegionSpans) {
    test_support::ScopedRegionModule regions;
    BitmapHandle bm = make(40, 10, 1);
    test_support::SetRectRegion(&bm, {{3, 2, 13, 6}, {20, 4, 35, 8}});
    ASSERT_EQ(Z_FillBitmap(&bm, Z_COLOR_INDEX | 1), Z_SUCCESS);
    for (int y = 0; y < 10; ++y) {
        const auto row = row_of(bm, y);
        for (int x = 0; x < 40; ++x) {
            const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(set, test_support::InRegion(&bm, y, x)) << x << "," << y;
        }
    }
    Z_FreeBitmap(&bm);
    EXPECT_EQ(test_support::LiveRegionObjects(), 0);
}

std::vector<int32_t> g_seen;
Z_STATUS note(int32_t percent, void *) {
    g_seen.push_back(percent);
    return Z_SUCCESS;
}
Z_STATUS stop_at_10(int32_t percent, void *) {
    g_seen.push_back(percent);
    return percent >= 10 ? 42 : Z_SUCCESS;
}

TEST(FillBitmap, ProgressByStorageKind) {
    BitmapHandle mem = make(8, 50, 8);
    Z_SetStatusCallBack(note, nullptr, nullptr, nullptr);
    g_seen.clear();
    ASSERT_EQ(Z_FillBitmap(&mem, Z_COLOR_INDEX | 1), Z_SUCCESS);
    EXPECT_EQ(g_seen, (std::vector<int32_t>{0, 100}));

    BitmapHandle disk = make(8, 50, 8, Z_MEM_DISK);
    g_seen.clear();
    ASSERT_EQ(Z_ClearBitmap(&disk), Z_SUCCESS);
    std::vector<int32_t> expected;
    for (int p = 0; p <= 100; p += 2) expected.push_back(p);
    EXPECT_EQ(g_seen, expected);

    Z_SetStatusCallBack(stop_at_10, nullptr, nullptr, nullptr);
    g_seen.clear();
    EXPECT_EQ(Z_FillBitmap(&disk, Z_COLOR_INDEX | 9), 42);
    Z_SetStatusCallBack(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(row_of(disk, 4)[0], 9) << "rows before the stop stay written";
    EXPECT_EQ(row_of(disk, 5)[0], 0);
    Z_FreeBitmap(&mem);
    Z_FreeBitmap(&disk);
}

}  // namespace
