// Moving pixels from one view perspective to another: Z_ChangeBitmapViewPerspective and
// Z_IntChangeBitmapViewPerspective. The stored rows are reversed when the change needs a flip,
// then turned clockwise by whole quarters with the rotation's exact turns.
#include "geometry/flip.h"
#include "geometry/overlay_turn.h"
#include "geometry/rotate.h"
#include "geometry/view_perspective.h"
#include "orvakit/geometry.h"
#include "platform/progress.h"
#include "store/duplicate.h"
#include "store/record.h"

namespace z::geometry {
namespace {

// Reverses the row order and turns; the work bitmap's perspective becomes `view`. When the turn
// fails after the flip, the record takes the code that shows the flipped rows as the picture it
// showed before.
Status move_pixels(BitmapHandle *work, int32_t flip, int32_t angle, uint32_t view) {
    platform::SuspendStatus quiet;
    const uint32_t old_view = work->ViewPerspective;
    if (flip) {
        const Status s = flip_rows(work);
        if (s != Z_SUCCESS) return s;
    }
    work->ViewPerspective = Z_VIEW_TOP_LEFT;
    if (angle != 0) {
        // Overlays sit at displayed positions, which a change of perspective keeps: they stay out
        // of the turn of the stored pixels (the region, kept in stored coordinates, turns).
        const OverlaysAside aside(*work);
        const Status s = rotate_bitmap(work, angle * 100, Z_ROTATE_GROW, 0, 0, 100, 0.0f, 0.0f);
        if (s != Z_SUCCESS) {
            work->ViewPerspective = flip ? view_after_row_reversal(old_view) : old_view;
            return s;
        }
    }
    work->ViewPerspective = view;
    return Z_SUCCESS;
}

}  // namespace

Status change_view_pixels(BitmapHandle *dest, BitmapHandle *source, uint32_t struct_size,
                          int32_t view, uint32_t dup_flags) {
    if (source == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (!valid_view(view) || !valid_view(source->ViewPerspective)) return Z_ERR_INVALID_PARAMETER;
    BitmapHandle *work = source;
    if (dest != nullptr) {
        Status s = store::dup_new_dim(dest, source, struct_size, source->Width, source->Height,
                                      source->BitsPerPixel, dup_flags);
        if (s != Z_SUCCESS) return s;
        s = store::copy_bitmap_data(dest, source);
        if (s != Z_SUCCESS) {
            (void)store::free_duplicate(dest, dup_flags);
            return s;
        }
        work = dest;
    }
    if (work->ViewPerspective == static_cast<uint32_t>(view)) return Z_SUCCESS;
    int32_t flip = 0, angle = 0;
    (void)change_params(static_cast<int32_t>(work->ViewPerspective), view, &flip, &angle);
    const Status s = move_pixels(work, flip, angle, static_cast<uint32_t>(view));
    if (s != Z_SUCCESS && dest != nullptr) (void)store::free_duplicate(dest, dup_flags);
    return s;
}

}  // namespace z::geometry

extern "C" {

Z_API Z_STATUS Z_IntChangeBitmapViewPerspective(BitmapHandle *dest, BitmapHandle *source,
                                                uint32_t struct_size, int32_t view,
                                                uint32_t dup_flags) {
    return z::guard_status([&] {
        return z::geometry::change_view_pixels(dest, source, struct_size, view, dup_flags);
    });
}

Z_API Z_STATUS Z_ChangeBitmapViewPerspective(BitmapHandle *dest, BitmapHandle *source,
                                             uint32_t struct_size, int32_t view) {
    if (source == nullptr || !z::store::is_allocated(*source)) return Z_ERR_INVALID_PARAMETER;
    if (source->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (dest != nullptr) {
        if (struct_size != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
        dest->StructSize = Z_BITMAPHANDLE_SIZE;
    }
    if (dest != nullptr && dest != source) {
        return Z_IntChangeBitmapViewPerspective(dest, source, struct_size, view, 15);
    }
    return Z_IntChangeBitmapViewPerspective(nullptr, source, source->StructSize, view, 0);
}

}  // extern "C"
