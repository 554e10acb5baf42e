// Overlays that follow their bitmap through every geometry operation: after each, the overlay's
// displayed pixels must sit where the operation took the owner's displayed pixels under them,
// computed here from the operation's displayed-coordinate mapping alone. Overlays without the
// follow flag stay where they were, untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "composite/overlay_support.h"

namespace {

using overlay_test::make;
using overlay_test::pixel1;
using overlay_test::set_pixel1;

using Point = std::pair<int32_t, int32_t>;
using Points = std::set<Point>;

// Displayed position of stored pixel (c, r) of a w x h record in perspective `code`.
Point displayed(int32_t code, int32_t w, int32_t h, int32_t c, int32_t r) {
    // Codes 1 to 4 keep rows as rows and only mirror them; codes 5 to 8 swap the axes, so the
    // displayed size becomes h x w. For a 37 x 23 record, stored pixel (0, 0) shows at (36, 0)
    // under code 2 and at (22, 0) under code 6.
    switch (code) {
        case 2:
            return {w - 1 - c, r};
        case 3:
            return {w - 1 - c, h - 1 - r};
        case 4:
            return {c, h - 1 - r};
        case 5:
            return {r, c};
        case 6:
            return {h - 1 - r, c};
        case 7:
            return {h - 1 - r, w - 1 - c};
        case 8:
            return {r, w - 1 - c};
        default:
            return {c, r};
    }
}

// The set pixels of overlay `index` in the owner's displayed coordinates.
Points overlay_points(BitmapHandle &owner, int index) {
    // The position of an entry is in the owner's displayed coordinates, while its pixels go
    // through the overlay's own perspective. Adding the two makes overlays stored in different
    // perspectives comparable as plain sets of points.
    const OverlayEntry &e = owner.Overlays->Entry[index];
    BitmapHandle &ov = *e.Bitmap;
    Points p;
    for (int32_t r = 0; r < ov.Height; ++r) {
        for (int32_t c = 0; c < ov.Width; ++c) {
            // Clear pixels are left out, so a comparison of two results sees the picture and not
            // the size of the overlay's box.
            if (!pixel1(ov, c, r)) continue;
            const Point d =
                displayed(static_cast<int32_t>(ov.ViewPerspective), ov.Width, ov.Height, c, r);
            p.insert({e.X + d.first, e.Y + d.second});
        }
    }
    return p;
}

// Owner with overlay 2 (follows) and overlay 5 (does not), both asymmetric 1-bit patterns, stored
// in `overlay_view`.
void add_overlays(BitmapHandle &owner, int32_t overlay_view = Z_VIEW_TOP_LEFT) {
    // Overlay 2 covers x 4 to 12 and y 6 to 10 when it is stored top-left. The expected numbers in
    // the rotation and shear tests are built on this box, so a change here must be carried over to
    // them.
    const struct {
        int index;
        int32_t x, y, w, h;
        uint32_t flags;
    } placements[] = {{2, 4, 6, 9, 5, Z_OVERLAY_FOLLOWS_BITMAP}, {5, 1, 1, 6, 3, 0}};
    for (const auto &s : placements) {
        BitmapHandle ov = make(s.w, s.h, 1, overlay_view);
        for (int32_t r = 0; r < s.h; ++r) {
            // For the 9 x 5 overlay this sets 12 pixels, those where c + r is a multiple of 4.
            for (int32_t c = 0; c < s.w; ++c) set_pixel1(ov, c, r, (c * 7 + r * 3) % 4 == 0);
        }
        set_pixel1(ov, s.w - 1, 0, 1);  // a corner that tells every mirror and turn apart
        OverlayAttributes a = overlay_test::attributes();
        a.X = s.x;
        a.Y = s.y;
        a.Flags = s.flags;
        // Only the fields named by the mask are meant to be taken from `a`, so position and flags
        // are both listed. The entry gets its attributes first and its pixels in the next call.
        ASSERT_EQ(Z_SetOverlayAttributes(&owner, static_cast<uint32_t>(s.index), &a,
                                         Z_OVERLAYATTR_POSITION | Z_OVERLAYATTR_FLAGS),
                  Z_SUCCESS);
        ASSERT_EQ(
            Z_SetOverlayBitmap(&owner, static_cast<uint32_t>(s.index), &ov, Z_OVERLAY_BITMAP_MOVE),
            Z_SUCCESS);
    }
}

// One row of the table: `run` performs the real call, while `map` predicts the result without
// looking at any bitmap. The two must describe the same operation, since the test compares one
// with the other.
struct Operation {
    const char *name;
    // For codes 5 to 8 the tests swap width and height before calling `map`, which works in
    // displayed coordinates.
    int32_t view;  // owner perspective
    // Runs the operation; the result (the owner itself, or a new record) goes to `out`.
    std::function<Z_STATUS(BitmapHandle &owner, BitmapHandle &out)> run;
    // Where a displayed pixel of the owner (displayed size dw x dh) goes.
    std::function<Points(Point, int32_t dw, int32_t dh)> map;
    // False means that the result arrives in `out` and the owner keeps its own overlays; the
    // caller must then free both records.
    bool in_place = true;
};

// `map` returns a set because enlarging turns one pixel into several; this wraps the usual case of
// one pixel going to one place.
Points one(int32_t x, int32_t y) {
    return {{x, y}};
}

// Built once and shared by two tests. EveryPerspective picks rows by their name, so renaming a row
// drops it from that test without any failure.
const std::vector<Operation> &operations() {
    static const std::vector<Operation> ops = {
        {"flip", 1, [](BitmapHandle &b, BitmapHandle &) { return Z_FlipBitmap(&b); },
         [](Point p, int32_t, int32_t dh) { return one(p.first, dh - 1 - p.second); }},
        {"flip bottom-up", 4, [](BitmapHandle &b, BitmapHandle &) { return Z_FlipBitmap(&b); },
         [](Point p, int32_t, int32_t dh) { return one(p.first, dh - 1 - p.second); }},
        {"flip transposed", 5, [](BitmapHandle &b, BitmapHandle &) { return Z_FlipBitmap(&b); },
         [](Point p, int32_t, int32_t dh) { return one(p.first, dh - 1 - p.second); }},
        {"reverse", 1, [](BitmapHandle &b, BitmapHandle &) { return Z_ReverseBitmap(&b); },
         [](Point p, int32_t dw, int32_t) { return one(dw - 1 - p.first, p.second); }},
        {"reverse transposed", 6,
         [](BitmapHandle &b, BitmapHandle &) { return Z_ReverseBitmap(&b); },
         [](Point p, int32_t dw, int32_t) { return one(dw - 1 - p.first, p.second); }},
        {"quarter turn clockwise", 1,
         [](BitmapHandle &b, BitmapHandle &) { return Z_RotateBitmap90(&b, 1, 0, 100); },
         [](Point p, int32_t, int32_t dh) { return one(dh - 1 - p.second, p.first); }},
        {"quarter turn clockwise bottom-up", 4,
         [](BitmapHandle &b, BitmapHandle &) { return Z_RotateBitmap90(&b, 1, 0, 100); },
         [](Point p, int32_t, int32_t dh) { return one(dh - 1 - p.second, p.first); }},
        {"quarter turn clockwise transposed", 5,
         [](BitmapHandle &b, BitmapHandle &) { return Z_RotateBitmap90(&b, 1, 0, 100); },
         [](Point p, int32_t, int32_t dh) { return one(dh - 1 - p.second, p.first); }},
        {"half turn transposed", 6,
         [](BitmapHandle &b, BitmapHandle &) {
             // Angles are in hundredths of a degree, so 18000 is a half turn.
             return Z_RotateBitmap(&b, 18000, Z_ROTATE_GROW, 0);
         },
         [](Point p, int32_t dw, int32_t dh) { return one(dw - 1 - p.first, dh - 1 - p.second); }},
        {"quarter turn counterclockwise", 1,
         [](BitmapHandle &b, BitmapHandle &) { return Z_RotateBitmap90(&b, 0, 0, 100); },
         [](Point p, int32_t dw, int32_t) { return one(p.second, dw - 1 - p.first); }},
        {"half turn", 1,
         [](BitmapHandle &b, BitmapHandle &) { return Z_RotateBitmap(&b, 18000, 0, 0); },
         [](Point p, int32_t dw, int32_t dh) { return one(dw - 1 - p.first, dh - 1 - p.second); }},
        {"rotation by 270 degrees", 1,
         [](BitmapHandle &b, BitmapHandle &) {
             // Turning 270 degrees clockwise ends where a counterclockwise quarter turn does,
             // hence the same mapping: in the 37 x 23 picture pixel (4, 6) goes to (6, 32).
             return Z_RotateBitmap(&b, 27000, Z_ROTATE_GROW, 0);
         },
         [](Point p, int32_t dw, int32_t) { return one(p.second, dw - 1 - p.first); }},
        {"rotation by 90 degrees transposed", 8,
         [](BitmapHandle &b, BitmapHandle &) { return Z_RotateBitmap(&b, 9000, Z_ROTATE_GROW, 0); },
         [](Point p, int32_t, int32_t dh) { return one(dh - 1 - p.second, p.first); }},
        {"rotation by 90 degrees bottom-up", 4,
         [](BitmapHandle &b, BitmapHandle &) { return Z_RotateBitmap(&b, 9000, Z_ROTATE_GROW, 0); },
         [](Point p, int32_t, int32_t dh) { return one(dh - 1 - p.second, p.first); }},
        {"resize twice as large", 1,
         [](BitmapHandle &b, BitmapHandle &) {
             // Both sizes are worked out from the record before the call starts, so the resize
             // cannot affect its own arguments.
             return Z_SizeBitmap(&b, 2 * b.Width, 2 * b.Height, 0);
         },
         [](Point p, int32_t, int32_t) {
             const int32_t x = 2 * p.first, y = 2 * p.second;
             // Each pixel becomes a 2 x 2 block: (4, 6) turns into (8, 12), (9, 12), (8, 13) and
             // (9, 13).
             return Points{{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
         }},
        // Stored width doubled under a transposed perspective: the displayed height doubles.
        {"resize transposed", 5,
         [](BitmapHandle &b, BitmapHandle &) { return Z_SizeBitmap(&b, 2 * b.Width, b.Height, 0); },
         [](Point p, int32_t, int32_t) {
             // Under perspective 5 a stored column is a displayed row, so (4, 6) becomes (4, 12)
             // and (4, 13) while x stays as it was.
             return Points{{p.first, 2 * p.second}, {p.first, 2 * p.second + 1}};
         }},
        // A change of perspective keeps the displayed picture, so the overlays stay put.
        {"view perspective change in place", 1,
         [](BitmapHandle &b, BitmapHandle &) {
             // With a null destination the change is made in the source record itself; the next
             // row passes `out` and leaves the source alone.
             return Z_ChangeBitmapViewPerspective(nullptr, &b, Z_BITMAPHANDLE_SIZE, 6);
         },
         [](Point p, int32_t, int32_t) { return one(p.first, p.second); }},
        {"view perspective change into a copy", 4,
         [](BitmapHandle &b, BitmapHandle &out) {
             return Z_ChangeBitmapViewPerspective(&out, &b, Z_BITMAPHANDLE_SIZE, 7);
         },
         [](Point p, int32_t, int32_t) { return one(p.first, p.second); }, false},
        {"trim", 1, [](BitmapHandle &b, BitmapHandle &) { return Z_TrimBitmap(&b, 3, 2, 20, 15); },
         [](Point p, int32_t, int32_t) { return one(p.first - 3, p.second - 2); }},
        {"rectangle copy", 1,
         [](BitmapHandle &b, BitmapHandle &out) {
             // The rectangle starts five columns to the left of the picture, so positions grow by
             // 5 in x and shrink by 1 in y: (4, 6) goes to (9, 5).
             return Z_CopyBitmapRect(&out, &b, Z_BITMAPHANDLE_SIZE, -5, 1, 30, 20);
         },
         [](Point p, int32_t, int32_t) { return one(p.first + 5, p.second - 1); }, false},
        {"colour resolution to black and white", 1,
         [](BitmapHandle &b, BitmapHandle &out) {
             return Z_ColorResBitmap(&b, &out, Z_BITMAPHANDLE_SIZE, 1, Z_COLORRES_FIXED_PALETTE,
                                     nullptr, nullptr, 0, nullptr, nullptr);
         },
         [](Point p, int32_t, int32_t) { return one(p.first, p.second); }, false},
        {"colour resolution in place", 1,
         [](BitmapHandle &b, BitmapHandle &) {
             // Source and destination are the same record here, so the overlays have to survive
             // the replacement of the owner's pixels.
             return Z_ColorResBitmap(&b, &b, Z_BITMAPHANDLE_SIZE, 4, Z_COLORRES_FIXED_PALETTE,
                                     nullptr, nullptr, 0, nullptr, nullptr);
         },
         [](Point p, int32_t, int32_t) { return one(p.first, p.second); }},
    };
    return ops;
}

// The expected points are taken from the overlay before the operation runs and pushed through
// `map`; the overlay is then read back from the result and must match point for point.
TEST(OverlayFollow, OverlaysLandWhereTheOperationTakesTheirPixels) {
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        // The sides differ, so a result with width and height mixed up cannot match by chance.
        BitmapHandle owner = make(37, 23, 8, op.view);
        add_overlays(owner);
        int32_t dw = owner.Width, dh = owner.Height;
        // `map` wants the displayed size, which for perspectives 5 to 8 is 23 x 37.
        if (op.view >= 5) std::swap(dw, dh);
        Points want;
        for (const Point &p : overlay_points(owner, 2)) {
            for (const Point &q : op.map(p, dw, dh)) want.insert(q);
        }
        // Guards against an empty comparison: two empty sets would be equal and the test would
        // prove nothing. Overlay 2 contributes 12 pixels before mapping.
        ASSERT_GT(want.size(), 8u);
        const Points still = overlay_points(owner, 5);
        // Taken by value, because an operation in place may change the entry or replace the
        // overlay set it lives in.
        const OverlayEntry fixed_before = owner.Overlays->Entry[5];

        BitmapHandle out{};
        ASSERT_EQ(op.run(owner, out), Z_SUCCESS);
        // From here on the checks read the same way for both kinds of operation.
        BitmapHandle &result = op.in_place ? owner : out;
        ASSERT_NE(result.Overlays, nullptr);
        if (!op.in_place) {
            ASSERT_NE(result.Overlays, owner.Overlays);  // a copy of its own
            // Comparing sizes works because each operation that writes to `out` maps one pixel to
            // one pixel; a row that scales into a copy would need another check here.
            EXPECT_EQ(overlay_points(owner, 2).size(), want.size());
        }
        EXPECT_EQ(overlay_points(result, 2), want);
        const OverlayEntry &fixed = result.Overlays->Entry[5];
        // The braces make a temporary value, so the macro, which takes its arguments by reference,
        // does not bind to the field itself.
        EXPECT_EQ(int32_t{fixed.X}, int32_t{fixed_before.X});
        EXPECT_EQ(int32_t{fixed.Y}, int32_t{fixed_before.Y});
        EXPECT_EQ(overlay_points(result, 5), still);
        // An operation in place never receives anything in `out`, so only the owner is freed then.
        if (!op.in_place) Z_FreeBitmap(&out);
        Z_FreeBitmap(&owner);
    }
}

// Resizing into a destination scales the destination's own overlays from the source's size.
TEST(OverlayFollow, ResizeIntoADestinationScalesItsOwnOverlays) {
    // The factors come from these two sizes: 60 / 20 = 3 across and 20 / 10 = 2 down.
    BitmapHandle src = make(20, 10, 8);
    BitmapHandle dst = make(60, 20, 8);
    add_overlays(dst);
    Points want;
    for (const Point &p : overlay_points(dst, 2)) {
        for (int32_t dx = 0; dx < 3; ++dx) {
            // Each overlay pixel becomes a block 3 wide and 2 high: (4, 6) covers x 12 to 14 and y
            // 12 to 13.
            for (int32_t dy = 0; dy < 2; ++dy) want.insert({3 * p.first + dx, 2 * p.second + dy});
        }
    }
    ASSERT_EQ(Z_ResizeBitmap(&src, &dst, 0), Z_SUCCESS);
    EXPECT_EQ(overlay_points(dst, 2), want);
    // The source had no overlays and must not gain any from the destination.
    EXPECT_EQ(src.Overlays, nullptr);
    Z_FreeBitmap(&src);
    Z_FreeBitmap(&dst);
}

// Free angles resample: the overlay's box is checked against the turned rectangle, computed with
// plain trigonometry, and the overlay keeps its pixel count roughly.
TEST(OverlayFollow, RotationByAnyAngleMovesTheOverlayToItsTurnedBox) {
    // Neither perspective swaps the axes, so the record's Width and Height can be used below as
    // the displayed size.
    for (int32_t view : {1, 4}) {
        for (int32_t angle : {3000, 12000, -4500}) {
            SCOPED_TRACE(testing::Message() << angle << " view " << view);
            BitmapHandle owner = make(40, 24, 8, view);
            add_overlays(owner);
            // Read before the rotation, because growing replaces the owner's size with that of the
            // turned picture.
            const double W = owner.Width, H = owner.Height;
            ASSERT_EQ(Z_RotateBitmap(&owner, angle, Z_ROTATE_GROW, 0), Z_SUCCESS);
            const double t = angle / 100.0 * M_PI / 180.0;
            // The turn is about the centre, and the old centre lands on the centre of the grown
            // picture, so corners are measured from one and placed from the other.
            const double cx = W / 2, cy = H / 2, ncx = owner.Width / 2.0, ncy = owner.Height / 2.0;
            double min_x = 1e9, min_y = 1e9, max_x = -1e9, max_y = -1e9;
            // These are the outer edges of overlay 2, not its last pixels: 4 + 9 = 13 and 6 + 5 =
            // 11. At 30 degrees the turned box is about 9 * 0.866 + 5 * 0.5 = 10.3 wide and 8.8
            // high.
            for (double x : {4.0, 13.0}) {
                for (double y : {6.0, 11.0}) {
                    // Clockwise on a display whose y axis points down.
                    const double tx = ncx + (x - cx) * std::cos(t) - (y - cy) * std::sin(t);
                    const double ty = ncy + (x - cx) * std::sin(t) + (y - cy) * std::cos(t);
                    min_x = std::min(min_x, tx), max_x = std::max(max_x, tx);
                    min_y = std::min(min_y, ty), max_y = std::max(max_y, ty);
                }
            }
            const OverlayEntry &e = owner.Overlays->Entry[2];
            // The position is a whole number while the computed corner is not, so a difference of
            // up to one pixel is accepted; the size, which depends on two edges, is allowed two.
            EXPECT_NEAR(int32_t{e.X}, min_x, 1.0);
            EXPECT_NEAR(int32_t{e.Y}, min_y, 1.0);
            int32_t w = 0, h = 0;
            const BitmapHandle &ov = *e.Bitmap;
            w = ov.Width, h = ov.Height;
            EXPECT_NEAR(w, max_x - min_x, 2.0);
            EXPECT_NEAR(h, max_y - min_y, 2.0);
            // Overlay 5 lacks the follow flag and must keep its X even though the owner has grown
            // around it.
            EXPECT_EQ(int32_t{owner.Overlays->Entry[5].X}, 1);
            Z_FreeBitmap(&owner);
        }
    }
}

// A horizontal shear moves an overlay by the shift of its bottom row and widens it by the shear
// of its own height.
TEST(OverlayFollow, ShearMovesAndWidensTheOverlay) {
    const int32_t angle = 2000;
    BitmapHandle owner = make(37, 23, 8);
    add_overlays(owner);
    // Dividing the sine by the cosine gives the tangent, the shift per row. The products below are
    // formed before the division so that the fraction is cut off only once.
    const int64_t s = Z_SinValue(angle), c = Z_CosValue(angle);
    ASSERT_EQ(Z_ShearBitmap(&owner, angle, 1, 0), Z_SUCCESS);
    const OverlayEntry &e = owner.Overlays->Entry[2];
    // There are 23 - 6 - 5 = 12 rows below the overlay. At 20 degrees they shift it by 12 * 0.364
    // = 4.37, cut to 4, so X goes from 4 to 8.
    EXPECT_EQ(int32_t{e.X}, static_cast<int32_t>(4 + ((23 - 6 - 5) * s) / c));
    EXPECT_EQ(int32_t{e.Y}, 6);
    // Its own five rows add 5 * 0.364 = 1.82, cut to 1, which makes the overlay 10 wide.
    EXPECT_EQ(e.Bitmap->Width, static_cast<int32_t>(9 + (5 * s) / c));
    EXPECT_EQ(e.Bitmap->Height, 5);
    EXPECT_EQ(int32_t{owner.Overlays->Entry[5].X}, 1);
    Z_FreeBitmap(&owner);
}

}  // namespace

namespace {

// An entry holding only a size moves as a placed rectangle in every operation, flips included.
TEST(OverlayFollow, SizeOnlyEntriesMoveToo) {
    // The steps run on one owner, so each expected value starts from the result of the step before
    // it.
    BitmapHandle owner = make(30, 20, 8);
    OverlayAttributes a = overlay_test::attributes();
    a.X = 10;
    a.Y = 4;
    a.Flags = Z_OVERLAY_FOLLOWS_BITMAP;
    ASSERT_EQ(Z_SetOverlayAttributes(&owner, 0, &a, Z_OVERLAYATTR_POSITION | Z_OVERLAYATTR_FLAGS),
              Z_SUCCESS);
    BitmapHandle sized;
    // Initialising sets the size without giving the record any pixels, so there is nothing to free
    // even though the record is shared.
    ASSERT_EQ(Z_InitBitmap(&sized, Z_BITMAPHANDLE_SIZE, 6, 3, 1), Z_SUCCESS);
    sized.ViewPerspective = Z_VIEW_TOP_LEFT;
    ASSERT_EQ(Z_SetOverlayBitmap(&owner, 0, &sized, Z_OVERLAY_BITMAP_SHARE), Z_SUCCESS);
    ASSERT_EQ(Z_FlipBitmap(&owner), Z_SUCCESS);
    // The lower edge becomes the upper one, so the height of the box counts too: 20 - 4 - 3 = 13.
    EXPECT_EQ(int32_t{owner.Overlays->Entry[0].Y}, 20 - 4 - 3);
    ASSERT_EQ(Z_ReverseBitmap(&owner), Z_SUCCESS);
    EXPECT_EQ(int32_t{owner.Overlays->Entry[0].X}, 30 - 10 - 6);
    ASSERT_EQ(Z_SizeBitmap(&owner, 60, 40, 0), Z_SUCCESS);
    // The owner doubles from 30 x 20 to 60 x 40, which takes X from 14 to 28 and Y from 13 to 26.
    EXPECT_EQ(int32_t{owner.Overlays->Entry[0].X}, 28);
    EXPECT_EQ(int32_t{owner.Overlays->Entry[0].Y}, 26);
    Z_FreeBitmap(&owner);
}

}  // namespace

namespace {

// Displayed pixels of an 8-bit owner holding value v.
Points owner_points(BitmapHandle &bm, uint8_t v) {
    // The counterpart of overlay_points for the owner's own pixels: both return displayed
    // coordinates, so the two sets can be compared directly.
    Points p;
    for (int32_t r = 0; r < bm.Height; ++r) {
        const auto row = overlay_test::row_of(bm, r);
        for (int32_t c = 0; c < bm.Width; ++c) {
            if (row[c] == v) {
                p.insert(
                    displayed(static_cast<int32_t>(bm.ViewPerspective), bm.Width, bm.Height, c, r));
            }
        }
    }
    return p;
}

// A shear moves pixels by whole rows' (or columns') shifts; an overlay is sheared on its own, so
// its pixels may sit one pixel off the owner's along the shear. The owner carries the overlay's
// pixels painted in, and every overlay pixel must have its painted twin within one pixel.
TEST(OverlayFollow, ShearKeepsOverlaysOnTheirPixelsUnderEveryPerspective) {
    // The cases mix both shear directions, positive and negative angles, and all eight owner
    // perspectives.
    const struct {
        int32_t view, angle, horizontal;
    } cases[] = {{1, 2000, 1}, {1, 2500, 0}, {1, -1500, 1}, {4, 2000, 1}, {5, 2000, 1},
                 {6, 1800, 0}, {7, 3000, 1}, {8, 3000, 0},  {7, 3000, 0}, {8, 3000, 1},
                 {3, 2500, 1}, {2, 2500, 1}, {3, -3000, 0}, {2, 3000, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "view " << c.view << " angle " << c.angle << " h " << c.horizontal);
        BitmapHandle owner = make(37, 23, 8, c.view);
        // Gives the overlay the next perspective after the owner's, with 8 wrapping round to 1, so
        // the two always differ.
        add_overlays(owner, c.view % 8 + 1);
        for (const Point &p : overlay_points(owner, 2)) {
            // Paint through the owner's perspective: find the stored pixel showing p.
            for (int32_t r = 0; r < owner.Height; ++r) {
                // Searching all stored pixels inverts `displayed` without a second set of formulas
                // that would have to be kept in step with it. The mapping is one to one, so a
                // single stored pixel matches each point.
                for (int32_t col = 0; col < owner.Width; ++col) {
                    if (displayed(c.view, owner.Width, owner.Height, col, r) != p) continue;
                    // The row is read afresh for each point and written back whole, so pixels
                    // painted into it earlier are kept.
                    auto row = overlay_test::row_of(owner, r);
                    row[col] = 255;
                    ASSERT_EQ(Z_PutBitmapRow(&owner, row.data(), r, owner.BytesPerLine),
                              static_cast<int32_t>(owner.BytesPerLine));
                }
            }
        }
        ASSERT_EQ(Z_ShearBitmap(&owner, c.angle, c.horizontal, 0), Z_SUCCESS);
        const Points painted = owner_points(owner, 255);
        const Points moved = overlay_points(owner, 2);
        // Equal counts rule out lost or doubled pixels, which the neighbour search below could
        // miss. This relies on 255 appearing nowhere in the owner except where it was painted.
        ASSERT_EQ(moved.size(), painted.size());
        int misses = 0;
        for (const Point &p : moved) {
            bool near = false;
            for (int32_t d = -1; d <= 1 && !near; ++d) {
                const Point q = c.horizontal == 0 || c.view >= 5 ? Point{p.first, p.second + d}
                                                                 : Point{p.first + d, p.second};
                // Both axes are tried in each case, so a twin counts at the same place or one step
                // left, right, up or down. For (10, 7) that accepts (9, 7) and (10, 8) but not the
                // diagonal (11, 8).
                near = painted.count(q) != 0 || painted.count(Point{p.first + d, p.second}) != 0 ||
                       painted.count(Point{p.first, p.second + d}) != 0;
            }
            // Misses are counted instead of asserted one by one, so a failure gives a single
            // number for the whole case.
            misses += near ? 0 : 1;
        }
        EXPECT_EQ(misses, 0);
        Z_FreeBitmap(&owner);
    }
}

}  // namespace

namespace {

// The displayed origin of a stored rectangle (left, top, width, height) of a w x h bitmap.
Point displayed_origin(int32_t view, int32_t w, int32_t h, int32_t left, int32_t top, int32_t width,
                       int32_t height) {
    // A mirrored or transposed view can make any corner the displayed top-left one, so two
    // opposite corners are mapped and the smaller value is taken on each axis. For the trim
    // rectangle under view 2 the corners show at (33, 2) and (14, 16), which gives (14, 2).
    const Point a = displayed(view, w, h, left, top);
    const Point b = displayed(view, w, h, left + width - 1, top + height - 1);
    return {std::min(a.first, b.first), std::min(a.second, b.second)};
}

// Every operation whose displayed effect does not depend on the perspective, and the crops (whose
// rectangle is stored), under all eight perspectives.
TEST(OverlayFollow, EveryPerspective) {
    for (int32_t view = 1; view <= 8; ++view) {
        std::vector<Operation> ops;
        for (const Operation &op : operations()) {
            // Held as a string so that `==` compares the text; on the raw pointers it would
            // compare addresses.
            const std::string name = op.name;
            if (name == "flip" || name == "reverse" || name == "quarter turn clockwise" ||
                name == "quarter turn counterclockwise" || name == "resize twice as large" ||
                name == "colour resolution to black and white" ||
                name == "view perspective change in place") {
                // The `view` stored in a chosen row is ignored below; the loop's own perspective
                // is used for the owner instead.
                ops.push_back(op);
            }
        }
        // Added here with this loop's view rather than picked from the table by name.
        ops.push_back({"half turn grown", view,
                       [](BitmapHandle &b, BitmapHandle &) {
                           return Z_RotateBitmap(&b, 18000, Z_ROTATE_GROW, 0);
                       },
                       [](Point p, int32_t dw, int32_t dh) {
                           return one(dw - 1 - p.first, dh - 1 - p.second);
                       }});
        // The crop is given in stored coordinates, so its displayed origin differs from view to
        // view and has to be worked out inside the loop. The lambda keeps its own copy of the
        // point.
        const Point trim = displayed_origin(view, 37, 23, 3, 2, 20, 15);
        ops.push_back(
            {"trim", view,
             [](BitmapHandle &b, BitmapHandle &) { return Z_TrimBitmap(&b, 3, 2, 20, 15); },
             [trim](Point p, int32_t, int32_t) {
                 return one(p.first - trim.first, p.second - trim.second);
             }});
        // The mapping is plain arithmetic, so it also works for the columns left of the picture:
        // under view 2 this rectangle shows from (12, 1).
        const Point rect = displayed_origin(view, 37, 23, -5, 1, 30, 20);
        ops.push_back({"rectangle copy", view,
                       [](BitmapHandle &b, BitmapHandle &out) {
                           return Z_CopyBitmapRect(&out, &b, Z_BITMAPHANDLE_SIZE, -5, 1, 30, 20);
                       },
                       [rect](Point p, int32_t, int32_t) {
                           return one(p.first - rect.first, p.second - rect.second);
                       },
                       false});
        for (const Operation &op : ops) {
            // The overlays are stored in another perspective than their owner.
            const int32_t overlay_view = view % 8 + 1;
            SCOPED_TRACE(testing::Message()
                         << op.name << " view " << view << " overlay view " << overlay_view);
            // A new owner for each operation, since most of them change it in place and the next
            // one needs the original size and overlays.
            BitmapHandle owner = make(37, 23, 8, view);
            add_overlays(owner, overlay_view);
            int32_t dw = owner.Width, dh = owner.Height;
            // As in the first test, `map` expects the displayed size, so the sides are swapped for
            // the transposed views.
            if (view >= 5) std::swap(dw, dh);
            Points want;
            for (const Point &p : overlay_points(owner, 2)) {
                for (const Point &q : op.map(p, dw, dh)) want.insert(q);
            }
            BitmapHandle out{};
            ASSERT_EQ(op.run(owner, out), Z_SUCCESS);
            BitmapHandle &result = op.in_place ? owner : out;
            // The result must be exact here, without the one-pixel tolerance of the shear test,
            // because these operations move whole pixels or double them.
            EXPECT_EQ(overlay_points(result, 2), want);
            if (!op.in_place) Z_FreeBitmap(&out);
            Z_FreeBitmap(&owner);
        }
    }
}

}  // namespace
