// Extreme caller numbers: widths, heights, counts and coordinates near 2^31, negative ones and
// INT32_MIN must come back as statuses, never as a wrapped size, an out-of-bounds access or
// undefined behaviour (the sanitizers of the test build watch the latter two).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "orvakit.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct Geometry {
    int32_t width, height, bpp;
    Z_STATUS expected;
};

// Allocation refuses geometry whose row or picture does not fit the record's 32-bit fields, in
// every storage kind, before it touches memory.
TEST(Overflow, AllocationRefusesGeometryThatDoesNotFit) {
    const Geometry cases[] = {
        {kMax, 1, 64, Z_ERR_TOO_LARGE},       // width * bpp past 32 bits
        {0x7FFFFFF0, 1, 8, Z_ERR_TOO_LARGE},  // a row above 2^31 - 1 bytes
        {0x40000000, 8, 8, Z_ERR_TOO_LARGE},  // the picture past 2^32 bytes
        {65536, 65536, 32, Z_ERR_TOO_LARGE},  // 2^34 bytes
        {1, kMax, 64, Z_ERR_TOO_LARGE},       // 8-byte rows, 2^31 of them
        {-1, 1, 8, Z_ERR_OUT_OF_RANGE},      {1, -1, 8, Z_ERR_OUT_OF_RANGE},
        {kMin, 1, 8, Z_ERR_OUT_OF_RANGE},    {1, kMin, 24, Z_ERR_OUT_OF_RANGE},
    };
    for (const Geometry &g : cases) {
        for (uint32_t type : {Z_MEM_CONVENTIONAL, Z_MEM_TILED, Z_MEM_DISK, Z_MEM_COMPRESSED,
                              Z_MEM_SUPER_COMPRESSED}) {
            SCOPED_TRACE(testing::Message()
                         << g.width << " x " << g.height << " x " << g.bpp << ", type " << type);
            BitmapHandle bm;
            ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, g.width, g.height, g.bpp), Z_SUCCESS);
            EXPECT_EQ(Z_AllocateBitmap(&bm, type), g.expected);
            EXPECT_EQ(bm.Flags & Z_FLAG_ALLOCATED, 0u);
            EXPECT_EQ(bm.Data, nullptr);
            Z_FreeBitmap(&bm);
        }
    }
}

// A height change that would not fit is refused and leaves the bitmap as it was.
TEST(Overflow, HeightChangesRefuseWhatDoesNotFit) {
    for (uint32_t type : {Z_MEM_CONVENTIONAL, Z_MEM_DISK, Z_MEM_COMPRESSED}) {
        SCOPED_TRACE(type);
        BitmapHandle bm;
        const int32_t bpp = type == Z_MEM_COMPRESSED ? 1 : 24;
        ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, 40000, 3, bpp, 0, nullptr, 0,
                                 nullptr, 0),
                  Z_SUCCESS);
        if (bpp == 24) EXPECT_EQ(Z_ChangeBitmapHeight(&bm, kMax), Z_ERR_TOO_LARGE);
        EXPECT_EQ(Z_ChangeBitmapHeight(&bm, 0), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(Z_ChangeBitmapHeight(&bm, -1), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(Z_ChangeBitmapHeight(&bm, kMin), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(bm.Height, 3);
        Z_FreeBitmap(&bm);
    }
}

// Row and pixel requests outside the picture, or whose end does not fit 32 bits, are refused
// and write nothing.
TEST(Overflow, RowAndPixelRequestsOutsideThePicture) {
    for (uint32_t type : {Z_MEM_CONVENTIONAL, Z_MEM_DISK, Z_MEM_COMPRESSED}) {
        SCOPED_TRACE(type);
        const int32_t bpp = type == Z_MEM_COMPRESSED ? 1 : 8;
        BitmapHandle bm;
        ASSERT_EQ(
            Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, 64, 16, bpp, 0, nullptr, 0, nullptr, 0),
            Z_SUCCESS);
        std::vector<uint8_t> buffer(4096, 0x5A);
        struct Request {
            int32_t row, col;
            uint32_t count;
        };
        const Request requests[] = {
            {kMax, 0, 1},
            {kMin, 0, 1},
            {-1, 0, 1},
            {16, 0, 1},
            {0, kMax, 1},
            {0, kMin, 1},
            {0, -1, 1},
            {0, 64, 1},
            {0, 0, 0x80000000u},
            {0, 0, 0xFFFFFFFFu},
            {15, 0, bm.BytesPerLine + 1},
            {15, 63, 0xFFFFFFF0u},
        };
        for (const Request &r : requests) {
            SCOPED_TRACE(testing::Message() << r.row << ", " << r.col << ", " << r.count);
            EXPECT_EQ(Z_GetBitmapRowCol(&bm, buffer.data(), r.row, r.col, r.count),
                      Z_ERR_INVALID_PARAMETER);
            EXPECT_EQ(Z_PutBitmapRowCol(&bm, buffer.data(), r.row, r.col, r.count),
                      Z_ERR_INVALID_PARAMETER);
            if (r.col == 0) {
                EXPECT_EQ(Z_GetBitmapRow(&bm, buffer.data(), r.row, r.count),
                          Z_ERR_INVALID_PARAMETER);
            }
            if (r.count == 1) {
                EXPECT_EQ(Z_GetPixelColor(&bm, r.row, r.col), Z_COLOR_INVALID);
                EXPECT_LT(Z_PutPixelColor(&bm, r.row, r.col, 0), 0);
                EXPECT_LT(Z_GetPixelData(&bm, buffer.data(), r.row, r.col, 8), 0);
            }
        }
        for (uint8_t v : buffer) ASSERT_EQ(v, 0x5A);
        Z_FreeBitmap(&bm);
    }
}

// Rectangles that reach past the picture or whose far edge does not fit 32 bits.
TEST(Overflow, RectanglesPastTheEdges) {
    BitmapHandle src;
    ASSERT_EQ(Z_CreateBitmap(&src, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 50, 40, 24, 0, nullptr,
                             0, nullptr, 0),
              Z_SUCCESS);
    struct Rect {
        int32_t left, top, width, height;
    };
    const Rect rects[] = {
        {kMax, 0, 10, 10},      {0, kMax, 10, 10},  {10, 10, kMax, 10}, {10, 10, 10, kMax},
        {kMax - 5, 0, kMax, 1}, {-kMax, 0, 10, 10}, {0, -kMax, 10, 10}, {0, 0, -kMax, 10},
        {0, 0, 0, 10},          {0, 0, 10, 0},
    };
    for (const Rect &r : rects) {
        SCOPED_TRACE(testing::Message()
                     << r.left << ", " << r.top << ", " << r.width << ", " << r.height);
        BitmapHandle target{};
        const Z_STATUS s =
            Z_CopyBitmapRect(&target, &src, Z_BITMAPHANDLE_SIZE, r.left, r.top, r.width, r.height);
        if (s == Z_SUCCESS) {
            // Clipped to the picture: never larger than the source.
            EXPECT_LE(target.Width, 50);
            EXPECT_LE(target.Height, 40);
            EXPECT_GT(target.Width, 0);
        } else {
            EXPECT_LT(s, 0);
            EXPECT_EQ(target.Flags & Z_FLAG_ALLOCATED, 0u);
        }
        Z_FreeBitmap(&target);
    }
    Z_FreeBitmap(&src);
}

// Run-length buffers and buffer conversion: counts and depths out of range are statuses.
TEST(Overflow, RowCodecAndConversionArguments) {
    std::vector<uint8_t> buffer(64, 0);
    EXPECT_EQ(Z_CompressRow(buffer.data(), buffer.data() + 32, 0, 0x80000000u),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CompressRows(buffer.data(), buffer.data() + 32, -1, 1), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CompressRows(buffer.data(), buffer.data() + 32, 1, kMin), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_ExpandRows(buffer.data(), buffer.data() + 32, kMin, 1), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_MirrorCompressedBuffer(buffer.data(), buffer.data() + 32, -1),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_FlipCompressedBuffer(buffer.data(), buffer.data() + 32, kMin),
              Z_ERR_INVALID_PARAMETER);

    for (int32_t depth : {kMax, -1, 65, 100000}) {
        EXPECT_EQ(Z_ConvertBuffer(buffer.data(), 4, depth, 24, 1, 1, nullptr, nullptr),
                  Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(Z_ConvertBuffer(buffer.data(), 4, 24, depth, 1, 1, nullptr, nullptr),
                  Z_ERR_INVALID_PARAMETER);
    }
    EXPECT_EQ(Z_ConvertBuffer(buffer.data(), kMin, 24, 8, 1, 2, nullptr, nullptr), Z_SUCCESS);
    for (uint8_t v : buffer) ASSERT_EQ(v, 0);

    // A count times a size that does not fit the address space is refused, not wrapped.
    if (sizeof(void *) == 4) EXPECT_EQ(Z_Calloc(0x10000u, 0x10001u), nullptr);
}

}  // namespace
