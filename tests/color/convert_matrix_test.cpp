// Every source layout into every destination layout, with black and white pixels (exact in all of
// them): packing, direction of in-place work, pad bits, alpha rules and order acceptance.
#include <gtest/gtest.h>

#include <random>

#include "color/convert.h"
#include "convert_test_support.h"

using convert_test::Layout;

namespace {

const Layout kLayouts[] = {
    {1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 0},  {8, 0},
    {0, 0},  {12, 2}, {16, 2}, {16, 0}, {16, 1}, {24, 0}, {24, 1}, {24, 5},
    {32, 0}, {32, 1}, {48, 0}, {48, 1}, {48, 5}, {64, 0}, {64, 1},
};

enum class Side { Source, Destination };

// The pixel value of black or white in a layout. Alpha: full in 32/64-bit sources, bit 15 clear in
// 1-5-5-5 sources; in destinations as the conversion rules give it for `src`.
uint64_t encode(const Layout &l, bool white, Side side, const Layout &src) {
    const int32_t b = l.bits;
    if (b >= 1 && b <= 8) return white ? (1u << b) - 1 : 0;
    if (b == 0) return white ? 0xFF : 0;
    if (b == 12) return white ? 0xFFF : 0;
    // The inverse order-5 matrix maps 16-bit white to blue 65527 (its first row sums to 8191);
    // 8-bit channels and 12-bit gray lose that step to narrowing.
    const bool from_wide5 =
        side == Side::Destination && src.bits == 48 && src.order == 5 && l.order != 5;
    if (b == 16 && l.order == 2) return white ? (from_wide5 ? 0xFFFE : 0xFFFF) : 0;
    const bool src_alpha_full = src.bits == 32 || src.bits == 64;
    const bool src_is_555 = src.bits == 16 && src.order != 2;
    if (b == 16) {
        const uint64_t bit15 = side == Side::Destination && src.bits == 32 ? 0x8000 : 0;
        return (white ? 0x7FFF : 0) | bit15;
    }
    const uint64_t c8 = white ? 0xFF : 0, c16 = white ? 0xFFFF : 0;
    if (b == 24) return c8 | c8 << 8 | c8 << 16;
    const uint64_t blue16 = white && from_wide5 ? 0xFFF7 : c16;
    const uint64_t c16_lo = l.order == 0 ? c16 : blue16, c16_hi = l.order == 0 ? blue16 : c16;
    if (b == 48) return c16_lo | c16 << 16 | c16_hi << 32;
    const bool alpha = side == Side::Source || !src_is_555 || src_alpha_full;
    if (b == 32) return c8 | c8 << 8 | c8 << 16 | uint64_t(alpha ? 0xFF : 0) << 24;
    return c16_lo | c16 << 16 | c16_hi << 32 | uint64_t(alpha ? 0xFFFF : 0) << 48;
}

bool refused(const Layout &src, const Layout &dst) {
    return dst.order == 5 && src.bits != 24 && src.bits != 48;
}

void check_pair(const Layout &src, const Layout &dst, const std::vector<bool> &pattern,
                bool use_fast_paths) {
    const auto width = static_cast<int32_t>(pattern.size());
    std::vector<uint8_t> row = convert_test::make_row(width, src.bits, dst.bits);
    for (int32_t i = 0; i < width; ++i) {
        convert_test::put_pixel(row, src.bits, i, encode(src, pattern[i], Side::Source, src));
    }
    std::vector<uint8_t> expected = row;
    for (int32_t i = 0; i < width; ++i) {
        convert_test::put_pixel(expected, dst.bits, i,
                                encode(dst, pattern[i], Side::Destination, src));
    }
    const z::color::ConvertArgs args{
        row.data(),           width, src.bits, dst.bits, src.order, dst.order, nullptr, nullptr,
        Z_CONVERT_ALPHA_FILL, -1,    -1};
    const std::vector<uint8_t> before = row;
    const Z_STATUS status = z::color::convert_buffer(args, use_fast_paths);
    const std::string what = convert_test::name(src) + " -> " + convert_test::name(dst) +
                             " width " + std::to_string(width) +
                             (use_fast_paths ? "" : " (general path)");
    if (refused(src, dst)) {
        EXPECT_EQ(status, Z_ERR_INVALID_PARAMETER) << what;
        EXPECT_EQ(row, before) << what << ": refused call changed the buffer";
        return;
    }
    ASSERT_EQ(status, Z_SUCCESS) << what;
    EXPECT_EQ(row, expected) << what << "\n got      " << convert_test::hex(row) << "\n expected "
                             << convert_test::hex(expected);
}

std::vector<bool> pattern(int32_t width, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<bool> p(width);
    for (auto &&b : p) b = rng() & 1;
    return p;
}

TEST(ConvertMatrix, BlackAndWhiteEveryPair) {
    // 7 and 9 pixels end inside a byte for every packed depth; 600 spans several chunks, so a
    // wrong direction of in-place work would show.
    for (const int32_t width : {1, 7, 9, 600}) {
        const std::vector<bool> p = pattern(width, 17u + width);
        for (const Layout &src : kLayouts) {
            for (const Layout &dst : kLayouts) {
                check_pair(src, dst, p, true);
                check_pair(src, dst, p, false);
            }
        }
    }
}

}  // namespace
