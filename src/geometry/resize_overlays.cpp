// Overlays that follow their bitmap through a resize: each moves to the scaled position and is
// resized itself.
#include <algorithm>

#include "geometry/resize_bitmap.h"
#include "geometry/view_perspective.h"
#include "orvakit/geometry.h"
#include "platform/progress.h"

namespace z::geometry {

Status resize_overlays(OverlaySet *set, int32_t old_w, int32_t old_h, int32_t new_w, int32_t new_h,
                       uint32_t flags, bool transposed) {
    if (set == nullptr) return Z_SUCCESS;
    if (set->StructSize != Z_OVERLAYSET_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    // Positions are displayed coordinates: under a transposed perspective they scale with the
    // stored height and width, and so does an overlay's side that is displayed across.
    const int64_t dw_old = transposed ? old_h : old_w, dw_new = transposed ? new_h : new_w;
    const int64_t dh_old = transposed ? old_w : old_h, dh_new = transposed ? new_w : new_h;
    platform::SuspendStatus quiet;
    for (OverlayEntry &e : set->Entry) {
        BitmapHandle *overlay = e.Bitmap;
        if (overlay == nullptr || !(e.Flags & Z_OVERLAY_FOLLOWS_BITMAP)) continue;
        e.X = static_cast<int32_t>(e.X * dw_new / dw_old);
        e.Y = static_cast<int32_t>(e.Y * dh_new / dh_old);
        if (!(overlay->Flags & Z_FLAG_ALLOCATED)) continue;
        const bool across = is_transposed(overlay->ViewPerspective);
        // A tiny overlay keeps at least one pixel rather than being refused.
        const auto w = static_cast<int32_t>(std::max<int64_t>(
            1, overlay->Width * (across ? dh_new : dw_new) / (across ? dh_old : dw_old)));
        const auto h = static_cast<int32_t>(std::max<int64_t>(
            1, overlay->Height * (across ? dw_new : dh_new) / (across ? dw_old : dh_old)));
        if (Status s = size_bitmap(overlay, w, h, flags); s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace z::geometry
