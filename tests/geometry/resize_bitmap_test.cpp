// Whole-bitmap resize: size completion and refusals, nearest against the integer rule at every
// depth, equal sizes for every method, averaged and keep-black values, the spline, row order
// between perspectives, storage kinds as sources, progress and cancellation, region and overlays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "geometry/picture.h"
#include "orvakit.h"
#include "support/progress_recorder.h"
#include "support/region_module.h"

namespace {

using geometry_test::Grid;
using geometry_test::Kind;
using geometry_test::Picture;

constexpr int32_t kDepths[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64};

// A conventional bitmap of the given pixels; 12-bit ones are gray.
struct Bitmap {
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;
    BitmapHandle bm{};
    Bitmap(const Grid &g, int32_t bpp, uint32_t order = Z_ORDER_BGR,
           uint32_t view = Z_VIEW_TOP_LEFT) {
        if (bpp == 12) order = Z_ORDER_GRAY;
        EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, g.width, g.height,
                                 bpp, order, nullptr, view, nullptr, 0),
                  Z_SUCCESS);
        EXPECT_TRUE(geometry_test::store_grid(&bm, g));
    }
    Bitmap(int32_t w, int32_t h, int32_t bpp, uint32_t order, uint32_t view = Z_VIEW_TOP_LEFT) {
        EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, bpp, order,
                                 nullptr, view, nullptr, 0),
                  Z_SUCCESS);
    }
    ~Bitmap() { Z_FreeBitmap(&bm); }
    BitmapHandle *get() { return &bm; }
    Grid grid() { return geometry_test::load_grid(&bm); }
};

Grid gray_grid(int32_t w, int32_t h, std::vector<uint64_t> px) {
    return Grid{w, h, std::move(px)};
}

// An 8-bit picture whose palette is the gray ramp from black.
struct Gray8 : Bitmap {
    explicit Gray8(const Grid &g) : Bitmap(g, 8) {
        EXPECT_EQ(Z_CreateBitmapGrayPalette(get()), Z_SUCCESS);
    }
};

Grid nearest_reference(const Grid &g, int32_t wd, int32_t hd) {
    Grid o{wd, hd, std::vector<uint64_t>(size_t(wd) * hd)};
    for (int32_t y = 0; y < hd; ++y)
        for (int32_t x = 0; x < wd; ++x)
            o.px[size_t(y) * wd + x] =
                g.at(int32_t(int64_t(x) * g.width / wd), int32_t(int64_t(y) * g.height / hd));
    return o;
}

TEST(ResizeBitmap, SizeCompletionAndRefusals) {
    Bitmap b(geometry_test::random_grid(200, 100, 8, 1), 8);
    EXPECT_EQ(Z_SizeBitmap(nullptr, 10, 10, 0), Z_ERR_INVALID_PARAMETER);
    void *const data = b.bm.Data;
    EXPECT_EQ(Z_SizeBitmap(b.get(), 200, 100, Z_SIZE_AVERAGE), Z_SUCCESS);
    EXPECT_EQ(b.bm.Data, data);
    EXPECT_EQ(Z_SizeBitmap(b.get(), 0, 0, 0), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_SizeBitmap(b.get(), -1, 10, 0), Z_ERR_INVALID_PARAMETER);
    // Rows or storage past 32 bits are refused before anything is allocated.
    EXPECT_EQ(Z_SizeBitmap(b.get(), 0x7FFFFFF0, 1, 0), Z_ERR_TOO_LARGE);
    EXPECT_EQ(Z_SizeBitmap(b.get(), 70000, 70000, 0), Z_ERR_TOO_LARGE);
    EXPECT_EQ(b.bm.Width, 200);
    EXPECT_EQ(b.bm.Data, data);
    b.bm.StructSize = 12;
    EXPECT_EQ(Z_SizeBitmap(b.get(), 10, 10, 0), Z_ERR_BAD_STRUCT_SIZE);
    b.bm.StructSize = Z_BITMAPHANDLE_SIZE;
    ASSERT_EQ(Z_SizeBitmap(b.get(), 0, 50, 0), Z_SUCCESS);
    EXPECT_EQ(b.bm.Width, 100);
    EXPECT_EQ(b.bm.Height, 50);
    // A computed value below 1: 300 x 100 at width 1 would be 1 x 0.33.
    Bitmap wide(geometry_test::random_grid(300, 100, 8, 1), 8);
    EXPECT_EQ(Z_SizeBitmap(wide.get(), 1, 0, 0), Z_ERR_INVALID_PARAMETER);
    BitmapHandle empty{};
    ASSERT_EQ(Z_InitBitmap(&empty, Z_BITMAPHANDLE_SIZE, 10, 10, 8), Z_SUCCESS);
    EXPECT_EQ(Z_SizeBitmap(&empty, 5, 5, 0), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_ResizeBitmap(b.get(), &empty, 0), Z_ERR_NO_BITMAP);
    EXPECT_EQ(Z_ResizeBitmap(nullptr, b.get(), 0), Z_ERR_INVALID_PARAMETER);
    Bitmap other(geometry_test::random_grid(10, 10, 24, 2), 24);
    EXPECT_EQ(Z_ResizeBitmap(b.get(), other.get(), 0), Z_ERR_INVALID_PARAMETER);
}

// Nearest takes pixel (x * Ws / Wd, y * Hs / Hd) at every depth, growing and shrinking.
TEST(ResizeBitmap, NearestFollowsTheIntegerRuleAtEveryDepth) {
    struct Pair {
        int32_t ws, hs, wd, hd;
    };
    const Pair pairs[] = {
        {10, 4, 4, 10}, {4, 10, 10, 4}, {13, 7, 5, 16}, {9, 9, 31, 2}, {33, 3, 32, 3}};
    for (int32_t bpp : kDepths) {
        for (const Pair &p : pairs) {
            const Grid g = geometry_test::random_grid(p.ws, p.hs, bpp, uint32_t(bpp * 7 + p.wd));
            Bitmap b(g, bpp);
            ASSERT_EQ(Z_SizeBitmap(b.get(), p.wd, p.hd, Z_SIZE_NEAREST), Z_SUCCESS);
            EXPECT_EQ(b.grid(), nearest_reference(g, p.wd, p.hd))
                << "bpp " << bpp << " " << p.ws << "x" << p.hs << " -> " << p.wd << "x" << p.hd;
        }
    }
    // The columns of the examples: 10 to 4 and 4 to 10.
    const Grid ten = gray_grid(10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Bitmap b10(ten, 8);
    ASSERT_EQ(Z_SizeBitmap(b10.get(), 4, 1, 0), Z_SUCCESS);
    EXPECT_EQ(b10.grid().px, (std::vector<uint64_t>{0, 2, 5, 7}));
    Bitmap b4(gray_grid(4, 1, {0, 1, 2, 3}), 8);
    ASSERT_EQ(Z_SizeBitmap(b4.get(), 10, 1, 0), Z_SUCCESS);
    EXPECT_EQ(b4.grid().px, (std::vector<uint64_t>{0, 0, 0, 1, 1, 2, 2, 2, 3, 3}));
}

// Equal sizes copy every pixel, whatever the method and the working layout.
TEST(ResizeBitmap, EqualSizesCopyForEveryMethod) {
    const uint32_t methods[] = {Z_SIZE_NEAREST, Z_SIZE_KEEP_BLACK, Z_SIZE_AVERAGE, Z_SIZE_SPLINE};
    for (int32_t bpp : {1, 4, 8, 12, 16, 24, 32, 48, 64}) {
        const uint32_t order = bpp == 16 || bpp == 12 ? Z_ORDER_GRAY : Z_ORDER_BGR;
        for (uint32_t m : methods) {
            Grid g = geometry_test::random_grid(11, 6, bpp, uint32_t(bpp + m));
            Bitmap src(g, bpp, order);
            if (bpp == 4) {
                // Distinct colours, so dithering an exact colour gives its own index back.
                PaletteEntry p[16];
                for (int i = 0; i < 16; ++i) p[i] = {uint8_t(i * 16), uint8_t(255 - i * 8), 7, 0};
                ASSERT_EQ(Z_PutBitmapColors(src.get(), 0, 16, p), Z_SUCCESS);
            }
            Bitmap dst(11, 6, bpp, order);
            ASSERT_EQ(Z_CopyBitmapPalette(dst.get(), src.get()), Z_SUCCESS);
            ASSERT_EQ(Z_ResizeBitmap(src.get(), dst.get(), m), Z_SUCCESS) << bpp << " " << m;
            EXPECT_EQ(dst.grid().px, g.px) << "bpp " << bpp << " method " << m;
        }
    }
    // 16-bit colour goes through the 32-bit layout and back.
    Grid g16 = geometry_test::random_grid(7, 5, 16, 3);
    for (uint64_t &v : g16.px) v &= 0x7FFF;
    Bitmap src(g16, 16, Z_ORDER_BGR);
    ASSERT_EQ(Z_SizeBitmap(src.get(), 7, 5, Z_SIZE_AVERAGE), Z_SUCCESS);
    Bitmap dst(7, 5, 16, Z_ORDER_BGR);
    ASSERT_EQ(Z_ResizeBitmap(src.get(), dst.get(), Z_SIZE_AVERAGE), Z_SUCCESS);
    EXPECT_EQ(dst.grid(), g16);
}

TEST(ResizeBitmap, AveragingGivesKnownValues) {
    struct Case {
        int32_t ws, hs;
        std::vector<uint64_t> px;
        int32_t wd, hd;
        std::vector<uint64_t> want;
    };
    const Case cases[] = {
        {2, 1, {0, 255}, 1, 1, {127}},
        {3, 1, {30, 60, 90}, 2, 1, {40, 80}},
        {1, 3, {30, 60, 90}, 1, 2, {40, 80}},
        {2, 1, {0, 100}, 4, 1, {0, 0, 50, 100}},
        {1, 2, {0, 100}, 1, 4, {0, 0, 50, 100}},
        // Both directions: 2 x 2 to one pixel is the mean.
        {2, 2, {10, 20, 30, 41}, 1, 1, {25}},
    };
    for (const Case &c : cases) {
        Gray8 b(gray_grid(c.ws, c.hs, c.px));
        ASSERT_EQ(Z_SizeBitmap(b.get(), c.wd, c.hd, Z_SIZE_AVERAGE), Z_SUCCESS);
        EXPECT_EQ(b.grid().px, c.want) << c.ws << "x" << c.hs << " -> " << c.wd << "x" << c.hd;
    }
    // 24 bits: each channel apart.
    Bitmap rgb(gray_grid(3, 1, {0x0A141E, 0x3C2814, 0x5A5A5A}), 24);
    ASSERT_EQ(Z_SizeBitmap(rgb.get(), 2, 1, Z_SIZE_AVERAGE), Z_SUCCESS);
    EXPECT_EQ(rgb.grid().px, (std::vector<uint64_t>{0x1A1A1A, 0x504942}));
    // Signed 16-bit gray divides towards zero and keeps its sign.
    Bitmap s16(gray_grid(2, 1, {uint16_t(-100), uint16_t(-51)}), 16, Z_ORDER_GRAY);
    s16.bm.Flags |= Z_FLAG_SIGNED;
    ASSERT_EQ(Z_SizeBitmap(s16.get(), 1, 1, Z_SIZE_AVERAGE), Z_SUCCESS);
    EXPECT_EQ(int16_t(s16.grid().px[0]), -75);
    Bitmap s16v(gray_grid(1, 4, {uint16_t(-100), uint16_t(-51), 7, uint16_t(-8)}), 16,
                Z_ORDER_GRAY);
    s16v.bm.Flags |= Z_FLAG_SIGNED;
    ASSERT_EQ(Z_SizeBitmap(s16v.get(), 1, 2, Z_SIZE_AVERAGE), Z_SUCCESS);
    EXPECT_EQ(int16_t(s16v.grid().px[0]), -75);
    EXPECT_EQ(int16_t(s16v.grid().px[1]), 0);
    // Unsigned 16-bit gray is not capped at 255.
    Bitmap u16(gray_grid(2, 1, {60000, 65535}), 16, Z_ORDER_GRAY);
    ASSERT_EQ(Z_SizeBitmap(u16.get(), 1, 1, Z_SIZE_AVERAGE), Z_SUCCESS);
    EXPECT_EQ(u16.grid().px[0], 62767u);
    // The spline flag without a growing dimension averages.
    Gray8 sp(gray_grid(3, 1, {30, 60, 90}));
    ASSERT_EQ(Z_SizeBitmap(sp.get(), 2, 1, Z_SIZE_SPLINE), Z_SUCCESS);
    EXPECT_EQ(sp.grid().px, (std::vector<uint64_t>{40, 80}));
}

// Palette pictures average in 24 bits and are dithered back into their palette.
TEST(ResizeBitmap, PalettePicturesAreDitheredBack) {
    // Black and white 1-bit halves: the mean of a black and a white pixel lands between and
    // error diffusion gives a mix; pure areas stay pure.
    Grid g{8, 2, std::vector<uint64_t>(16, 0)};
    for (int32_t x = 4; x < 8; ++x) g.px[x] = g.px[8 + x] = 1;
    Bitmap b(g, 1);
    ASSERT_EQ(Z_SizeBitmap(b.get(), 4, 1, Z_SIZE_AVERAGE), Z_SUCCESS);
    EXPECT_EQ(b.grid().px, (std::vector<uint64_t>{0, 0, 1, 1}));
}

TEST(ResizeBitmap, SplineGrowsSmoothly) {
    // A ramp grows into a ramp; a flat picture stays flat.
    Gray8 ramp(gray_grid(2, 2, {0, 100, 0, 100}));
    ASSERT_EQ(Z_SizeBitmap(ramp.get(), 4, 3, Z_SIZE_SPLINE), Z_SUCCESS);
    for (int32_t y = 0; y < 3; ++y) {
        const Grid g = ramp.grid();
        EXPECT_EQ(g.at(0, y), 0u);
        EXPECT_EQ(g.at(2, y), 50u);
        EXPECT_EQ(g.at(3, y), 100u);
    }
    Bitmap flat(Grid{3, 3, std::vector<uint64_t>(9, 0x406080)}, 24);
    ASSERT_EQ(Z_SizeBitmap(flat.get(), 8, 7, Z_SIZE_SPLINE), Z_SUCCESS);
    EXPECT_EQ(flat.grid(), (Grid{8, 7, std::vector<uint64_t>(56, 0x406080)}));
}

// Shrinking a 1-bit picture by 4 keeping black (threshold 3 of a 4 x 4 box).
TEST(ResizeBitmap, KeepBlackCountsBlackPixels) {
    // Ramp from black: pixel value 0 is black, 1 white.
    Grid g{8, 8, std::vector<uint64_t>(64, 1)};
    for (int32_t y = 0; y < 4; ++y) g.px[size_t(y) * 8 + 1] = 0;  // a line through box (0, 0)
    g.px[5 * 8 + 6] = 0;                                          // one pixel in box (1, 1)
    for (int32_t x = 4; x < 7; ++x) g.px[2 * 8 + x] = 0;          // three pixels in box (1, 0)
    Bitmap b(g, 1);
    ASSERT_EQ(Z_CreateBitmapGrayPalette(b.get()), Z_SUCCESS);
    ASSERT_EQ(Z_SizeBitmap(b.get(), 2, 2, Z_SIZE_KEEP_BLACK | Z_SIZE_AVERAGE), Z_SUCCESS);
    EXPECT_EQ(b.grid().px, (std::vector<uint64_t>{0, 0, 1, 1}));
    // Ramp from white: value 1 is black.
    for (uint64_t &v : g.px) v ^= 1;
    Bitmap w(g, 1);
    const PaletteEntry white_black[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    ASSERT_EQ(Z_PutBitmapColors(w.get(), 0, 2, white_black), Z_SUCCESS);
    ASSERT_EQ(Z_SizeBitmap(w.get(), 2, 2, Z_SIZE_KEEP_BLACK), Z_SUCCESS);
    EXPECT_EQ(w.grid().px, (std::vector<uint64_t>{1, 1, 0, 0}));
    // On 8 bits the flag samples by nearest.
    const Grid g8 = geometry_test::random_grid(8, 8, 8, 4);
    Bitmap e(g8, 8);
    ASSERT_EQ(Z_SizeBitmap(e.get(), 3, 3, Z_SIZE_KEEP_BLACK), Z_SUCCESS);
    EXPECT_EQ(e.grid(), nearest_reference(g8, 3, 3));
}

// Keep-black against a direct count of each box, for block ratios and uneven ones, both black
// values: destination (x, y) counts the black pixels of source rows y * Hs / Hd on (at least one
// row) and columns x * Ws / Wd up to (x + 1) * Ws / Wd - 1 (one column when growing).
TEST(ResizeBitmap, KeepBlackMatchesDirectCounts) {
    struct Size {
        int32_t ws, hs, wd, hd;
    };
    const Size sizes[] = {{64, 16, 16, 4}, {52, 12, 13, 3}, {64, 24, 32, 8},
                          {64, 8, 8, 1},   {50, 30, 12, 7}, {13, 9, 20, 4}};
    for (const Size &z : sizes) {
        for (uint64_t black : {0u, 1u}) {
            Grid g = geometry_test::random_grid(z.ws, z.hs, 1, uint32_t(z.ws * 3 + z.hd + black));
            Bitmap b(g, 1);
            if (black == 1) {
                const PaletteEntry white_black[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
                ASSERT_EQ(Z_PutBitmapColors(b.get(), 0, 2, white_black), Z_SUCCESS);
            } else {
                ASSERT_EQ(Z_CreateBitmapGrayPalette(b.get()), Z_SUCCESS);
            }
            ASSERT_EQ(Z_SizeBitmap(b.get(), z.wd, z.hd, Z_SIZE_KEEP_BLACK), Z_SUCCESS);
            const uint32_t bx = std::max(1, z.ws / z.wd), by = std::max(1, z.hs / z.hd);
            const uint32_t s = Z_SQRT(bx * by);
            const int64_t t = s <= 2 ? 1 : s <= 4 ? s - 1 : s;
            const Grid out = b.grid();
            for (int32_t y = 0; y < z.hd; ++y) {
                const int64_t r0 = int64_t(y) * z.hs / z.hd;
                const int64_t rows = std::max<int64_t>(1, int64_t(y + 1) * z.hs / z.hd - r0);
                for (int32_t x = 0; x < z.wd; ++x) {
                    const int64_t c0 = int64_t(x) * z.ws / z.wd;
                    const int64_t c1 = std::max(c0 + 1, int64_t(x + 1) * z.ws / z.wd);
                    int64_t count = 0;
                    for (int64_t r = r0; r < r0 + rows; ++r)
                        for (int64_t c = c0; c < c1; ++c)
                            count +=
                                g.at(int32_t(c), int32_t(std::min<int64_t>(r, z.hs - 1))) == black;
                    const uint64_t want = count >= t ? black : 1 - black;
                    ASSERT_EQ(out.at(x, y), want)
                        << z.ws << "x" << z.hs << " -> " << z.wd << "x" << z.hd << " black "
                        << black << " at " << x << "," << y;
                }
            }
        }
    }
}

// Between top-left and bottom-left perspectives the stored rows are written in reverse, so the
// displayed picture stays upright.
TEST(ResizeBitmap, BottomLeftDestinationKeepsThePictureUpright) {
    for (uint32_t m : {Z_SIZE_NEAREST, Z_SIZE_KEEP_BLACK, Z_SIZE_AVERAGE, Z_SIZE_SPLINE}) {
        for (const auto [wd, hd] : {std::pair{13, 5}, std::pair{6, 12}}) {
            const int32_t bpp = m == Z_SIZE_KEEP_BLACK ? 1 : 24;
            const Grid g = geometry_test::random_grid(9, 7, bpp, m + 11);
            Bitmap src(g, bpp);
            Bitmap same(wd, hd, bpp, Z_ORDER_BGR);
            Bitmap bottom(wd, hd, bpp, Z_ORDER_BGR, Z_VIEW_BOTTOM_LEFT);
            if (bpp == 1) {
                ASSERT_EQ(Z_CreateBitmapGrayPalette(src.get()), Z_SUCCESS);
                ASSERT_EQ(Z_CopyBitmapPalette(same.get(), src.get()), Z_SUCCESS);
                ASSERT_EQ(Z_CopyBitmapPalette(bottom.get(), src.get()), Z_SUCCESS);
            }
            ASSERT_EQ(Z_ResizeBitmap(src.get(), same.get(), m), Z_SUCCESS);
            ASSERT_EQ(Z_ResizeBitmap(src.get(), bottom.get(), m), Z_SUCCESS);
            EXPECT_EQ(bottom.grid().px, geometry_test::flipped(same.grid()).px)
                << "method " << m << " to " << wd << "x" << hd;
        }
    }
}

// Every storage kind serves as a source and as the kind of the result.
TEST(ResizeBitmap, EveryStorageKind) {
    for (Kind kind : geometry_test::kAllKinds) {
        for (int32_t bpp : {1, 8, 24}) {
            if (!geometry_test::kind_supports(kind, bpp, 9)) continue;
            const Grid g = geometry_test::random_grid(21, 9, bpp, uint32_t(bpp) + 5);
            for (uint32_t m : {Z_SIZE_NEAREST, Z_SIZE_AVERAGE, Z_SIZE_KEEP_BLACK}) {
                Bitmap plain(g, bpp);
                Picture pic(kind, 21, 9, bpp);
                ASSERT_EQ(pic.status(), Z_SUCCESS);
                ASSERT_EQ(Z_CopyBitmapPalette(pic.get(), plain.get()), Z_SUCCESS);
                pic.get()->ViewPerspective = plain.bm.ViewPerspective;
                ASSERT_TRUE(geometry_test::store_grid(pic.get(), g));
                ASSERT_EQ(Z_SizeBitmap(plain.get(), 8, 13, m), Z_SUCCESS);
                ASSERT_EQ(Z_SizeBitmap(pic.get(), 8, 13, m), Z_SUCCESS)
                    << geometry_test::kind_name(kind) << " bpp " << bpp << " method " << m;
                EXPECT_EQ(geometry_test::load_grid(pic.get()).px, plain.grid().px)
                    << geometry_test::kind_name(kind) << " bpp " << bpp << " method " << m;
            }
        }
    }
}

class ResizeProgress : public test_support::ProgressTest {};

TEST_F(ResizeProgress, ReportsPerRowAndStops) {
    Bitmap b(geometry_test::random_grid(20, 10, 24, 6), 24);
    ASSERT_EQ(Z_SizeBitmap(b.get(), 10, 4, Z_SIZE_AVERAGE), Z_SUCCESS);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 25, 50, 75, 100}));
    for (uint32_t m : {Z_SIZE_NEAREST, Z_SIZE_AVERAGE, Z_SIZE_SPLINE}) {
        rec_.seen.clear();
        rec_.stop_at = 50;
        rec_.answer = -42;
        void *const data = b.bm.Data;
        EXPECT_EQ(Z_SizeBitmap(b.get(), 30, 4, m), -42) << m;
        EXPECT_EQ(b.bm.Width, 10);
        EXPECT_EQ(b.bm.Data, data);
    }
}

// The region is scaled once, and overlays that follow the bitmap are moved and resized once,
// whatever the method.
TEST(ResizeBitmap, RegionAndOverlaysScaledOnce) {
    test_support::ScopedRegionModule regions;
    for (uint32_t m : {Z_SIZE_NEAREST, Z_SIZE_AVERAGE, Z_SIZE_SPLINE}) {
        Bitmap b(geometry_test::random_grid(40, 20, 24, 7), 24);
        test_support::SetRectRegion(b.get(), {{4, 2, 20, 10}});
        auto *set = static_cast<OverlaySet *>(Z_OsAllocInit(Z_OVERLAYSET_SIZE, 1));
        set->StructSize = Z_OVERLAYSET_SIZE;
        for (int i : {2, 5}) {
            set->Entry[i].Bitmap =
                static_cast<BitmapHandle *>(Z_OsAllocInit(Z_BITMAPHANDLE_SIZE, 1));
            ASSERT_EQ(Z_CreateBitmap(set->Entry[i].Bitmap, Z_BITMAPHANDLE_SIZE, 1, 8, 6, 1, 0,
                                     nullptr, 0, nullptr, 0),
                      Z_SUCCESS);
            set->Entry[i].X = 10;
            set->Entry[i].Y = 6;
        }
        set->Entry[2].Flags = Z_OVERLAY_FOLLOWS_BITMAP;
        b.bm.Overlays = set;
        ASSERT_EQ(Z_SizeBitmap(b.get(), 80, 10, m), Z_SUCCESS);
        const auto rects = test_support::RegionRects(b.get());
        ASSERT_EQ(rects.size(), 1u) << m;
        EXPECT_EQ(rects[0].left, 8);
        EXPECT_EQ(rects[0].right, 40);
        EXPECT_EQ(rects[0].top, 1);
        EXPECT_EQ(rects[0].bottom, 5);
        const OverlayEntry &follows = b.bm.Overlays->Entry[2];
        const OverlayEntry &stays = b.bm.Overlays->Entry[5];
        const int32_t fx = follows.X, fy = follows.Y, sx = stays.X;
        EXPECT_EQ(fx, 20);
        EXPECT_EQ(fy, 3);
        EXPECT_EQ(follows.Bitmap->Width, 16) << m;
        EXPECT_EQ(follows.Bitmap->Height, 3) << m;
        EXPECT_EQ(sx, 10);
        EXPECT_EQ(stays.Bitmap->Width, 8);
    }
    EXPECT_EQ(test_support::LiveRegionObjects(), 0);
}

// Z_ResizeBitmap scales the destination's own overlays once, with every method.
TEST(ResizeBitmap, DestinationOverlaysScaledOnce) {
    for (uint32_t m : {Z_SIZE_NEAREST, Z_SIZE_AVERAGE, Z_SIZE_SPLINE}) {
        Bitmap src(geometry_test::random_grid(20, 20, 24, 8), 24);
        Bitmap dst(40, 10, 24, Z_ORDER_BGR);
        auto *set = static_cast<OverlaySet *>(Z_OsAllocInit(Z_OVERLAYSET_SIZE, 1));
        set->StructSize = Z_OVERLAYSET_SIZE;
        set->Entry[0].Bitmap = static_cast<BitmapHandle *>(Z_OsAllocInit(Z_BITMAPHANDLE_SIZE, 1));
        ASSERT_EQ(Z_CreateBitmap(set->Entry[0].Bitmap, Z_BITMAPHANDLE_SIZE, 1, 4, 4, 1, 0, nullptr,
                                 0, nullptr, 0),
                  Z_SUCCESS);
        set->Entry[0].Flags = Z_OVERLAY_FOLLOWS_BITMAP;
        set->Entry[0].X = 4;
        dst.bm.Overlays = set;
        ASSERT_EQ(Z_ResizeBitmap(src.get(), dst.get(), m), Z_SUCCESS);
        const int32_t x = set->Entry[0].X;
        EXPECT_EQ(x, 8) << m;
        EXPECT_EQ(set->Entry[0].Bitmap->Width, 8) << m;
        EXPECT_EQ(set->Entry[0].Bitmap->Height, 2) << m;
    }
}

}  // namespace
