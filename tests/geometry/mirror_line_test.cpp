// Z_MirrorLine and the buffer turns against per-pixel references on random lines and buffers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geometry/picture.h"

namespace geometry_test {
namespace {

constexpr int32_t kDepths[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64};
constexpr int32_t kWidths[] = {1, 2, 7, 8, 9, 31, 32, 33, 100, 130, 517, 1031};

uint32_t stride_of(int32_t width, int32_t bpp) {
    return ((uint32_t(width) * bpp + 31) >> 3) & ~3u;
}

TEST(MirrorLine, TenOneBitPixels) {
    // Pixels 1,0,0,0,0,0,0,0,1,1 and six pad bits set, to see them cleared.
    uint8_t line[4] = {0x80, 0xFF, 0xAA, 0xAA};
    ASSERT_EQ(Z_MirrorLine(line, 10, 1), Z_SUCCESS);
    EXPECT_EQ(line[0], 0xC0);  // 1,1,0,0,0,0,0,0
    EXPECT_EQ(line[1], 0x40);  // 0,1 then six zero bits
    EXPECT_EQ(line[2], 0xAA) << "bytes behind the pixels are not touched";
}

TEST(MirrorLine, RejectsAndIgnores) {
    EXPECT_EQ(Z_MirrorLine(nullptr, 4, 8), Z_ERR_INVALID_PARAMETER);
    uint8_t line[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> before(line, line + 8);
    EXPECT_EQ(Z_MirrorLine(line, 4, 9), Z_SUCCESS);
    EXPECT_EQ(Z_MirrorLine(line, 0, 8), Z_SUCCESS);
    EXPECT_EQ(Z_MirrorLine(line, -3, 8), Z_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(line, line + 8), before);
}

// Every depth and width: the pixels come out reversed; a second mirror restores the line. Depths
// that are not 1, 2 or 4 leave the pad bits after the last pixel alone.
TEST(MirrorLine, EveryDepthAgainstReference) {
    std::mt19937 rng(5);
    for (int32_t bpp : kDepths) {
        for (int32_t w : kWidths) {
            SCOPED_TRACE(::testing::Message() << bpp << " bpp, width " << w);
            const uint32_t stride = stride_of(w, bpp);
            std::vector<uint8_t> line(stride);
            for (uint8_t &b : line) b = static_cast<uint8_t>(rng());
            const std::vector<uint8_t> before = line;
            ASSERT_EQ(Z_MirrorLine(line.data(), w, bpp), Z_SUCCESS);
            for (int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(read_pixel(line.data(), x, bpp),
                          read_pixel(before.data(), w - 1 - x, bpp))
                    << "pixel " << x;
            }
            const uint64_t used = uint64_t(w) * bpp;
            if (bpp == 1 || bpp == 2 || bpp == 4) {
                if (used % 8) EXPECT_EQ(line[used / 8] & (0xFF >> (used % 8)), 0) << "pad bits";
            } else if (bpp < 8 && used % 8) {
                EXPECT_EQ(line[used / 8] & (0xFF >> (used % 8)),
                          before[used / 8] & (0xFF >> (used % 8)))
                    << "pad bits";
            }
            for (size_t i = (used + 7) / 8; i < stride; ++i) EXPECT_EQ(line[i], before[i]);
            ASSERT_EQ(Z_MirrorLine(line.data(), w, bpp), Z_SUCCESS);
            for (int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(read_pixel(line.data(), x, bpp), read_pixel(before.data(), x, bpp));
            }
        }
    }
}

TEST(RotateBuffer, ThreeByTwoExample) {
    const uint8_t src[8] = {'a', 'b', 'c', 0, 'd', 'e', 'f', 0};
    uint8_t dst[12] = {};
    ASSERT_EQ(Z_RotateBuffer90(src, dst, 1, 3, 2, 8), Z_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(dst), 2), "da");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(dst) + 4, 2), "eb");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(dst) + 8, 2), "fc");
    ASSERT_EQ(Z_RotateBuffer90(src, dst, 0, 3, 2, 8), Z_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(dst), 2), "cf");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(dst) + 4, 2), "be");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(dst) + 8, 2), "ad");
}

TEST(RotateBuffer, RejectsBadArguments) {
    uint8_t buf[64] = {};
    EXPECT_EQ(Z_RotateBuffer90(nullptr, buf, 1, 2, 2, 8), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_RotateBuffer90(buf, nullptr, 1, 2, 2, 8), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_RotateBuffer90(buf, buf + 32, 1, 2, 2, 9), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_RotateBuffer90(buf, buf + 32, 1, -1, 2, 8), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_RotateBuffer180(nullptr, buf, 2, 2, 8), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_RotateBuffer180(buf, nullptr, 2, 2, 8), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_RotateBuffer180(buf, buf + 32, 2, 0, 8), Z_SUCCESS);
    EXPECT_EQ(Z_RotateBuffer90(buf, buf + 32, 1, 0, 5, 8), Z_SUCCESS);
}

// Random buffers of every depth and a few sizes off byte and tile edges, both directions, against
// the per-pixel reference; the half turn as well, out of place and in place.
TEST(RotateBuffer, EveryDepthAgainstReference) {
    struct Size {
        int32_t w, h;
    };
    for (int32_t bpp : kDepths) {
        for (Size s : {Size{1, 1}, Size{10, 1}, Size{9, 7}, Size{33, 70}, Size{130, 65}}) {
            SCOPED_TRACE(::testing::Message() << bpp << " bpp " << s.w << "x" << s.h);
            const Grid g = random_grid(s.w, s.h, bpp, 31u * bpp + s.w);
            const std::vector<uint8_t> src = pack_grid(g, bpp);
            for (bool cw : {true, false}) {
                std::vector<uint8_t> dst(size_t(stride_of(s.h, bpp)) * s.w, 0);
                ASSERT_EQ(Z_RotateBuffer90(src.data(), dst.data(), cw, s.w, s.h, bpp), Z_SUCCESS);
                EXPECT_TRUE(unpack_grid(dst.data(), s.h, s.w, bpp) == turned(g, cw))
                    << (cw ? "clockwise" : "counterclockwise");
            }
            std::vector<uint8_t> half(src.size(), 0);
            ASSERT_EQ(Z_RotateBuffer180(src.data(), half.data(), s.w, s.h, bpp), Z_SUCCESS);
            const Grid expected = flipped(reversed(g));
            EXPECT_TRUE(unpack_grid(half.data(), s.w, s.h, bpp) == expected) << "half turn";
            std::vector<uint8_t> in_place = src;
            ASSERT_EQ(Z_RotateBuffer180(in_place.data(), in_place.data(), s.w, s.h, bpp),
                      Z_SUCCESS);
            EXPECT_TRUE(unpack_grid(in_place.data(), s.w, s.h, bpp) == expected) << "in place";
        }
    }
}

TEST(RotateBuffer, HalfTurnOfOneRowIsItsMirror) {
    uint8_t row[4] = {0x80, 0xC0, 0, 0};
    uint8_t turned_row[4] = {};
    ASSERT_EQ(Z_RotateBuffer180(row, turned_row, 10, 1, 1), Z_SUCCESS);
    ASSERT_EQ(Z_MirrorLine(row, 10, 1), Z_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(turned_row, turned_row + 4), std::vector<uint8_t>(row, row + 4));
}

}  // namespace
}  // namespace geometry_test
