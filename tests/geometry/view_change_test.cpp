// Moving pixels between view perspectives: the displayed picture stays the same for every pair of
// codes and every storage kind; copies, equal codes and refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "geometry/picture.h"
#include "orvakit.h"
#include "support/progress_recorder.h"

namespace {

using namespace geometry_test;

// The picture as displayed: display pixel (X, Y) is the stored pixel that Z_PointToBitmap gives.
Grid displayed(BitmapHandle *bm) {
    const Grid stored = load_grid(bm);
    // Codes 5 to 8 exchange the axes, so the displayed size is Height by Width: a stored 7 x 5
    // bitmap is displayed 5 wide and 7 high.
    const bool t = bm->ViewPerspective >= 5;
    const int32_t dw = t ? bm->Height : bm->Width, dh = t ? bm->Width : bm->Height;
    Grid d{dw, dh, std::vector<uint64_t>(size_t(dw) * dh)};
    for (int32_t y = 0; y < dh; ++y) {
        for (int32_t x = 0; x < dw; ++x) {
            // Z_PointToBitmap converts in place, so it gets copies and the loop counters stay
            // intact. Its status is checked with EXPECT because a gtest ASSERT cannot be used in a
            // function that returns a value.
            int32_t sx = x, sy = y;
            EXPECT_EQ(Z_PointToBitmap(bm, Z_VIEW_TOP_LEFT, &sx, &sy), Z_SUCCESS);
            d.px[size_t(y) * dw + x] = stored.at(sx, sy);
        }
    }
    return d;
}

// The sides 7 and 5 differ so that a missed exchange of width and height shows. A fresh picture
// per pair keeps one conversion from feeding the next.
TEST(ViewChange, DisplayedPictureKeptForEveryPairAndKind) {
    orva_test::ThresholdsGuard thresholds;
    orva_test::TempDirGuard temp;
    for (Kind kind : kAllKinds) {
        const int32_t bpp = kind == Kind::Compressed ? 1 : 8;
        if (!kind_supports(kind, bpp, 5)) continue;
        for (uint32_t from = 1; from <= 8; ++from) {
            for (int32_t to = 1; to <= 8; ++to) {
                Picture p(kind, 7, 5, bpp);
                ASSERT_EQ(p.status(), Z_SUCCESS) << kind_name(kind);
                BitmapHandle *bm = p.get();
                bm->ViewPerspective = from;
                // The seed runs from 9 for 1->1 to 72 for 8->8 without repeats, so each pair of
                // codes has its own.
                ASSERT_TRUE(store_grid(bm, random_grid(7, 5, bpp, from * 8 + to)));
                const Grid before = displayed(bm);
                ASSERT_EQ(Z_ChangeBitmapViewPerspective(nullptr, bm, 0, to), Z_SUCCESS)
                    << kind_name(kind) << " " << from << "->" << to;
                EXPECT_EQ(bm->ViewPerspective, uint32_t(to));
                // The sides change places when exactly one of the two codes is 5 or more: 2->6
                // turns 7 x 5 into 5 x 7, while 6->8 keeps Width at 7.
                const bool swapped = (from >= 5) != (to >= 5);
                EXPECT_EQ(bm->Width, swapped ? 5 : 7);
                EXPECT_EQ(displayed(bm), before) << kind_name(kind) << " " << from << "->" << to;
            }
        }
    }
}

TEST(ViewChange, IntoADestination) {
    Picture p(Kind::Conventional, 6, 4, 24);
    BitmapHandle *src = p.get();
    src->ViewPerspective = Z_VIEW_TOP_LEFT;
    const Grid g = random_grid(6, 4, 24, 3);
    ASSERT_TRUE(store_grid(src, g));
    BitmapHandle dst{};
    ASSERT_EQ(Z_ChangeBitmapViewPerspective(&dst, src, Z_BITMAPHANDLE_SIZE, Z_VIEW_LEFT_BOTTOM),
              Z_SUCCESS);
    EXPECT_EQ(load_grid(src), g);  // the source keeps its pixels and code
    EXPECT_EQ(src->ViewPerspective, uint32_t(Z_VIEW_TOP_LEFT));
    EXPECT_EQ(dst.ViewPerspective, uint32_t(Z_VIEW_LEFT_BOTTOM));
    EXPECT_EQ(displayed(&dst), displayed(src));
    Z_FreeBitmap(&dst);

    // The same code: a plain copy.
    BitmapHandle same{};
    ASSERT_EQ(Z_ChangeBitmapViewPerspective(&same, src, Z_BITMAPHANDLE_SIZE, Z_VIEW_TOP_LEFT),
              Z_SUCCESS);
    EXPECT_EQ(load_grid(&same), g);
    Z_FreeBitmap(&same);

    // In place to the bitmap's own code changes nothing.
    const BitmapHandle before = *src;
    // The comparison below covers the whole record, pixel pointer included, so it also fails if
    // the pixels move to a new buffer.
    EXPECT_EQ(Z_ChangeBitmapViewPerspective(src, src, Z_BITMAPHANDLE_SIZE, Z_VIEW_TOP_LEFT),
              Z_SUCCESS);
    EXPECT_EQ(0, std::memcmp(&before, src, sizeof before));
}

class ViewChangeProgress : public test_support::ProgressTest {};

TEST_F(ViewChangeProgress, SilentAndRefusals) {
    Picture p(Kind::Conventional, 6, 4, 8);
    BitmapHandle *bm = p.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    ASSERT_EQ(Z_ChangeBitmapViewPerspective(nullptr, bm, 0, Z_VIEW_RIGHT_BOTTOM), Z_SUCCESS);
    EXPECT_TRUE(rec_.seen.empty());  // the inner flip and turn report nothing

    // Taken after the successful change, so it holds the new code. The memcmp against it must come
    // before StructSize is altered further down.
    const BitmapHandle before = *bm;
    EXPECT_EQ(Z_ChangeBitmapViewPerspective(nullptr, bm, 0, 9), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_ChangeBitmapViewPerspective(nullptr, bm, 0, 0), Z_ERR_INVALID_PARAMETER);
    BitmapHandle dst{};
    EXPECT_EQ(Z_ChangeBitmapViewPerspective(&dst, bm, 100, 2), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(0, std::memcmp(&before, bm, sizeof before));
    EXPECT_EQ(Z_ChangeBitmapViewPerspective(nullptr, nullptr, 0, 2), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_IntChangeBitmapViewPerspective(nullptr, nullptr, 0, 2, 0), Z_ERR_INVALID_PARAMETER);
    // Z_InitBitmap sets up the record without allocating pixels; a bitmap with nothing to move is
    // refused, not passed as a success.
    BitmapHandle empty{};
    Z_InitBitmap(&empty, Z_BITMAPHANDLE_SIZE, 4, 4, 8);
    EXPECT_EQ(Z_ChangeBitmapViewPerspective(nullptr, &empty, 0, 2), Z_ERR_INVALID_PARAMETER);
    bm->StructSize = 1;
    EXPECT_EQ(Z_ChangeBitmapViewPerspective(nullptr, bm, 0, 2), Z_ERR_BAD_STRUCT_SIZE);
    // p still holds this record, so the valid size is restored before p goes out of scope.
    bm->StructSize = Z_BITMAPHANDLE_SIZE;
}

}  // namespace
