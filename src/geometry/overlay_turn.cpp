// Overlay rotation for the quarter and half turns: the overlays turn about the old picture's
// centre, which lands on the new picture's centre.
#include "geometry/overlay_turn.h"

#include "geometry/rotate.h"

namespace z::geometry {

Status turn_overlays(BitmapHandle &bm, int32_t angle, int32_t old_width, int32_t old_height) {
    return rotate_overlays(bm.Overlays, angle, static_cast<float>(old_width) * 0.5f,
                           static_cast<float>(old_height) * 0.5f,
                           static_cast<float>(bm.Width) * 0.5f,
                           static_cast<float>(bm.Height) * 0.5f);
}

}  // namespace z::geometry
