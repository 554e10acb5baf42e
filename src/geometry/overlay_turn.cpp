// Overlay rotation for the quarter and half turns: the overlays turn about the old picture's
// centre, which lands on the new picture's centre.
#include "geometry/overlay_turn.h"

#include "geometry/rotate.h"
#include "geometry/view_perspective.h"

namespace z::geometry {

Status turn_overlays(BitmapHandle &bm, int32_t angle, int32_t old_width, int32_t old_height) {
    // Overlay positions are displayed coordinates: under a transposed perspective (which the
    // turns keep) the displayed centre has the stored sides exchanged.
    const bool t = is_transposed(bm.ViewPerspective);
    const float old_x = static_cast<float>(t ? old_height : old_width) * 0.5f;
    const float old_y = static_cast<float>(t ? old_width : old_height) * 0.5f;
    const float new_x = static_cast<float>(t ? bm.Height : bm.Width) * 0.5f;
    const float new_y = static_cast<float>(t ? bm.Width : bm.Height) * 0.5f;
    return rotate_overlays(bm.Overlays, angle, old_x, old_y, new_x, new_y);
}

}  // namespace z::geometry
