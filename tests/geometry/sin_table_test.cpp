// The sine table against its formula, and the quadrant rules of Z_SinValue and Z_CosValue.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/sin_table.h"
#include "orvakit.h"

namespace {

TEST(SinTable, EveryEntryIsTheRoundedSine) {
    const double pi = std::acos(-1.0);
    for (int32_t i = 0; i < z::geometry::kSinTableSize; ++i) {
        const double v = std::sin(i / 100.0 * pi / 180.0) * 16384.0;
        ASSERT_EQ(z::geometry::kSinTable[i], static_cast<int32_t>(std::floor(v + 0.5))) << i;
    }
}

TEST(SinTable, Quadrants) {
    EXPECT_EQ(Z_SinValue(4500), 11585);
    EXPECT_EQ(Z_CosValue(0), 16384);
    EXPECT_EQ(Z_SinValue(27000), -16384);
    EXPECT_EQ(Z_CosValue(36000), 16384);
    EXPECT_EQ(Z_SinValue(36000), 0);
    const double pi = std::acos(-1.0);
    for (int32_t a = 0; a <= 36000; a += 7) {
        const double r = a / 100.0 * pi / 180.0;
        EXPECT_NEAR(Z_SinValue(a), std::sin(r) * 16384.0, 0.5001) << a;
        EXPECT_NEAR(Z_CosValue(a), std::cos(r) * 16384.0, 0.5001) << a;
    }
    // Outside 0..36000 the angle is taken modulo a full turn.
    EXPECT_EQ(Z_SinValue(-9000), -16384);
    EXPECT_EQ(Z_CosValue(36000 + 18000), -16384);
    EXPECT_EQ(Z_SinValue(INT32_MIN),
              Z_SinValue(static_cast<int32_t>((int64_t{INT32_MIN} % 36000) + 36000)));
}

}  // namespace
