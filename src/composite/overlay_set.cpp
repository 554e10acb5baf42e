// Overlay sets: release and duplication.
#include "composite/overlay_set.h"

#include "orvakit/color.h"
#include "orvakit/platform.h"
#include "orvakit/store.h"

namespace z::composite {

// Frees and deep-copies overlay sets, where an entry counts as in use when its Bitmap is not null.
// Duplication builds a zeroed set entry by entry, giving each used one its own record, palette
// object and pixels. If an entry fails, its partial pieces are undone on the spot and the release
// function disposes of the entries finished before it.
void release_overlay_set(OverlaySet *set) {
    if (set == nullptr) return;
    // A set of another size is not ours to walk; only the block itself is freed.
    if (set->StructSize == Z_OVERLAYSET_SIZE) {
        for (OverlayEntry &e : set->Entry) {
            BitmapHandle *overlay = e.Bitmap;
            if (overlay == nullptr) continue;
            // The bitmap's contents go first, because the record that describes them is freed
            // next.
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

OverlaySet *duplicate_overlay_set(const OverlaySet *set, Status *out_status) {
    *out_status = Z_SUCCESS;
    if (set == nullptr) return nullptr;
    if (set->StructSize != Z_OVERLAYSET_SIZE) {
        *out_status = Z_ERR_BAD_STRUCT_SIZE;
        return nullptr;
    }
    auto *copy = static_cast<OverlaySet *>(Z_OsAllocInit(Z_OVERLAYSET_SIZE, 1));
    if (copy == nullptr) {
        *out_status = Z_ERR_NO_MEMORY;
        return nullptr;
    }
    copy->StructSize = Z_OVERLAYSET_SIZE;
    for (int i = 0; i < Z_OVERLAY_COUNT; ++i) {
        const OverlayEntry &from = set->Entry[i];
        if (from.Bitmap == nullptr) continue;
        OverlayEntry &to = copy->Entry[i];
        to = from;
        to.PaletteObject = nullptr;
        to.Bitmap = static_cast<BitmapHandle *>(Z_OsAllocInit(Z_BITMAPHANDLE_SIZE, 1));
        Status s = Z_ERR_NO_MEMORY;
        if (to.Bitmap != nullptr) to.PaletteObject = Z_CreatePalette(to.OverlayPalette, 2);
        // An entry holding an empty record has no pixels to copy: the whole duplication fails.
        if (to.PaletteObject != nullptr) {
            s = (from.Bitmap->Flags & Z_FLAG_ALLOCATED)
                    ? Z_CopyBitmap(to.Bitmap, from.Bitmap, Z_BITMAPHANDLE_SIZE)
                    : Z_ERR_NO_BITMAP;
        }
        if (s != Z_SUCCESS) {
            if (to.Bitmap != nullptr) {
                Z_OsFree(to.Bitmap);
                to.Bitmap = nullptr;
            }
            if (to.PaletteObject != nullptr) Z_OsDeleteObject(to.PaletteObject);
            to.PaletteObject = nullptr;
            release_overlay_set(copy);
            *out_status = s;
            return nullptr;
        }
    }
    return copy;
}

}  // namespace z::composite
