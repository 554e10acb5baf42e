// Overlay sets: release.
#include "composite/overlay_set.h"

#include "orvakit/platform.h"
#include "orvakit/store.h"

namespace z::composite {

void release_overlay_set(OverlaySet *set) {
    if (set == nullptr) return;
    // A set of another size is not ours to walk; only the block itself is freed.
    if (set->StructSize == Z_OVERLAYSET_SIZE) {
        for (OverlayEntry &e : set->Entry) {
            BitmapHandle *overlay = e.Bitmap;
            if (overlay == nullptr) continue;
            Z_FreeBitmap(overlay);
            Z_OsFree(overlay);
            e.Bitmap = nullptr;
            if (e.PaletteObject != nullptr) {
                Z_OsDeleteObject(e.PaletteObject);
                e.PaletteObject = nullptr;
            }
        }
    }
    Z_OsFree(set);
}

}  // namespace z::composite
