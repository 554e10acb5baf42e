// The seam between the quarter and half turns and the overlay rotation of the arbitrary-angle
// rotation.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::geometry {

// Turns the overlays of `bm` that follow it by `angle` (hundredths of a degree: 9000, 18000 or
// 27000, clockwise on the display) about the centre of the old picture (old_width / 2,
// old_height / 2), moved to the centre of the new one. `bm` already has its turned geometry. No
// overlay set: Z_SUCCESS.
[[nodiscard]] Status turn_overlays(BitmapHandle &bm, int32_t angle, int32_t old_width,
                                   int32_t old_height);

}  // namespace z::geometry
