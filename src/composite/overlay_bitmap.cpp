// Handing an overlay's bitmap over: set_overlay_bitmap and get_overlay_bitmap (copy, share,
// move). Set normalises a (light, black) palette to the fixed (black, white) one.
#include "composite/overlay_bitmap.h"

#include <cstring>

#include "composite/overlay_entry.h"
#include "geometry/view_perspective.h"
#include "orvakit/composite.h"
#include "orvakit/store.h"
#include "reduce/overlay_palette.h"
#include "store/record.h"

namespace z::composite {
namespace {

bool valid_mode(uint32_t mode) {
    return mode == Z_OVERLAY_BITMAP_COPY || mode == Z_OVERLAY_BITMAP_SHARE ||
           mode == Z_OVERLAY_BITMAP_MOVE;
}

// Puts `overlay` (1-bit) into the entry's record, which holds no pixels.
Status hand_in(BitmapHandle *record, BitmapHandle *overlay, uint32_t mode) {
    if (mode == Z_OVERLAY_BITMAP_COPY) {
        if (store::is_allocated(*overlay)) {
            return Z_CopyBitmap(record, overlay, Z_BITMAPHANDLE_SIZE);
        }
        (void)Z_InitBitmap(record, Z_BITMAPHANDLE_SIZE, overlay->Width, overlay->Height, 1);
        return Z_SUCCESS;
    }
    std::memcpy(record, overlay, Z_BITMAPHANDLE_SIZE);
    if (mode == Z_OVERLAY_BITMAP_MOVE) (void)Z_InitBitmap(overlay, overlay->StructSize, 0, 0, 0);
    return Z_SUCCESS;
}

}  // namespace

Status set_overlay_bitmap(BitmapHandle *bm, uint32_t index, BitmapHandle *overlay, uint32_t mode) {
    if (bm == nullptr) return Z_ERR_INVALID_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (overlay != nullptr && overlay->StructSize != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    OverlayEntry *e = nullptr;
    if (Status s = find_overlay_entry(bm, index, true, &e); s != Z_SUCCESS) return s;
    BitmapHandle *record = e->Bitmap;
    Z_FreeBitmap(record);
    e->Flags &= ~Z_OVERLAY_DRAWN;

    if (overlay == nullptr) {
        int32_t dw = 0, dh = 0;
        geometry::displayed_size(*bm, &dw, &dh);
        (void)Z_InitBitmap(record, Z_BITMAPHANDLE_SIZE, dw - e->X, dh - e->Y, 1);
        return Z_SUCCESS;
    }
    if (overlay->BitsPerPixel != 1 || !valid_mode(mode)) return Z_ERR_INVALID_PARAMETER;
    // Sharing the owning bitmap with its own overlay would make the set own itself: freeing it
    // would never end.
    if (overlay == bm && mode != Z_OVERLAY_BITMAP_COPY) return Z_ERR_INVALID_PARAMETER;
    if (Status s = hand_in(record, overlay, mode); s != Z_SUCCESS) return s;

    const Status s = reduce::normalize_overlay_palette(record);
    // A conversion replaced the storage that a shared record still names: give the caller the
    // converted record, so that both refer to the same storage again.
    if (mode == Z_OVERLAY_BITMAP_SHARE && std::memcmp(record, overlay, Z_BITMAPHANDLE_SIZE) != 0) {
        std::memcpy(overlay, record, Z_BITMAPHANDLE_SIZE);
    }
    return s;
}

Status get_overlay_bitmap(BitmapHandle *bm, uint32_t index, BitmapHandle *out, uint32_t struct_size,
                          uint32_t mode) {
    if (bm == nullptr) return Z_ERR_INVALID_BITMAP;
    if (struct_size != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (out == nullptr) return Z_ERR_INVALID_PARAMETER;
    out->StructSize = Z_BITMAPHANDLE_SIZE;
    if (!valid_mode(mode)) return Z_ERR_INVALID_PARAMETER;
    OverlayEntry *e = nullptr;
    if (Status s = find_overlay_entry(bm, index, false, &e); s != Z_SUCCESS) return s;
    BitmapHandle *record = e->Bitmap;
    if (mode == Z_OVERLAY_BITMAP_COPY) {
        if (!store::is_allocated(*record)) return Z_ERR_NO_BITMAP;
        return Z_CopyBitmap(out, record, Z_BITMAPHANDLE_SIZE);
    }
    std::memcpy(out, record, Z_BITMAPHANDLE_SIZE);
    if (mode == Z_OVERLAY_BITMAP_MOVE) {
        std::memset(record, 0, Z_BITMAPHANDLE_SIZE);
        record->StructSize = Z_BITMAPHANDLE_SIZE;
    }
    return Z_SUCCESS;
}

}  // namespace z::composite
