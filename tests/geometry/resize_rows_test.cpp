// Row kernels of the filtered resize: known rows through the box, linear and spline lines, the
// vertical box steps and the growing spans, on plain buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "geometry/resize_rows.h"

namespace {

using z::geometry::box_line;
using z::geometry::linear_line;
using z::geometry::spline_line;

template <class T>
std::vector<T> box(std::vector<T> src, int32_t wd, int32_t channels = 1) {
    std::vector<T> out(size_t(wd) * channels);
    box_line(src.data(), int32_t(src.size()) / channels, out.data(), wd, channels);
    return out;
}

template <class T>
std::vector<T> linear(std::vector<T> src, int32_t wd, int32_t channels = 1) {
    std::vector<T> out(size_t(wd) * channels);
    linear_line(src.data(), int32_t(src.size()) / channels, out.data(), wd, channels);
    return out;
}

template <class T>
std::vector<T> spline(std::vector<T> src, int32_t wd) {
    std::vector<T> out(static_cast<size_t>(wd), T{});
    std::vector<float> scratch;
    spline_line(src.data(), int32_t(src.size()), out.data(), wd, 1, scratch);
    return out;
}

using U8 = std::vector<uint8_t>;
using U16 = std::vector<uint16_t>;
using S16 = std::vector<int16_t>;

TEST(ResizeRows, BoxShrinksWithCoverageWeights) {
    EXPECT_EQ(box(U8{0, 255}, 1), (U8{127}));
    EXPECT_EQ(box(U8{30, 60, 90}, 2), (U8{40, 80}));
    // A box of 1.5 pixels per destination pixel over 4 to 3 (step 1365: whole 1, fraction 341).
    EXPECT_EQ(box(U8{0, 90, 180, 255}, 3), (U8{22, 134, 236}));
    // Channels are filtered apart.
    EXPECT_EQ(box(U8{30, 0, 60, 200, 90, 100}, 2, 2), (U8{40, 66, 80, 133}));
    // 16-bit channels: no cap at 255; signed values divide towards zero.
    EXPECT_EQ(box(U16{60000, 65535, 1000, 3000}, 2), (U16{62767, 2000}));
    EXPECT_EQ(box(S16{-100, -50, -1, -2}, 2), (S16{-75, -1}));
    // Many-to-one boxes end at the line's end.
    const U8 ramp = [] {
        U8 r(100);
        std::iota(r.begin(), r.end(), uint8_t{0});
        return r;
    }();
    const U8 tenths = box(ramp, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(tenths[i], 10 * i + 4) << i;
    // 5 to 3: the fractions carry into whole pixels; the last box is cut at the line's end.
    EXPECT_EQ(box(U8{10, 20, 30, 40, 50}, 3), (U8{14, 30, 46}));
}

TEST(ResizeRows, LinearGrowsWithCentringCopies) {
    EXPECT_EQ(linear(U8{0, 100}, 4), (U8{0, 0, 50, 100}));
    EXPECT_EQ(linear(U8{0, 90}, 6), (U8{0, 0, 30, 60, 90, 90}));
    // A falling span steps by the floor of k * d / n.
    EXPECT_EQ(linear(U8{100, 0}, 6), (U8{100, 100, 66, 33, 0, 0}));
    EXPECT_EQ(linear(S16{-10, 10}, 4), (S16{-10, -10, 0, 10}));
    // Equal widths copy every value, every channel.
    const U8 same{1, 2, 3, 250, 251, 252};
    EXPECT_EQ(linear(same, 2, 3), same);
    // Uneven spans: 3 to 7 gives spans 2, 2, 3 (the remainder wraps on the last pixel).
    EXPECT_EQ(linear(U8{0, 60, 120}, 7), (U8{0, 0, 30, 60, 90, 120, 120}));
}

TEST(ResizeRows, SplineGrowsSmoothly) {
    // Straight data has no curvature: the spline is the linear line.
    EXPECT_EQ(spline(U8{0, 100}, 4), (U8{0, 0, 50, 100}));
    EXPECT_EQ(spline(U8{77, 77, 77}, 9), U8(9, 77));
    // Overshoot is clamped to the channel's range.
    const U8 edge = spline(U8{0, 0, 255, 255}, 16);
    for (uint8_t v : edge) EXPECT_LE(v, 255);
    EXPECT_EQ(edge.front(), 0);
    EXPECT_EQ(edge.back(), 255);
    const U16 wide = spline(U16{0, 65535, 0}, 12);
    EXPECT_EQ(*std::max_element(wide.begin(), wide.end()), 65535);
}

TEST(ResizeRows, VerticalBoxAndSpans) {
    // 6 rows to 2: three whole rows each.
    z::geometry::BoxSteps six(6, 2);
    const auto a = six.next(), b = six.next();
    EXPECT_EQ(a.first, 0);
    EXPECT_EQ(a.end, 3);
    EXPECT_EQ(a.total(), 3 * 1024);
    EXPECT_EQ(b.first, 3);
    EXPECT_EQ(b.total(), 3 * 1024);
    // 3 rows to 2: row 1 is shared, half to each box.
    z::geometry::BoxSteps three(3, 2);
    const auto c = three.next(), d = three.next();
    EXPECT_EQ(c.last_weight, 512);
    EXPECT_EQ(d.first, 1);
    EXPECT_EQ(d.first_weight, 512);
    EXPECT_EQ(d.last_weight, 0);
    // 4 to 10: spans of 2, 3, 2, 3 starting at 0, 2, 5, 7.
    const int32_t starts[] = {0, 2, 5, 7}, lengths[] = {2, 3, 2, 3};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(z::geometry::grow_span(4, 10, k).start, starts[k]);
        EXPECT_EQ(z::geometry::grow_span(4, 10, k).length, lengths[k]);
    }
}

}  // namespace
