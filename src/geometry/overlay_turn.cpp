// Overlay rotation for the quarter and half turns. The overlays are turned by the arbitrary-angle
// rotation; until it lands here they keep their positions and pixels.
#include "geometry/overlay_turn.h"

namespace z::geometry {

Status turn_overlays(BitmapHandle &, int32_t, int32_t, int32_t) {
    return Z_SUCCESS;
}

}  // namespace z::geometry
