// Overlays that follow their bitmap through a rotation: each moves to the bounding box of its
// turned rectangle and its bitmap is turned about the same point.
#include <cmath>
#include <cstdint>

#include "geometry/rotate.h"
#include "geometry/sin_table.h"
#include "geometry/view_perspective.h"
#include "orvakit/composite.h"
#include "orvakit/geometry.h"
#include "orvakit/interop.h"
#include "platform/progress.h"
#include "store/record.h"

namespace z::geometry {
namespace {

int32_t saturate(double v) {
    if (!(v > INT32_MIN)) return INT32_MIN;
    if (v >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(v);
}

}  // namespace

Status rotate_overlays(OverlaySet *set, int32_t angle, float old_x, float old_y, float new_x,
                       float new_y) {
    if (set == nullptr) return Z_SUCCESS;
    if (set->StructSize != Z_OVERLAYSET_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    platform::SuspendStatus quiet;
    const int32_t box_angle = reduce_angle(36000 - int64_t{angle});
    for (OverlayEntry &e : set->Entry) {
        BitmapHandle *ov = e.Bitmap;
        if (ov == nullptr || (e.Flags & Z_OVERLAY_FOLLOWS_BITMAP) == 0) continue;
        int32_t w = 0, h = 0;
        displayed_size(*ov, &w, &h);
        const TurnedBox box =
            turned_box(static_cast<float>(e.X), static_cast<float>(e.Y), static_cast<float>(w),
                       static_cast<float>(h), old_x, old_y, box_angle);
        const float centre_x = old_x - static_cast<float>(e.X);
        const float centre_y = old_y - static_cast<float>(e.Y);
        e.X = saturate(std::trunc(double{box.min_x + (new_x - old_x)} + 0.1));
        e.Y = saturate(std::trunc(double{box.min_y + (new_y - old_y)} + 0.1));
        if (ov->Region != nullptr) {
            Z_DeleteOrvaRgn(ov->Region);
            ov->Region = nullptr;
        }
        e.Flags &= ~Z_OVERLAY_DRAWN;  // display-side state, stale after a turn
        // An entry holding only a size (no pixels) moves but has nothing to turn.
        if (!store::is_allocated(*ov)) continue;
        // The turn's centre is a displayed point of the overlay; turning about a point is done in
        // stored coordinates, so the overlay is first stored as it is displayed.
        if (ov->ViewPerspective != Z_VIEW_TOP_LEFT) {
            const Status s =
                change_view_pixels(nullptr, ov, Z_BITMAPHANDLE_SIZE, Z_VIEW_TOP_LEFT, 0);
            if (s != Z_SUCCESS) return s;
        }
        const Status s = rotate_bitmap(ov, angle, Z_ROTATE_GROW | Z_ROTATE_AT_POINT, 0, 0, 0,
                                       centre_x, centre_y);
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace z::geometry
