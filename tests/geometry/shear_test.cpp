// Shear: shapes and shifts for every depth against a model of the row walk, negative and vertical
// shears, the compressed store, progress, undo on failure and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "color/fill_row.h"
#include "geometry/overlay_fixture.h"
#include "geometry/picture.h"
#include "orvakit.h"
#include "support/progress_recorder.h"

namespace {

using namespace geometry_test;

// Lets the library write one pixel in the bitmap's own format and reads it back as the number a
// Grid holds, so the models can compare stored values instead of Z_COLORs.
uint64_t fill_value(BitmapHandle *bm, Z_COLOR color) {
    uint8_t px[16] = {};
    z::color::fill_row_with_color(*bm, color, px, 1);
    return read_pixel(px, 0, bm->BitsPerPixel);
}

// Row shifts of a horizontal shear by a >= 0 of a picture stored top-down (perspective 1): the
// bottom row is processed first with shift 0.
std::vector<int64_t> model_shifts(int32_t h, int32_t a) {
    // Walks like a line drawer: each row adds the whole part of sine over cosine, and the
    // remainders build up to an extra step. At 60 degrees the values are 14189 and 8192, so each
    // row adds 1 and 5997 remains, and the shifts run 0, 1, 3 from the bottom up.
    const int64_t s = Z_SinValue(a), c = Z_CosValue(a);
    std::vector<int64_t> shift(h);
    int64_t sh = 0, rem = 0;
    for (int32_t k = 0; k < h; ++k) {
        shift[h - 1 - k] = sh;
        sh += s / c;
        rem += s % c;
        // The comparison is strict, so a remainder equal to the cosine waits for the next row. The
        // comma keeps both changes under the one condition.
        if (rem > c) rem -= c, ++sh;
    }
    return shift;
}

Grid model_shear(const Grid &g, int32_t angle, uint64_t fill) {
    const int32_t a = angle < 0 ? -angle : angle;
    // Counts all rows although the bottom one does not move. At 45 degrees ten rows add 10 columns
    // while the largest shift is 9, so one column holds nothing but fill. No shift exceeds this
    // value, which keeps each index below inside the row.
    const int64_t added = int64_t{g.height} * Z_SinValue(a) / Z_CosValue(a);
    const auto shift = model_shifts(g.height, a);
    const int32_t w = g.width + int32_t(added);
    Grid o{w, g.height, std::vector<uint64_t>(size_t(w) * g.height, fill)};
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) {
            // A negative angle is the mirror image of the positive one.
            const int32_t nx =
                angle < 0 ? w - 1 - int32_t(shift[y]) - (g.width - 1 - x) : int32_t(shift[y]) + x;
            // For a negative angle the shift counts from the right edge: in a 10-pixel row widened
            // to 20, pixel 9 of the unshifted bottom row lands in column 19.
            o.px[size_t(y) * w + nx] = g.at(x, y);
        }
    }
    return o;
}

// The fills are not zero, so uncovered pixels cannot pass just because memory was cleared. The
// value 1 fits even a one-bit pixel, and 0xABC fits in 12 bits.
Z_COLOR fill_for(int32_t bpp) {
    if (bpp <= 8) return 0x01000000u | 1u;
    if (bpp == 12 || bpp == 16) return 0x04000000u | 0x0ABCu;
    return 0x00123456u;
}

TEST(Shear, ShapesAndShiftsForEveryDepth) {
    for (int32_t bpp : {1, 2, 3, 4, 5, 7, 8, 12, 16, 24, 32, 48, 64}) {
        // Angles are in hundredths of a degree. 0 checks that nothing moves or grows.
        for (int32_t angle : {0, 4500, -4500, 1000, -2777, 6000}) {
            for (auto [w, h] : {std::pair{10, 10}, std::pair{13, 5}, std::pair{3, 17}}) {
                Picture p(Kind::Conventional, w, h, bpp);
                ASSERT_EQ(p.status(), Z_SUCCESS);
                BitmapHandle *bm = p.get();
                // model_shifts assumes rows stored top-down, so the perspective is set explicitly
                // before the shear.
                bm->ViewPerspective = Z_VIEW_TOP_LEFT;
                if (bpp == 12 || bpp == 16) bm->Order = Z_ORDER_GRAY;
                // The sum may be negative, as with 1 bit and -4500; the conversion to unsigned
                // wraps in a defined way and still gives a repeatable seed.
                const Grid g = random_grid(w, h, bpp, uint32_t(bpp * 1000 + angle + w));
                ASSERT_TRUE(store_grid(bm, g));
                const Z_COLOR fill = fill_for(bpp);
                // Taken after the order is set, so the fill is written in the format the shear
                // will meet.
                const uint64_t fv = fill_value(bm, fill);
                ASSERT_EQ(Z_ShearBitmap(bm, angle, 1, fill), Z_SUCCESS);
                EXPECT_EQ(load_grid(bm), model_shear(g, angle, fv))
                    << "bpp " << bpp << " angle " << angle << " " << w << "x" << h;
            }
        }
    }
}

TEST(Shear, FortyFiveDegreesOnTenByTen) {
    Picture p(Kind::Conventional, 10, 10, 8);
    BitmapHandle *bm = p.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    ASSERT_TRUE(store_grid(bm, random_grid(10, 10, 8, 1)));
    ASSERT_EQ(Z_ShearBitmap(bm, 4500, 1, 0), Z_SUCCESS);
    EXPECT_EQ(bm->Width, 20);
    // Checks the model itself against shifts that can be counted by hand, since the other tests
    // rely on it.
    EXPECT_EQ(model_shifts(10, 4500), (std::vector<int64_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

// Rows stored bottom-up are processed from stored row 0, which then stays unshifted.
TEST(Shear, BottomUpRowsStartFromRowZero) {
    Picture p(Kind::Conventional, 4, 3, 8);
    BitmapHandle *bm = p.get();
    bm->ViewPerspective = Z_VIEW_BOTTOM_LEFT;
    const Grid g = random_grid(4, 3, 8, 2);
    ASSERT_TRUE(store_grid(bm, g));
    ASSERT_EQ(Z_ShearBitmap(bm, 4500, 1, 0x01000000), Z_SUCCESS);
    const Grid out = load_grid(bm);
    ASSERT_EQ(out.width, 7);
    for (int32_t y = 0; y < 3; ++y) {
        // At 45 degrees each stored row moves one pixel further than the row before it, so row y
        // is shifted by y and the width is 4 + 3 = 7.
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(out.at(x + y, y), g.at(x, y));
    }
}

TEST(Shear, VerticalGrowsTheHeight) {
    Picture p(Kind::Conventional, 6, 4, 24);
    BitmapHandle *bm = p.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    const Grid g = random_grid(6, 4, 24, 4);
    ASSERT_TRUE(store_grid(bm, g));
    // A third argument of 0 shears the columns: six columns at one pixel each add 6 to the height
    // of 4.
    ASSERT_EQ(Z_ShearBitmap(bm, 4500, 0, 0), Z_SUCCESS);
    EXPECT_EQ(bm->Width, 6);
    EXPECT_EQ(bm->Height, 10);
    // The model: turn clockwise, shear the rows, turn back.
    const uint64_t fv = fill_value(bm, 0);
    // The turned picture is 4 x 6, the model widens it to 10 x 6, and turning back gives 6 x 10.
    EXPECT_EQ(load_grid(bm), turned(model_shear(turned(g, true), 4500, fv), false));

    // A transposed perspective turns the meaning of the flag: horizontal shears stored columns.
    Picture t(Kind::Conventional, 6, 4, 8);
    t.get()->ViewPerspective = Z_VIEW_LEFT_TOP;
    ASSERT_EQ(Z_ShearBitmap(t.get(), 4500, 1, 0), Z_SUCCESS);
    EXPECT_EQ(t.get()->Width, 6);
    EXPECT_EQ(t.get()->Height, 10);
}

TEST(Shear, CompressedRowsMatchPlainRows) {
    // 80 degrees makes the rows much longer: 9 * 16135 / 2845 = 51 extra columns on a width of 37.
    for (int32_t angle : {3000, -3000, 8000}) {
        Picture plain(Kind::Conventional, 37, 9, 1);
        Picture runs(Kind::Compressed, 37, 9, 1);
        ASSERT_EQ(runs.status(), Z_SUCCESS);
        for (BitmapHandle *bm : {plain.get(), runs.get()}) {
            bm->ViewPerspective = Z_VIEW_TOP_LEFT;
            ASSERT_TRUE(store_grid(bm, random_grid(37, 9, 1, 9)));
            ASSERT_EQ(Z_ShearBitmap(bm, angle, 1, 0x01000001), Z_SUCCESS);
        }
        // Without this check, a shear that silently turned the picture into plain rows would still
        // pass the comparison below.
        EXPECT_TRUE(runs.get()->Flags & Z_FLAG_COMPRESSED);
        EXPECT_EQ(load_grid(runs.get()), load_grid(plain.get())) << angle;
    }
}

TEST(Shear, EveryKindGivesTheSamePicture) {
    orva_test::ThresholdsGuard thresholds;
    orva_test::TempDirGuard temp;
    Grid reference;
    for (Kind kind : kAllKinds) {
        if (!kind_supports(kind, 8, 6)) continue;
        Picture p(kind, 9, 6, 8);
        ASSERT_EQ(p.status(), Z_SUCCESS) << kind_name(kind);
        p.get()->ViewPerspective = Z_VIEW_TOP_LEFT;
        ASSERT_TRUE(store_grid(p.get(), random_grid(9, 6, 8, 5)));
        ASSERT_EQ(Z_ShearBitmap(p.get(), -2000, 0, 0x01000000), Z_SUCCESS) << kind_name(kind);
        const Grid got = load_grid(p.get());
        // The first supported kind supplies the reference, and all later kinds are measured
        // against it.
        if (reference.px.empty()) reference = got;
        EXPECT_EQ(got, reference) << kind_name(kind);
    }
}

// An overlay moves with the rows it covers and is sheared with them; a negative angle mirrors it.
TEST(Shear, OverlaysFollow) {
    // The overlay is 2 x 2 at (1, 3). At 45 degrees it moves to 1 + 5 = 6. Mirrored, its right
    // edge lies 7 + 5 = 12 from the right side of the 20-pixel row, and with its new width of 4
    // that gives X = 20 - 12 - 4 = 4.
    for (auto [angle, x] : {std::pair{4500, 6}, std::pair{-4500, 4}}) {
        Picture p(Kind::Conventional, 10, 10, 8);
        BitmapHandle *bm = p.get();
        bm->ViewPerspective = Z_VIEW_TOP_LEFT;
        Overlaid o(bm, 2, 2, 1, 3);
        ASSERT_EQ(Z_ShearBitmap(bm, angle, 1, 0), Z_SUCCESS);
        const OverlayEntry &e = bm->Overlays->Entry[0];
        // (10 - 3 - 2) rows below the overlay, one pixel each at 45 degrees.
        EXPECT_EQ(e.X, x) << angle;
        EXPECT_EQ(e.Y, 3);
        EXPECT_EQ(e.Bitmap->Width, 4);
        EXPECT_EQ(e.Bitmap->Height, 2);
    }
}

TEST(Shear, Refusals) {
    EXPECT_EQ(Z_ShearBitmap(nullptr, 100, 1, 0), Z_ERR_NO_BITMAP);
    Picture p(Kind::Conventional, 5, 5, 8);
    BitmapHandle *bm = p.get();
    const BitmapHandle before = *bm;
    // At 90 degrees the cosine is 0 and the row shift has no finite value.
    EXPECT_EQ(Z_ShearBitmap(bm, 9000, 1, 0), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_ShearBitmap(bm, -9000, 0, 0), Z_ERR_INVALID_PARAMETER);
    // INT32_MIN has no positive counterpart in 32 bits, so it must be refused without relying on
    // its absolute value.
    EXPECT_EQ(Z_ShearBitmap(bm, INT32_MIN, 0, 0), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(0, std::memcmp(&before, bm, sizeof before));
    bm->StructSize = 7;
    EXPECT_EQ(Z_ShearBitmap(bm, 100, 1, 0), Z_ERR_BAD_STRUCT_SIZE);
    // Put back so that the picture is released through a valid handle.
    bm->StructSize = Z_BITMAPHANDLE_SIZE;

    // A result row that would not fit: the vertical turn and reversal are undone.
    BitmapHandle tall{};
    ASSERT_EQ(Z_CreateBitmap(&tall, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 3, 1000000, 1, 0,
                             nullptr, 1, nullptr, 0),
              Z_SUCCESS);
    const BitmapHandle tall_before = tall;
    // At 89.99 degrees the table values are 16384 and 3, so a million rows would add about 5.46
    // billion columns, more than a 32-bit width can hold.
    EXPECT_EQ(Z_ShearBitmap(&tall, 8999, 1, 0), Z_ERR_TOO_LARGE);
    EXPECT_EQ(tall.Width, tall_before.Width);
    EXPECT_EQ(tall.Height, tall_before.Height);
    Z_FreeBitmap(&tall);
}

class ShearProgress : public test_support::ProgressTest {};

// A stop in any phase leaves the caller's pixels and geometry as they were.
TEST_F(ShearProgress, StopsUndoTheTurnAndTheReversal) {
    int tried = 0;
    for (int32_t stop : {0, 10, 25, 50, 80, 95}) {
        Picture p(Kind::Conventional, 7, 12, 8);
        BitmapHandle *bm = p.get();
        bm->ViewPerspective = Z_VIEW_TOP_LEFT;
        const Grid g = random_grid(7, 12, 8, 6);
        ASSERT_TRUE(store_grid(bm, g));
        rec_.seen.clear();
        rec_.stop_at = -1;
        // Runs once without a stop to collect the percentages reported for this size and angle.
        ASSERT_EQ(Z_ShearBitmap(bm, -1500, 0, 0), Z_SUCCESS);  // learn what is reported
        const auto seen = rec_.seen;
        EXPECT_EQ(seen.front(), 0);
        EXPECT_EQ(seen.back(), 100);
        // A percentage that is never reported could not trigger the stop, so it is passed over and
        // not counted.
        if (std::find(seen.begin(), seen.end(), stop) == seen.end()) continue;
        ++tried;

        Picture q(Kind::Conventional, 7, 12, 8);
        BitmapHandle *b2 = q.get();
        b2->ViewPerspective = Z_VIEW_TOP_LEFT;
        ASSERT_TRUE(store_grid(b2, g));
        rec_.stop_at = stop;
        // An arbitrary answer that the shear must hand back unchanged as its own result.
        rec_.answer = -55;
        EXPECT_EQ(Z_ShearBitmap(b2, -1500, 0, 0), -55) << stop;
        EXPECT_EQ(b2->Width, 7);
        EXPECT_EQ(b2->Height, 12);
        EXPECT_EQ(load_grid(b2), g) << stop;
        rec_.stop_at = -1;
    }
    // Keeps the test from passing without having tried anything if the reported percentages
    // change.
    EXPECT_GE(tried, 4);  // stops in the turn, the reversal, the rows and the turn back
}

}  // namespace
