// View perspectives: the change parameters, point and rectangle conversion, and the code-only
// flip, reverse and quarter turn.
#include <gtest/gtest.h>

#include <string>

#include "orvakit.h"

namespace {

// (flip, angle) for every (from, to), as "F 90" or "- 0", rows indexed by from.
const char *const kParams[8][8] = {
    {"- 0", "F 180", "- 180", "F 0", "F 90", "- 270", "F 270", "- 90"},
    {"F 180", "- 0", "F 0", "- 180", "- 270", "F 90", "- 90", "F 270"},
    {"- 180", "F 0", "- 0", "F 180", "F 270", "- 90", "F 90", "- 270"},
    {"F 0", "- 180", "F 180", "- 0", "- 90", "F 270", "- 270", "F 90"},
    {"F 90", "- 90", "F 270", "- 270", "- 0", "F 0", "- 180", "F 180"},
    {"- 90", "F 90", "- 270", "F 270", "F 0", "- 0", "F 180", "- 180"},
    {"F 270", "- 270", "F 90", "- 90", "- 180", "F 180", "- 0", "F 0"},
    {"- 270", "F 270", "- 90", "F 90", "F 180", "- 180", "F 0", "- 0"},
};

// No pixels are allocated, so the record needs no Z_FreeBitmap and may be copied by plain
// assignment. The conversions tested here need just the size and the code.
BitmapHandle record(int32_t width, int32_t height, uint32_t view) {
    BitmapHandle bm{};
    Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, width, height, 8);
    bm.ViewPerspective = view;
    return bm;
}

TEST(ViewParams, EveryPairMatchesTheTable) {
    for (int32_t from = 1; from <= 8; ++from) {
        for (int32_t to = 1; to <= 8; ++to) {
            // An angle left unwritten would print as -1, which no table entry has.
            int32_t flip = -1, angle = -1;
            ASSERT_EQ(Z_GetChangeViewPerspectiveParams(from, to, &flip, &angle), Z_SUCCESS);
            // Any nonzero flip prints as "F ", so 1 -> 5 with a flip and angle 90 gives "F 90".
            // That is kParams[0][4], as codes count from 1 and the array from 0.
            const std::string got = std::string(flip ? "F " : "- ") + std::to_string(angle);
            EXPECT_EQ(got, kParams[from - 1][to - 1]) << from << " -> " << to;
        }
    }
}

TEST(ViewParams, RefusesBadCodesAndNullOutputs) {
    // 7 is not a quarter-turn angle, so finding it afterwards shows that the refused calls wrote
    // nothing to the outputs.
    int32_t flip = 7, angle = 7;
    EXPECT_EQ(Z_GetChangeViewPerspectiveParams(0, 1, &flip, &angle), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetChangeViewPerspectiveParams(1, 9, &flip, &angle), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(flip, 7);
    EXPECT_EQ(angle, 7);
    EXPECT_EQ(Z_GetChangeViewPerspectiveParams(1, 2, nullptr, &angle), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetChangeViewPerspectiveParams(1, 2, &flip, nullptr), Z_ERR_INVALID_PARAMETER);
}

TEST(ViewPoints, ExampleOnAWideBitmap) {
    BitmapHandle bm = record(10, 4, Z_VIEW_TOP_LEFT);
    int32_t x = 0, y = 0;
    // The 10 x 4 bitmap fills a 4 x 10 space in the target perspective. Both corners fit x' = y
    // and y' = 9 - x: (0, 0) gives (0, 9) and (9, 3) gives (3, 0).
    ASSERT_EQ(Z_PointFromBitmap(&bm, Z_VIEW_RIGHT_TOP, &x, &y), Z_SUCCESS);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 9);
    x = 9, y = 3;
    ASSERT_EQ(Z_PointFromBitmap(&bm, Z_VIEW_RIGHT_TOP, &x, &y), Z_SUCCESS);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 0);
}

// A point taken to a perspective and back is where it started, for all 64 pairs on a bitmap that
// is not square; the corners stay inside the target space.
TEST(ViewPoints, RoundTripsForAllPairs) {
    for (uint32_t own = 1; own <= 8; ++own) {
        BitmapHandle bm = record(7, 3, own);
        const bool own_t = own >= 5;
        for (int32_t to = 1; to <= 8; ++to) {
            const bool to_t = to >= 5;
            // The target space has its sides exchanged if exactly one of the two codes is 5 or
            // more: own 2 with to 7 gives 3 x 7, own 6 with to 7 stays 7 x 3.
            const int32_t tw = (own_t != to_t) ? 3 : 7, th = (own_t != to_t) ? 7 : 3;
            for (int32_t y0 = 0; y0 < 3; ++y0) {
                for (int32_t x0 = 0; x0 < 7; ++x0) {
                    int32_t x = x0, y = y0;
                    ASSERT_EQ(Z_PointFromBitmap(&bm, to, &x, &y), Z_SUCCESS);
                    EXPECT_TRUE(x >= 0 && x < tw && y >= 0 && y < th) << own << "->" << to;
                    // Here `to` names the perspective the coordinates are in now; the bitmap's own
                    // one is read from bm. Both calls work in place, which is why x0 and y0 are
                    // kept for the comparison.
                    ASSERT_EQ(Z_PointToBitmap(&bm, to, &x, &y), Z_SUCCESS);
                    EXPECT_EQ(x, x0) << own << "->" << to;
                    EXPECT_EQ(y, y0) << own << "->" << to;
                }
            }
        }
    }
}

TEST(ViewRects, WholeRectangleBecomesTheTargetSpace) {
    for (uint32_t own = 1; own <= 8; ++own) {
        BitmapHandle bm = record(7, 3, own);
        for (int32_t to = 1; to <= 8; ++to) {
            const bool swap = (own >= 5) != (to >= 5);
            // right and bottom are exclusive: 7 and 3 lie one past the last pixel (6, 2).
            Z_RECT r{0, 0, 7, 3};
            ASSERT_EQ(Z_RectFromBitmap(&bm, to, &r), Z_SUCCESS);
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(r.top, 0);
            EXPECT_EQ(r.right, swap ? 3 : 7) << own << "->" << to;
            EXPECT_EQ(r.bottom, swap ? 7 : 3) << own << "->" << to;
            // This converts the result of the first call, so the two calls must be inverses to get
            // back to 7 x 3.
            ASSERT_EQ(Z_RectToBitmap(&bm, to, &r), Z_SUCCESS);
            EXPECT_EQ(r.right, 7);
            EXPECT_EQ(r.bottom, 3);
        }
    }
}

// A one-pixel rectangle converts like the point it covers.
TEST(ViewRects, AgreeWithPoints) {
    for (int32_t from = 1; from <= 8; ++from) {
        for (int32_t to = 1; to <= 8; ++to) {
            for (int32_t y0 = 0; y0 < 3; ++y0) {
                for (int32_t x0 = 0; x0 < 5; ++x0) {
                    Z_RECT r{x0, y0, x0 + 1, y0 + 1};
                    // This call takes the code and size as plain arguments, while the point call
                    // reads them from a record, so the record below repeats the same code and 5 x
                    // 3 size.
                    ASSERT_EQ(Z_ChangeRectViewPerspective(from, 5, 3, to, &r), Z_SUCCESS);
                    int32_t flip = 0, angle = 0;
                    Z_GetChangeViewPerspectiveParams(from, to, &flip, &angle);
                    BitmapHandle bm = record(5, 3, static_cast<uint32_t>(from));
                    int32_t x = x0, y = y0;
                    Z_PointFromBitmap(&bm, to, &x, &y);
                    // Mirroring x over width 5 takes point 1 to 4 - 1 = 3, and the edges 1 and 2
                    // to 5 - 2 = 3 and 5 - 1 = 4. The edges must also swap roles, or left would
                    // end up past right.
                    EXPECT_EQ(r.left, x);
                    EXPECT_EQ(r.top, y);
                    EXPECT_EQ(r.right, x + 1);
                    EXPECT_EQ(r.bottom, y + 1);
                }
            }
        }
    }
}

TEST(ViewConversions, BadInputs) {
    BitmapHandle bm = record(5, 3, Z_VIEW_TOP_LEFT);
    Z_RECT r{1, 1, 2, 2};
    int32_t x = 1, y = 2;
    EXPECT_EQ(Z_ChangeRectViewPerspective(1, 5, 3, 2, nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_RectFromBitmap(nullptr, 2, &r), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_PointToBitmap(&bm, 2, nullptr, &y), Z_ERR_INVALID_PARAMETER);
    // Codes outside 1..8 leave the input as it is and still succeed.
    EXPECT_EQ(Z_ChangeRectViewPerspective(1, 5, 3, 9, &r), Z_SUCCESS);
    EXPECT_EQ(Z_PointFromBitmap(&bm, 0, &x, &y), Z_SUCCESS);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 2);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    // Damaged last, since the calls above need a record of valid size. The record owns no pixels,
    // so the size need not be restored.
    bm.StructSize = 12;
    EXPECT_EQ(Z_RectToBitmap(&bm, 2, &r), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(Z_PointFromBitmap(&bm, 2, &x, &y), Z_ERR_BAD_STRUCT_SIZE);
}

TEST(ViewCodes, CodeOnlyChanges) {
    for (uint32_t code = 1; code <= 8; ++code) {
        BitmapHandle a = record(2, 2, code), b = a;
        // Four flips, like the four quarter turns after them, add up to no change, so `a` is back
        // at code for the steps below.
        for (int i = 0; i < 4; ++i) ASSERT_EQ(Z_FlipBitmapViewPerspective(&a), Z_SUCCESS);
        EXPECT_EQ(a.ViewPerspective, code);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(Z_RotateBitmapViewPerspective(&a, 90), Z_SUCCESS);
        EXPECT_EQ(a.ViewPerspective, code);
        // Flip then reverse is a half turn.
        Z_FlipBitmapViewPerspective(&a);
        Z_ReverseBitmapViewPerspective(&a);
        Z_RotateBitmapViewPerspective(&b, 180);
        EXPECT_EQ(a.ViewPerspective, b.ViewPerspective) << code;
        // Angles are reduced into 0..359.
        BitmapHandle c = record(2, 2, code), d = c;
        Z_RotateBitmapViewPerspective(&c, -90);
        Z_RotateBitmapViewPerspective(&d, 270);
        EXPECT_EQ(c.ViewPerspective, d.ViewPerspective);
        // c and d both stand 270 degrees from code here. 450 is reduced to 90, so each completes
        // 360 and returns to code.
        Z_RotateBitmapViewPerspective(&c, 450);
        Z_IntRotateBitmapViewPerspective(&d, 90);
        EXPECT_EQ(c.ViewPerspective, d.ViewPerspective);
        EXPECT_EQ(Z_RotateBitmapViewPerspective(&c, 45), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(c.ViewPerspective, d.ViewPerspective);
    }
    // The displayed picture of a code after a quarter turn: stored row 0 moves from the top to
    // the right.
    BitmapHandle e = record(2, 2, Z_VIEW_TOP_LEFT);
    Z_RotateBitmapViewPerspective(&e, 90);
    EXPECT_EQ(e.ViewPerspective, static_cast<uint32_t>(Z_VIEW_RIGHT_TOP));
    // A code outside 1..8 is no error for the flip: it succeeds and leaves 11 in place.
    BitmapHandle odd = record(2, 2, 11);
    EXPECT_EQ(Z_IntFlipBitmapViewPerspective(&odd), Z_SUCCESS);
    EXPECT_EQ(odd.ViewPerspective, 11u);
    // The null results differ: the inner flip reports Z_ERR_NO_BITMAP, the reverse and the inner
    // turn Z_ERR_INVALID_PARAMETER.
    EXPECT_EQ(Z_IntFlipBitmapViewPerspective(nullptr), Z_ERR_NO_BITMAP);
    EXPECT_EQ(Z_ReverseBitmapViewPerspective(nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_IntRotateBitmapViewPerspective(nullptr, 90), Z_ERR_INVALID_PARAMETER);
}

}  // namespace
