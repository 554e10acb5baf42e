// View perspectives: change parameters between codes, point and rectangle conversion, code-only
// flip, reverse and quarter turn, and their exports.
//
// Contents:
//   arithmetic    change_params, change_point, change_rect
//   code changes  view_after_flip, view_after_reverse, view_after_quarter_turn, rotate_view_code
//   exports       Z_GetChangeViewPerspectiveParams ... Z_RotateBitmapViewPerspective
#include "geometry/view_perspective.h"

#include "orvakit/geometry.h"
#include "store/record.h"

namespace z::geometry {
namespace {

// Per code: the flip, mirror mark and angle of its stored-to-display transform (index 0 unused).
struct FromTerms {
    int32_t flip;
    // A left-right mirror, kept apart from `flip` because change_params folds it in last, as a
    // flip plus a half turn.
    bool mirror;
    int32_t angle;
};
constexpr FromTerms kFrom[9] = {{0, false, 0},   {0, false, 0},   {0, true, 0},
                                {0, false, 180}, {1, false, 0},   {1, false, 90},
                                {0, false, 90},  {1, false, 270}, {0, false, 270}};

// Per target code: the angle subtracted and whether the result keeps its sign and flip.
struct ToTerms {
    int32_t angle;
    // False for the codes whose picture is a mirror image (2, 4, 5, 7): reaching them reverses the
    // sense of the angle and toggles the flip.
    bool keep;
};
constexpr ToTerms kTo[9] = {{0, true},   {0, true},  {180, false}, {180, true}, {0, false},
                            {90, false}, {90, true}, {270, false}, {270, true}};

// Pairs 1-4, 2-3, 5-8 and 6-7, so applying it twice gives the first code back.
constexpr uint8_t kAfterFlip[9] = {0, 4, 3, 2, 1, 8, 7, 6, 5};
// Pairs 1-2, 3-4, 5-6 and 7-8, again its own inverse.
constexpr uint8_t kAfterReverse[9] = {0, 2, 1, 4, 3, 6, 5, 8, 7};
// Two separate cycles, 1-6-3-8 and 2-7-4-5: a turn never leads from an unmirrored code to a
// mirrored one, and four turns restore the start.
constexpr uint8_t kAfterQuarter[9] = {0, 6, 7, 8, 5, 2, 3, 4, 1};

}  // namespace

// Composes stored-to-display of `from` with display-to-stored of `to`, and reduces the result to
// one flip followed by one clockwise turn. From 1 to 6 the angle is 0 - 90 = -90, returned as 270
// with no flip; from 6 to 1 it is 90.
bool change_params(int32_t from, int32_t to, int32_t *out_flip, int32_t *out_angle) {
    if (!valid_view(from) || !valid_view(to)) return false;
    int32_t f = kFrom[from].flip;
    int32_t a = kFrom[from].angle - kTo[to].angle;
    // A flip after a turn equals the flip before the opposite turn, so a mirrored target negates
    // the angle and toggles the flip. From 1 to 5: -90 becomes 90 and the flip becomes 1.
    if (!kTo[to].keep) {
        a = -a;
        f = 1 - f;
    }
    // A mirror equals a row flip plus a half turn. It comes before the flip found so far, so an
    // existing flip cancels and leaves only the half turn; otherwise the flip appears. From 2 to 2
    // this gives flip 0 and angle 360, which is no change.
    if (kFrom[from].mirror) {
        if (f == 1) {
            f = 0;
            a += 180;
        } else {
            f = 1;
            a -= 180;
        }
    }
    // The remainder keeps the sign of the dividend, so one addition is enough. From 2 to 8 the sum
    // is -450, the remainder -90 and the result 270.
    a %= 360;
    if (a < 0) a += 360;
    *out_flip = f;
    *out_angle = a;
    return true;
}

void change_point(int32_t from, int32_t width, int32_t height, int32_t to, int32_t *x, int32_t *y) {
    int32_t flip = 0, angle = 0;
    if (!change_params(from, to, &flip, &angle)) return;
    // Wrapping arithmetic: any input converts without overflow faults.
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    uint32_t px = static_cast<uint32_t>(*x), py = static_cast<uint32_t>(*y);
    // The flip must come before the turn, since change_params returns them in that order. It keeps
    // the space w x h, so the turns below can use the same sizes.
    if (flip) py = h - 1 - py;
    uint32_t nx = px, ny = py;
    // In a 4 x 3 space a quarter turn takes (0, 0) to (2, 0), a point of the resulting 3 x 4
    // space.
    if (angle == 90) {
        nx = h - 1 - py;
        ny = px;
    } else if (angle == 180) {
        nx = w - 1 - px;
        ny = h - 1 - py;
    } else if (angle == 270) {
        nx = py;
        ny = w - 1 - px;
    }
    *x = static_cast<int32_t>(nx);
    *y = static_cast<int32_t>(ny);
}

void change_rect(int32_t from, int32_t width, int32_t height, int32_t to, Z_RECT *rect) {
    int32_t flip = 0, angle = 0;
    if (!change_params(from, to, &flip, &angle)) return;
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    uint32_t l = static_cast<uint32_t>(rect->left), t = static_cast<uint32_t>(rect->top);
    uint32_t r = static_cast<uint32_t>(rect->right), b = static_cast<uint32_t>(rect->bottom);
    if (flip) {
        // Edges are exclusive, so no 1 is subtracted as it is for points. Top and bottom trade
        // roles, and both are computed before either is overwritten.
        const uint32_t nt = h - b, nb = h - t;
        t = nt;
        b = nb;
    }
    uint32_t nl = l, nt = t, nr = r, nb = b;
    // Each new left or top comes from the old edge that lands there, so an ordered rectangle stays
    // ordered. In a 4 x 3 space, (1, 0)-(3, 2) becomes (1, 1)-(3, 3).
    if (angle == 90) {
        nl = h - b;
        nt = l;
        nr = h - t;
        nb = r;
    } else if (angle == 180) {
        nl = w - r;
        nt = h - b;
        nr = w - l;
        nb = h - t;
    } else if (angle == 270) {
        nl = t;
        nt = w - r;
        nr = b;
        nb = w - l;
    }
    rect->left = static_cast<int32_t>(nl);
    rect->top = static_cast<int32_t>(nt);
    rect->right = static_cast<int32_t>(nr);
    rect->bottom = static_cast<int32_t>(nb);
}

// The range check also guards the nine-entry table against an arbitrary code in a record.
uint32_t view_after_flip(uint32_t code) {
    return valid_view(code) ? kAfterFlip[code] : code;
}
uint32_t view_after_reverse(uint32_t code) {
    return valid_view(code) ? kAfterReverse[code] : code;
}
uint32_t view_after_quarter_turn(uint32_t code) {
    return valid_view(code) ? kAfterQuarter[code] : code;
}

// Takes whole degrees of either sign, and rejects anything but a multiple of 90 before the record
// changes.
Status rotate_view_code(BitmapHandle *bm, int32_t degrees) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    int32_t a = degrees % 360;
    if (a < 0) a += 360;
    if (a % 90 != 0) return Z_ERR_INVALID_PARAMETER;
    // -90 was normalized to 270 and takes three steps; 450 became 90 and takes one.
    for (int32_t i = 0; i < a / 90; ++i)
        bm->ViewPerspective = view_after_quarter_turn(bm->ViewPerspective);
    return Z_SUCCESS;
}

namespace {

// The space of `perspective` coordinates of a bitmap: its displayed size, transposed when the
// perspective is.
void perspective_extent(const BitmapHandle &bm, int32_t perspective, int32_t *w, int32_t *h) {
    // For a 100 x 50 bitmap in code 6 the displayed size is 50 x 100; perspective 1 keeps that,
    // perspective 8 gives 100 x 50.
    displayed_size(bm, w, h);
    if (is_transposed(perspective)) {
        const int32_t t = *w;
        *w = *h;
        *h = t;
    }
}

Status rect_from_bitmap(const BitmapHandle *bm, int32_t perspective, Z_RECT *rect) {
    Status s = store::check_record(bm);
    if (s != Z_SUCCESS) return s;
    // Equal perspectives succeed before `rect` is looked at, so a null rectangle is an error only
    // when a conversion is needed.
    if (static_cast<uint32_t>(perspective) == bm->ViewPerspective) return Z_SUCCESS;
    if (rect == nullptr) return Z_ERR_INVALID_PARAMETER;
    // The source coordinates are the stored ones, so the record's own Width and Height describe
    // their space.
    change_rect(static_cast<int32_t>(bm->ViewPerspective), bm->Width, bm->Height, perspective,
                rect);
    return Z_SUCCESS;
}

Status rect_to_bitmap(const BitmapHandle *bm, int32_t perspective, Z_RECT *rect) {
    Status s = store::check_record(bm);
    if (s != Z_SUCCESS) return s;
    if (static_cast<uint32_t>(perspective) == bm->ViewPerspective) return Z_SUCCESS;
    if (rect == nullptr) return Z_ERR_INVALID_PARAMETER;
    int32_t w = 0, h = 0;
    // Here the input lies in the space of `perspective`, not in the stored one. With a 100 x 50
    // bitmap in code 6, (0, 0)-(10, 20) in perspective 1 is measured against 50 x 100 and becomes
    // (0, 40)-(20, 50).
    perspective_extent(*bm, perspective, &w, &h);
    change_rect(perspective, w, h, static_cast<int32_t>(bm->ViewPerspective), rect);
    return Z_SUCCESS;
}

Status point_from_bitmap(const BitmapHandle *bm, int32_t perspective, int32_t *x, int32_t *y) {
    if (bm == nullptr || x == nullptr || y == nullptr) return Z_ERR_INVALID_PARAMETER;
    // The point conversions test only the structure size, where the rectangle ones call
    // check_record. Null coordinates fail even when the perspectives are equal.
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (static_cast<uint32_t>(perspective) == bm->ViewPerspective) return Z_SUCCESS;
    change_point(static_cast<int32_t>(bm->ViewPerspective), bm->Width, bm->Height, perspective, x,
                 y);
    return Z_SUCCESS;
}

Status point_to_bitmap(const BitmapHandle *bm, int32_t perspective, int32_t *x, int32_t *y) {
    if (bm == nullptr || x == nullptr || y == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (static_cast<uint32_t>(perspective) == bm->ViewPerspective) return Z_SUCCESS;
    int32_t w = 0, h = 0;
    // As in rect_to_bitmap, the extent must be that of the input's perspective, or a transposed
    // change would subtract from the wrong side length.
    perspective_extent(*bm, perspective, &w, &h);
    change_point(perspective, w, h, static_cast<int32_t>(bm->ViewPerspective), x, y);
    return Z_SUCCESS;
}

// `next` is one of the table lookups, so a code outside 1..8 stays as it is and the call still
// succeeds.
Status change_code(BitmapHandle *bm, uint32_t (*next)(uint32_t)) {
    if (bm == nullptr) return Z_ERR_NO_BITMAP;
    bm->ViewPerspective = next(bm->ViewPerspective);
    return Z_SUCCESS;
}

// The record is checked first, so a failing check leaves the code untouched.
Status checked_change_code(BitmapHandle *bm, uint32_t (*next)(uint32_t)) {
    Status s = store::check_record(bm);
    return s != Z_SUCCESS ? s : change_code(bm, next);
}

}  // namespace
}  // namespace z::geometry

using namespace z::geometry;

extern "C" {

Z_API Z_STATUS Z_GetChangeViewPerspectiveParams(int32_t from, int32_t to, int32_t *out_flip,
                                                int32_t *out_angle) {
    // change_params writes through both pointers unchecked, so they are tested here. On failure
    // neither output is written.
    if (out_flip == nullptr || out_angle == nullptr) return Z_ERR_INVALID_PARAMETER;
    return change_params(from, to, out_flip, out_angle) ? Z_SUCCESS : Z_ERR_INVALID_PARAMETER;
}

Z_API Z_STATUS Z_ChangeRectViewPerspective(int32_t from, int32_t width, int32_t height, int32_t to,
                                           Z_RECT *rect) {
    if (rect == nullptr) return Z_ERR_INVALID_PARAMETER;
    // change_rect reports nothing: with a code outside 1..8 the rectangle is unchanged and the
    // result is still Z_SUCCESS.
    change_rect(from, width, height, to, rect);
    return Z_SUCCESS;
}

Z_API Z_STATUS Z_RectFromBitmap(const BitmapHandle *bitmap, int32_t perspective, Z_RECT *rect) {
    return rect_from_bitmap(bitmap, perspective, rect);
}

Z_API Z_STATUS Z_RectToBitmap(const BitmapHandle *bitmap, int32_t perspective, Z_RECT *rect) {
    return rect_to_bitmap(bitmap, perspective, rect);
}

Z_API Z_STATUS Z_PointFromBitmap(const BitmapHandle *bitmap, int32_t perspective, int32_t *x,
                                 int32_t *y) {
    return point_from_bitmap(bitmap, perspective, x, y);
}

Z_API Z_STATUS Z_PointToBitmap(const BitmapHandle *bitmap, int32_t perspective, int32_t *x,
                               int32_t *y) {
    return point_to_bitmap(bitmap, perspective, x, y);
}

// The Int variants skip check_record and reject only a null bitmap, here with Z_ERR_NO_BITMAP.
Z_API Z_STATUS Z_IntFlipBitmapViewPerspective(BitmapHandle *bitmap) {
    return change_code(bitmap, view_after_flip);
}

Z_API Z_STATUS Z_IntReverseBitmapViewPerspective(BitmapHandle *bitmap) {
    return change_code(bitmap, view_after_reverse);
}

Z_API Z_STATUS Z_FlipBitmapViewPerspective(BitmapHandle *bitmap) {
    return checked_change_code(bitmap, view_after_flip);
}

Z_API Z_STATUS Z_ReverseBitmapViewPerspective(BitmapHandle *bitmap) {
    return checked_change_code(bitmap, view_after_reverse);
}

// A null bitmap gives Z_ERR_INVALID_PARAMETER here, unlike the Int flip and reverse.
Z_API Z_STATUS Z_IntRotateBitmapViewPerspective(BitmapHandle *bitmap, int32_t degrees) {
    return rotate_view_code(bitmap, degrees);
}

Z_API Z_STATUS Z_RotateBitmapViewPerspective(BitmapHandle *bitmap, int32_t degrees) {
    Z_STATUS s = z::store::check_record(bitmap);
    return s != Z_SUCCESS ? s : rotate_view_code(bitmap, degrees);
}

}  // extern "C"
