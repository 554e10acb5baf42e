// Warp combine: the map and its checks, identity copies per depth, nearest positions, bilinear
// edges and the interpolation switches.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "composite/warp_map.h"
#include "orvakit.h"
#include "support/picture.h"

namespace {

using Bitmap = test_support::Picture;

// Pixel x of a row: 12-bit pairs in three bytes, other depths an MSB-first bit stream.
uint64_t pixel(const std::vector<uint8_t> &row, int32_t bpp, int32_t x) {
    if (bpp == 12) {
        // An odd pixel takes its low four bits from the upper half of the middle byte; an even one
        // takes its top four from the lower half.
        const uint8_t *p = row.data() + (x / 2) * 3;
        return (x & 1) ? (p[1] >> 4) | (p[2] << 4) : p[0] | ((p[1] & 0x0F) << 8);
    }
    uint64_t v = 0;
    for (int32_t k = 0; k < bpp; ++k) {
        const size_t bit = static_cast<size_t>(x) * bpp + k;
        v = (v << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return v;
}

TEST(WarpMap, ConvexityAndInverse) {
    const int32_t square[8] = {0, 0, 9, 0, 9, 9, 0, 9};
    // The same square in the opposite direction: both orientations count as convex, only the turns
    // have to agree.
    const int32_t ccw[8] = {0, 0, 0, 9, 9, 9, 9, 0};
    const int32_t bow_tie[8] = {0, 0, 9, 9, 9, 0, 0, 9};
    // The first three corners lie on one line, so one turn is zero. Strict convexity rules that
    // out.
    const int32_t collinear[8] = {0, 0, 5, 0, 9, 0, 0, 9};
    EXPECT_TRUE(z::composite::strictly_convex(square));
    EXPECT_TRUE(z::composite::strictly_convex(ccw));
    EXPECT_FALSE(z::composite::strictly_convex(bow_tie));
    EXPECT_FALSE(z::composite::strictly_convex(collinear));
    // Coordinates at the ends of the 32-bit range: the cross products need 64 bits and more.
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    // Each side is 2^32 - 1 long, so a product of two sides comes close to 2^64 and no longer fits
    // a signed 64-bit number.
    const int32_t huge[8] = {lo, lo, hi, lo, hi, hi, lo, hi};
    const int32_t huge_bow_tie[8] = {lo, lo, hi, hi, hi, lo, lo, hi};
    EXPECT_TRUE(z::composite::strictly_convex(huge));
    EXPECT_FALSE(z::composite::strictly_convex(huge_bow_tie));

    // A perspective quadrilateral: its corners map back to the unit square's corners.
    const int32_t q[8] = {10, 5, 90, 20, 70, 80, 15, 60};
    z::composite::WarpInverse inv;
    ASSERT_TRUE(z::composite::warp_inverse(q, &inv));
    // The corners go (0, 0), (1, 0), (1, 1), (0, 1), the same order in which q lists them.
    const double want[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        double u, v;
        z::composite::warp_apply(inv, q[2 * i], q[2 * i + 1], &u, &v);
        // The mapping is computed in floating point, so the corners are only met within a
        // tolerance.
        EXPECT_NEAR(u, want[2 * i], 1e-9) << i;
        EXPECT_NEAR(v, want[2 * i + 1], 1e-9) << i;
    }
}

TEST(CombineBitmapWarp, IdentityQuadrilateralCopiesEveryDepth) {
    for (int32_t bpp : {1, 3, 4, 8, 12, 16, 24, 32, 48, 64}) {
        {
            const uint32_t flags = 0;
            const int32_t w = 13, h = 9;
            Bitmap src(w, h, bpp), dst(w, h, bpp);
            // Both bitmaps get the gray palette, since palettes that differ are refused, as
            // RefusalsChangeNothing shows.
            if (bpp <= 8) {
                ASSERT_EQ(Z_CreateBitmapGrayPalette(&src.bm), Z_SUCCESS);
                ASSERT_EQ(Z_CreateBitmapGrayPalette(&dst.bm), Z_SUCCESS);
            }
            src.randomize(static_cast<uint32_t>(bpp));
            // Corners name pixels, not edges: the last one is w - 1, so 13 columns land exactly on
            // columns 0 to 12.
            const int32_t pts[8] = {0, 0, w - 1, 0, w - 1, h - 1, 0, h - 1};
            ASSERT_EQ(Z_CombineBitmapWarp(&dst.bm, pts, &src.bm, 0, 0, w, h, flags), Z_SUCCESS)
                << bpp;
            for (int32_t y = 0; y < h; ++y) {
                auto a = src.row(y), b = dst.row(y);
                // Compare whole pixels only (the last byte's pad bits may differ).
                for (int32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(pixel(a, bpp, x), pixel(b, bpp, x))
                        << "bpp " << bpp << " x " << x << " y " << y;
                }
            }
        }
    }
}

TEST(CombineBitmapWarp, NearestPositionsWhenShrinking) {
    Bitmap src(8, 8, 8), dst(6, 6, 8);
    for (int32_t y = 0; y < 8; ++y) {
        std::vector<uint8_t> r(src.bm.BytesPerLine);
        for (int32_t x = 0; x < 8; ++x) r[x] = static_cast<uint8_t>(10 * y + x);
        src.put(y, r);
    }
    // Source values go up to 77, so 255 marks destination pixels that were never written.
    dst.fill(255);
    const int32_t pts[8] = {0, 0, 3, 0, 3, 3, 0, 3};
    ASSERT_EQ(Z_CombineBitmapWarp(&dst.bm, pts, &src.bm, 0, 0, 8, 8, 0), Z_SUCCESS);
    // u = x / 3, source column floor(u * 7 + 0.5): 0, 2, 5, 7.
    const int cols[4] = {0, 2, 5, 7};
    for (int32_t y = 0; y < 6; ++y) {
        const auto r = dst.row(y);
        for (int32_t x = 0; x < 6; ++x) {
            // Rows follow the same table as columns: destination (1, 2) takes source row 5, column
            // 2, which is 52.
            const int want = (x < 4 && y < 4) ? 10 * cols[y] + cols[x] : 255;
            EXPECT_EQ(r[x], want) << x << "," << y;
        }
    }
}

TEST(CombineBitmapWarp, BilinearEdgesBlendIntoTheDestination) {
    Bitmap src(10, 10, 24), dst(40, 40, 24);
    src.fill(200);
    dst.fill(0);
    // No side is horizontal or vertical, so every edge cuts through pixels and has to be blended.
    const int32_t pts[8] = {5, 4, 33, 8, 30, 35, 3, 30};
    ASSERT_EQ(Z_CombineBitmapWarp(&dst.bm, pts, &src.bm, 0, 0, 10, 10, 1), Z_SUCCESS);
    int inside = 0, mixed = 0;
    for (int32_t y = 0; y < 40; ++y) {
        const auto r = dst.row(y);
        for (int32_t x = 0; x < 40 * 3; ++x) {
            // These count channel bytes, three per pixel. The quadrilateral covers about 740
            // pixels, so 300 is a loose lower bound that does not depend on exact rounding.
            inside += r[x] == 200;
            // The source is 200 throughout and the destination 0, so a value in between can only
            // come from mixing the two.
            mixed += r[x] > 0 && r[x] < 200;
        }
    }
    EXPECT_GT(inside, 300);
    EXPECT_GT(mixed, 30);
    EXPECT_EQ(dst.row(0)[0], 0);
}

TEST(CombineBitmapWarp, ColourPaletteSourcesAreNeverInterpolated) {
    Bitmap src(9, 9, 8), a(20, 20, 8), b(20, 20, 8);
    src.randomize(4);  // the fixed 8-bit palette: not a gray ramp
    const int32_t pts[8] = {1, 1, 18, 3, 17, 17, 2, 15};
    ASSERT_EQ(Z_CombineBitmapWarp(&a.bm, pts, &src.bm, 0, 0, 9, 9, 0), Z_SUCCESS);
    // Flag 1 asks for interpolation, as in the test above. Blending palette indices would yield
    // unrelated colours, so the result must equal the one without the flag.
    ASSERT_EQ(Z_CombineBitmapWarp(&b.bm, pts, &src.bm, 0, 0, 9, 9, 1), Z_SUCCESS);
    for (int32_t y = 0; y < 20; ++y) EXPECT_EQ(a.row(y), b.row(y));
    // Flags 6 behave as 0.
    Bitmap c(20, 20, 8);
    ASSERT_EQ(Z_CombineBitmapWarp(&c.bm, pts, &src.bm, 0, 0, 9, 9, 6), Z_SUCCESS);
    for (int32_t y = 0; y < 20; ++y) EXPECT_EQ(a.row(y), c.row(y));
}

TEST(CombineBitmapWarp, RefusalsChangeNothing) {
    Bitmap src(8, 8, 24), dst(10, 10, 24);
    dst.fill(7);
    const int32_t ok[8] = {0, 0, 9, 0, 9, 9, 0, 9};
    const int32_t bow_tie[8] = {0, 0, 9, 9, 9, 0, 0, 9};
    // The bitmap is 10 wide, so column 10 lies just outside. The shape itself is convex, which
    // leaves the range as the only reason to refuse.
    const int32_t on_edge[8] = {0, 0, 10, 0, 9, 9, 0, 9};
    const int32_t degenerate[8] = {0, 0, 4, 0, 9, 0, 0, 9};
    EXPECT_EQ(Z_CombineBitmapWarp(&dst.bm, bow_tie, &src.bm, 0, 0, 8, 8, 0),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CombineBitmapWarp(&dst.bm, on_edge, &src.bm, 0, 0, 8, 8, 0),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CombineBitmapWarp(&dst.bm, degenerate, &src.bm, 0, 0, 8, 8, 0),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CombineBitmapWarp(&dst.bm, ok, &src.bm, 0, 0, 8, 8, 1024), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CombineBitmapWarp(&dst.bm, nullptr, &src.bm, 0, 0, 8, 8, 0),
              Z_ERR_INVALID_PARAMETER);
    // Source column 1 plus width 8 ends at 9, one past the 8 available columns.
    EXPECT_EQ(Z_CombineBitmapWarp(&dst.bm, ok, &src.bm, 1, 0, 8, 8, 0), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CombineBitmapWarp(&dst.bm, ok, &src.bm, 0, 0, 0, 8, 0), Z_ERR_INVALID_PARAMETER);
    // Left plus width overflows 32 bits here; a wrapped, negative sum must not pass as being
    // inside the source.
    EXPECT_EQ(Z_CombineBitmapWarp(&dst.bm, ok, &src.bm, INT32_MAX, 0, INT32_MAX, 8, 0),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CombineBitmapWarp(nullptr, ok, &src.bm, 0, 0, 8, 8, 0), Z_ERR_NO_BITMAP);
    // The depths match, but one bitmap is gray and the other colour. The destination is 10 by 10
    // because the corners in ok reach column and row 9.
    Bitmap gray(8, 8, 16, Z_ORDER_GRAY), colour(10, 10, 16);
    EXPECT_EQ(Z_CombineBitmapWarp(&colour.bm, ok, &gray.bm, 0, 0, 8, 8, 0),
              Z_ERR_INVALID_PARAMETER);
    Bitmap eight(8, 8, 8);
    EXPECT_EQ(Z_CombineBitmapWarp(&dst.bm, ok, &eight.bm, 0, 0, 8, 8, 0), Z_ERR_INVALID_BPP);
    Bitmap pal_a(8, 8, 8), pal_b(10, 10, 8);
    // Only the source gets the gray palette, so two bitmaps of equal depth differ in their
    // palettes alone.
    ASSERT_EQ(Z_CreateBitmapGrayPalette(&pal_a.bm), Z_SUCCESS);
    EXPECT_EQ(Z_CombineBitmapWarp(&pal_b.bm, ok, &pal_a.bm, 0, 0, 8, 8, 0),
              Z_ERR_INVALID_PARAMETER);
    // One look at the end covers all earlier calls that had dst as their target: had any of them
    // written before refusing, some byte would no longer be 7.
    for (int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(dst.row(y), std::vector<uint8_t>(dst.bm.BytesPerLine, 7));
}

}  // namespace
