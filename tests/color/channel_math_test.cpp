// The shared channel formulas, over every input value.
#include <gtest/gtest.h>

#include <cmath>

#include "color/channel_math.h"

using namespace z::color;

namespace {

// Runs integer channel formulas over whole input ranges and compares the results with a closed
// expression, a bound or a few fixed values. The tests share no state. In the largest loops a
// mismatch is an ASSERT, so the first one ends the test.
TEST(ChannelMath, WideningAndNarrowingOverEveryValue) {
    for (uint32_t c = 0; c < 256; ++c) {
        EXPECT_EQ(widen_8_to_16(c), (c << 8) | c);
        EXPECT_EQ(narrow_16_to_8(widen_8_to_16(c)), c);
    }
    // Widening repeats the top three bits in the low three: 16 gives 128 | 4 = 0x84, and 31 gives
    // 248 | 7 = 255, so full scale stays full scale.
    for (uint32_t c = 0; c < 32; ++c) {
        EXPECT_EQ(widen_5_to_8(c), (c << 3) | (c >> 2));
        EXPECT_EQ(narrow_8_to_5(widen_5_to_8(c)), c) << "5-bit channels survive a round trip";
    }
    // Narrowing truncates without rounding: 0x12FF becomes 0x12.
    for (uint32_t c = 0; c < 65536; ++c) ASSERT_EQ(narrow_16_to_8(c), c >> 8);
    EXPECT_EQ(widen_5_to_8(31), 255);
    EXPECT_EQ(widen_5_to_8(16), 0x84);
}

TEST(ChannelMath, GrayLevelOverEveryColour) {
    uint32_t previous_row_max = 0;
    for (uint32_t r = 0; r < 256; ++r) {
        for (uint32_t g = 0; g < 256; ++g) {
            for (uint32_t b = 0; b < 256; ++b) {
                const uint32_t v = gray8(r, g, b);
                // The weights 2, 5 and 1 add up to 8 and the 4 rounds to nearest. Pure green gives
                // (1275 + 4) / 8 = 159, pure red (510 + 4) / 8 = 64.
                ASSERT_EQ(v, (2 * r + 5 * g + b + 4) / 8) << r << "," << g << "," << b;
            }
        }
        EXPECT_EQ(gray8(r, r, r), r) << "neutral colours keep their level";
        // With green and blue held at 255, the level must not fall as red rises.
        EXPECT_GE(gray8(r, 255, 255), previous_row_max);
        previous_row_max = gray8(r, 255, 255);
    }
    EXPECT_EQ(gray8(255, 0, 0), 64);
    EXPECT_EQ(gray8(0, 255, 0), 159);
    EXPECT_EQ(gray8(0, 0, 255), 32);
    for (uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(gray16(v, v, v), v);
    EXPECT_EQ(gray16(65535, 0, 0), 16384);
}

TEST(ChannelMath, WindowScalingOverEveryValue) {
    for (int32_t count = 1; count <= 16; ++count) {
        const uint32_t mask = (1u << count) - 1;
        uint32_t previous = 0;
        for (uint32_t v = 0; v <= mask; ++v) {
            // The mask is the largest value of the window and must map to exactly 65535. The
            // quotient is truncated: 1 in a 12-bit window gives 65535 / 4095 = 16.
            const uint32_t s = scale_to_16(v, mask);
            ASSERT_EQ(s, static_cast<uint32_t>(uint64_t{v} * 65535 / mask)) << count << ":" << v;
            ASSERT_GE(s, previous);
            previous = s;
        }
        EXPECT_EQ(scale_to_16(mask, mask), 65535u);
        if (count <= 8) {
            for (uint32_t v = 0; v <= mask; ++v) ASSERT_EQ(scale_to_8(v, mask), v * 255 / mask);
            EXPECT_EQ(scale_to_8(mask, mask), 255u);
        }
    }
    EXPECT_EQ(scale_to_16(4095, 4095), 65535u);
    EXPECT_EQ(scale_to_16(1, 4095), 16u);
    EXPECT_EQ(scale_to_16(7, 0), 0u) << "empty window";
}

TEST(ChannelMath, FittingLevelsIntoWindows) {
    for (int32_t count = 1; count <= 16; ++count) {
        const uint32_t top = (1u << count) - 1;
        EXPECT_EQ(fit_level8(0, count), 0u);
        EXPECT_EQ(fit_level8(255, count), top) << count;
        EXPECT_EQ(fit_level16(0, count), 0u);
        EXPECT_EQ(fit_level16(65535, count), top) << count;
        for (uint32_t g = 0; g < 256; ++g) {
            // Up to 8 bits the level keeps its top bits by a shift; wider windows are scaled so
            // that 255 reaches the top. For 21 in 12 bits that is 21 * 4095 / 255 = 337.
            const uint32_t expected = count > 8 ? g * top / 255 : g >> (8 - count);
            ASSERT_EQ(fit_level8(g, count), expected) << count << ":" << g;
        }
    }
    EXPECT_EQ(fit_level8(21, 12), 337u);
    EXPECT_EQ(fit_level8(200, 0), 0u);
}

TEST(ChannelMath, OrderFiveTransformsOverEveryColour) {
    int max_error = 0;
    for (uint32_t c0 = 0; c0 < 256; ++c0) {
        for (uint32_t c1 = 0; c1 < 256; ++c1) {
            for (uint32_t c2 = 0; c2 < 256; ++c2) {
                const Channels3 f = order5_forward({c0, c1, c2}, 255);
                ASSERT_LE(f.c0, 255u);
                const Channels3 back = order5_inverse(f, 255);
                // The error of a colour is its largest single-channel difference, so the bound
                // below holds for each channel separately.
                const int e =
                    std::max({std::abs(int(back.c0) - int(c0)), std::abs(int(back.c1) - int(c1)),
                              std::abs(int(back.c2) - int(c2))});
                max_error = std::max(max_error, e);
            }
        }
    }
    // The two 13-bit matrices are near inverses; a round trip moves a channel by a few steps at
    // most (the clamps at the gamut edge account for the largest moves).
    EXPECT_LE(max_error, 4);

    const Channels3 f = order5_forward({100, 150, 200}, 255);
    EXPECT_EQ(f.c0, 107u);
    EXPECT_EQ(f.c1, 152u);
    EXPECT_EQ(f.c2, 170u);
    // Rounding makes the round trip inexact: 100 and 150 return unchanged, while 200 comes back as
    // 201.
    const Channels3 b = order5_inverse(f, 255);
    EXPECT_EQ(b.c0, 100u);
    EXPECT_EQ(b.c1, 150u);
    EXPECT_EQ(b.c2, 201u);
    // In 13-bit fixed point 8192 stands for one, so a row sum of 8193 would lift white to about
    // 65543 without the clamp.
    const Channels3 white = order5_forward({65535, 65535, 65535}, 65535);
    EXPECT_EQ(white.c0, 65535u) << "clamped: the first row sums to 8193";
    EXPECT_EQ(white.c1, 65535u);
    EXPECT_EQ(white.c2, 65535u);
    const Channels3 neg = order5_inverse({0, 0, 255}, 255);
    EXPECT_EQ(neg.c0, 0u) << "negative results clamp to 0";
    EXPECT_EQ(neg.c1, 0u);
    EXPECT_EQ(neg.c2, 255u) << "results above the maximum clamp";
}

}  // namespace
