// Overlay entry lookup and placement.
#include "composite/overlay_entry.h"

#include <algorithm>

#include "geometry/view_perspective.h"
#include "orvakit/geometry.h"
#include "orvakit/platform.h"
#include "orvakit/store.h"

namespace z::composite {

Status find_overlay_entry(BitmapHandle *bm, uint32_t index, bool create, OverlayEntry **out_entry) {
    *out_entry = nullptr;
    if (index >= Z_OVERLAY_COUNT) return Z_ERR_INVALID_PARAMETER;
    if (bm->Overlays == nullptr) {
        if (!create) return Z_ERR_NO_OVERLAY;
        auto *set = static_cast<OverlaySet *>(Z_OsAllocInit(Z_OVERLAYSET_SIZE, 1));
        if (set == nullptr) return Z_ERR_NO_MEMORY;
        set->StructSize = Z_OVERLAYSET_SIZE;
        bm->Overlays = set;
    }
    if (bm->Overlays->StructSize != Z_OVERLAYSET_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    OverlayEntry &e = bm->Overlays->Entry[index];
    if (e.Bitmap == nullptr) {
        if (!create) return Z_ERR_NO_OVERLAY;
        auto *record = static_cast<BitmapHandle *>(Z_OsAllocInit(Z_BITMAPHANDLE_SIZE, 1));
        if (record == nullptr) return Z_ERR_NO_MEMORY;
        (void)Z_InitBitmap(record, Z_BITMAPHANDLE_SIZE, 0, 0, 0);
        e.Bitmap = record;
    }
    *out_entry = &e;
    return Z_SUCCESS;
}

void overlay_displayed_size(const BitmapHandle &overlay, int32_t *out_width, int32_t *out_height) {
    geometry::displayed_size(overlay, out_width, out_height);
}

Status overlay_stored_rect(const BitmapHandle *bm, int32_t x, int32_t y, int32_t width,
                           int32_t height, Z_RECT *out_rect) {
    const auto sat = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    *out_rect = Z_RECT{sat(x), sat(y), sat(int64_t{x} + width), sat(int64_t{y} + height)};
    return Z_RectToBitmap(bm, Z_VIEW_TOP_LEFT, out_rect);
}

}  // namespace z::composite
