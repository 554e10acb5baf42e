// Overlays that follow their bitmap through a resize: each moves to the scaled position and is
// resized itself.
#include <algorithm>

#include "geometry/resize_bitmap.h"
#include "orvakit/geometry.h"
#include "platform/progress.h"

namespace z::geometry {

Status resize_overlays(OverlaySet *set, int32_t old_w, int32_t old_h, int32_t new_w, int32_t new_h,
                       uint32_t flags) {
    if (set == nullptr) return Z_SUCCESS;
    if (set->StructSize != Z_OVERLAYSET_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    platform::SuspendStatus quiet;
    for (OverlayEntry &e : set->Entry) {
        BitmapHandle *overlay = e.Bitmap;
        if (overlay == nullptr || !(e.Flags & Z_OVERLAY_FOLLOWS_BITMAP)) continue;
        e.X = static_cast<int32_t>(int64_t{e.X} * new_w / old_w);
        e.Y = static_cast<int32_t>(int64_t{e.Y} * new_h / old_h);
        if (!(overlay->Flags & Z_FLAG_ALLOCATED)) continue;
        // A tiny overlay keeps at least one pixel rather than being refused.
        const auto w =
            static_cast<int32_t>(std::max<int64_t>(1, int64_t{overlay->Width} * new_w / old_w));
        const auto h =
            static_cast<int32_t>(std::max<int64_t>(1, int64_t{overlay->Height} * new_h / old_h));
        if (Status s = size_bitmap(overlay, w, h, flags); s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace z::geometry
