// Flip, reverse, quarter and half turns of bitmaps over every depth, storage kind and a few
// sizes: each result is checked against the reference transform of the stored pixels, and the
// inverse sequences restore every pixel.
#include <gtest/gtest.h>

#include "geometry/picture.h"
#include "geometry/turn.h"
#include "support/storage_kinds.h"

namespace geometry_test {
namespace {

constexpr int32_t kDepths[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64};
struct Size {
    int32_t width, height;
};
// Widths off byte and word edges; heights odd and even, above the tile rows.
constexpr Size kSizes[] = {{9, 5}, {33, 8}, {70, 67}};

Z_STATUS half_turn(BitmapHandle *bm) {
    return z::geometry::rotate_bitmap_180(bm, 0, 100);
}

TEST(RoundTrip, EveryDepthKindAndSize) {
    orva_test::TempDirGuard temp;
    for (Kind kind : kAllKinds) {
        for (int32_t bpp : kDepths) {
            for (Size size : kSizes) {
                if (!kind_supports(kind, bpp, size.height)) continue;
                SCOPED_TRACE(::testing::Message() << kind_name(kind) << " " << bpp << " bpp "
                                                  << size.width << "x" << size.height);
                Picture pic(kind, size.width, size.height, bpp);
                ASSERT_EQ(pic.status(), Z_SUCCESS);
                BitmapHandle *bm = pic.get();
                bm->ViewPerspective = Z_VIEW_TOP_LEFT;  // stored directions are displayed ones
                const Grid g = random_grid(size.width, size.height, bpp, 7u * bpp + size.width);
                ASSERT_TRUE(store_grid(bm, g));

                ASSERT_EQ(Z_FlipBitmap(bm), Z_SUCCESS);
                EXPECT_TRUE(load_grid(bm) == flipped(g)) << "flip";
                ASSERT_EQ(Z_FlipBitmap(bm), Z_SUCCESS);
                EXPECT_TRUE(load_grid(bm) == g) << "flip twice";

                ASSERT_EQ(Z_ReverseBitmap(bm), Z_SUCCESS);
                EXPECT_TRUE(load_grid(bm) == reversed(g)) << "reverse";
                ASSERT_EQ(Z_ReverseBitmap(bm), Z_SUCCESS);
                EXPECT_TRUE(load_grid(bm) == g) << "reverse twice";

                ASSERT_EQ(half_turn(bm), Z_SUCCESS);
                EXPECT_TRUE(load_grid(bm) == flipped(reversed(g))) << "half turn";
                ASSERT_EQ(half_turn(bm), Z_SUCCESS);
                EXPECT_TRUE(load_grid(bm) == g) << "two half turns";

                ASSERT_EQ(Z_RotateBitmap90(bm, 1, 0, 100), Z_SUCCESS);
                EXPECT_TRUE(load_grid(bm) == turned(g, true)) << "clockwise";
                ASSERT_EQ(Z_RotateBitmap90(bm, 0, 0, 100), Z_SUCCESS);
                EXPECT_TRUE(load_grid(bm) == g) << "clockwise, counterclockwise";
                ASSERT_EQ(Z_RotateBitmap90(bm, 0, 0, 100), Z_SUCCESS);
                EXPECT_TRUE(load_grid(bm) == turned(g, false)) << "counterclockwise";
                for (int i = 0; i < 5; ++i) ASSERT_EQ(Z_RotateBitmap90(bm, 1, 0, 100), Z_SUCCESS);
                EXPECT_TRUE(load_grid(bm) == g) << "then five clockwise";
                ASSERT_EQ(Z_RotateBitmap90(bm, 1, 0, 100), Z_SUCCESS);
                EXPECT_EQ(bm->Width, size.height);
                EXPECT_EQ(bm->Height, size.width);
            }
        }
    }
}

}  // namespace
}  // namespace geometry_test
