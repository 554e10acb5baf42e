// Overlays that follow their bitmap through a flip or a reverse: each is moved to the mirrored
// position and flipped or reversed itself.
#include "geometry/flip.h"
#include "platform/progress.h"

namespace z::geometry {
namespace {

bool transposed(const BitmapHandle &bm) {
    return bm.ViewPerspective >= 5 && bm.ViewPerspective <= 8;
}

// Displayed height (flip) or width (reverse).
int32_t displayed_extent(const BitmapHandle &bm, bool reverse) {
    return (reverse != transposed(bm)) ? bm.Width : bm.Height;
}

}  // namespace

Status follow_overlays(BitmapHandle &bm, bool reverse) {
    OverlaySet *set = bm.Overlays;
    if (set == nullptr) return Z_SUCCESS;
    if (set->StructSize != Z_OVERLAYSET_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    const int32_t d = displayed_extent(bm, reverse);
    platform::SuspendStatus quiet;
    for (OverlayEntry &e : set->Entry) {
        BitmapHandle *overlay = e.Bitmap;
        if (overlay == nullptr || !(e.Flags & Z_OVERLAY_FOLLOWS_BITMAP)) continue;
        const int32_t extent = displayed_extent(*overlay, reverse);
        if (reverse) {
            e.X = d - e.X - extent;
        } else {
            e.Y = d - e.Y - extent;
        }
        // An entry holding only a size (no pixels) moves, as it does in every other geometry
        // operation, but has nothing to flip.
        if (!(overlay->Flags & Z_FLAG_ALLOCATED)) continue;
        const Status s = reverse ? reverse_bitmap(overlay) : flip_bitmap(overlay);
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace z::geometry
