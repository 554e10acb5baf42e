// Rotation by exact quarter and half turns takes the lossless turns; overlays follow turns.
#include <gtest/gtest.h>

#include "geometry/overlay_fixture.h"
#include "geometry/picture.h"
#include "orvakit.h"

namespace {

using namespace geometry_test;

Grid half_turned(const Grid &g) {
    return turned(turned(g, true), true);
}

TEST(RotateRoute, QuarterAndHalfTurnsAreExact) {
    struct Case {
        int32_t w, h, angle;
        uint32_t flags;
    };
    const Case cases[] = {{7, 4, 9000, Z_ROTATE_GROW},
                          {5, 5, 9000, 0},
                          {7, 4, -9000, Z_ROTATE_GROW},
                          {7, 4, 27000, Z_ROTATE_GROW | Z_ROTATE_CUBIC},
                          {7, 4, 18000, 0},
                          {7, 4, -18000, Z_ROTATE_LINEAR}};
    for (Kind kind : {Kind::Conventional, Kind::Disk, Kind::Compressed}) {
        for (const Case &c : cases) {
            const int32_t bpp = kind == Kind::Compressed ? 1 : 24;
            Picture p(kind, c.w, c.h, bpp);
            ASSERT_EQ(p.status(), Z_SUCCESS);
            BitmapHandle *bm = p.get();
            bm->ViewPerspective = Z_VIEW_TOP_LEFT;
            const Grid g = random_grid(c.w, c.h, bpp, uint32_t(c.angle + c.w));
            ASSERT_TRUE(store_grid(bm, g));
            ASSERT_EQ(Z_RotateBitmap(bm, c.angle, c.flags, 0x00FF0000), Z_SUCCESS);
            const int32_t a = ((c.angle % 36000) + 36000) % 36000;
            const Grid want = a == 18000 ? half_turned(g) : turned(g, a == 9000);
            EXPECT_EQ(load_grid(bm), want) << kind_name(kind) << " " << c.angle;
        }
    }
}

// Without growing, a quarter turn of a non-square bitmap keeps its size and cuts the picture.
TEST(RotateRoute, QuarterTurnWithoutGrowKeepsTheSize) {
    Picture p(Kind::Conventional, 8, 4, 8);
    BitmapHandle *bm = p.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    Z_CreateBitmapGrayPalette(bm);
    const Grid g = random_grid(8, 4, 8, 1);
    ASSERT_TRUE(store_grid(bm, g));
    ASSERT_EQ(Z_RotateBitmap(bm, 9000, 0, 0x01000000 | 0xFF), Z_SUCCESS);
    ASSERT_EQ(bm->Width, 8);
    ASSERT_EQ(bm->Height, 4);
    const Grid out = load_grid(bm);
    // Columns 0, 1, 6 and 7 lie outside the turned picture; the middle four hold it.
    const Grid t = turned(g, true);  // 4 x 8
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(out.at(0, y), 0xFFu);
        EXPECT_EQ(out.at(7, y), 0xFFu);
        for (int32_t x = 2; x < 6; ++x) EXPECT_EQ(out.at(x, y), t.at(x - 2, y + 2));
    }
}

// Rows stored bottom-up (perspective 4) turn the displayed picture the asked way.
TEST(RotateRoute, PerspectiveFoldsIntoTheAngle) {
    for (uint32_t view = 1; view <= 8; ++view) {
        Picture a(Kind::Conventional, 6, 3, 8), b(Kind::Conventional, 6, 3, 8);
        const Grid g = random_grid(6, 3, 8, view);
        for (BitmapHandle *bm : {a.get(), b.get()}) {
            bm->ViewPerspective = view;
            ASSERT_TRUE(store_grid(bm, g));
        }
        ASSERT_EQ(Z_RotateBitmap(a.get(), 4000, Z_ROTATE_GROW, 0), Z_SUCCESS);
        // The same turn after moving the pixels to the folded perspective.
        const uint32_t folded = (view == 2 || view == 4 || view == 5 || view == 7) ? 4 : 1;
        ASSERT_EQ(Z_ChangeBitmapViewPerspective(nullptr, b.get(), 0, int32_t(folded)), Z_SUCCESS);
        ASSERT_EQ(Z_RotateBitmap(b.get(), 4000, Z_ROTATE_GROW, 0), Z_SUCCESS);
        EXPECT_EQ(a.get()->ViewPerspective, folded);
        const Grid ga = load_grid(a.get()), gb = load_grid(b.get());
        ASSERT_EQ(ga.width, gb.width) << view;
        ASSERT_EQ(ga.height, gb.height) << view;
        // A fold that adds a half turn mirrors the walk, and positions exactly on a pixel edge
        // belong to the pixel after it in either frame: such pixels may differ.
        size_t differ = 0;
        for (size_t i = 0; i < ga.px.size(); ++i) differ += ga.px[i] != gb.px[i];
        if (view == 3 || view == 5) {
            EXPECT_LE(differ * 6, ga.px.size()) << view;
        } else {
            EXPECT_EQ(differ, 0u) << view;
        }
    }
}

TEST(RotateOverlays, QuarterTurnMovesAndTurnsThem) {
    Picture p(Kind::Conventional, 100, 50, 8);
    BitmapHandle *bm = p.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    Overlaid o(bm, 20, 10, 0, 0);
    const Grid g = random_grid(20, 10, 1, 3);
    ASSERT_TRUE(store_grid(o.overlay, g));
    ASSERT_EQ(Z_RotateBitmap(bm, 9000, Z_ROTATE_GROW, 0), Z_SUCCESS);
    const OverlayEntry &e = bm->Overlays->Entry[0];
    EXPECT_EQ(e.X, 40);
    EXPECT_EQ(e.Y, 0);
    EXPECT_EQ(e.Flags, Z_OVERLAY_FOLLOWS_BITMAP);
    EXPECT_EQ(e.Bitmap->Width, 10);
    EXPECT_EQ(e.Bitmap->Height, 20);
    EXPECT_EQ(load_grid(e.Bitmap), turned(g, true));
}

TEST(RotateOverlays, FreeTurnMovesThemAboutTheCentre) {
    Picture p(Kind::Conventional, 100, 100, 8);
    BitmapHandle *bm = p.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    Overlaid o(bm, 10, 10, 45, 0);
    ASSERT_EQ(Z_RotateBitmap(bm, 4500, Z_ROTATE_GROW, 0), Z_SUCCESS);
    ASSERT_EQ(bm->Width, 142);
    const OverlayEntry &e = bm->Overlays->Entry[0];
    // The overlay's middle, 45 above the centre, turns to the upper right:
    // (71 + 45 sin 45, 71 - 45 cos 45).
    EXPECT_NEAR(e.X + e.Bitmap->Width / 2.0, 71 + 31.82, 1.5);
    EXPECT_NEAR(e.Y + e.Bitmap->Height / 2.0, 71 - 31.82, 1.5);
    EXPECT_EQ(e.Bitmap->Width, 14);  // trunc (10 sqrt 2 + 0.6)
}

}  // namespace
