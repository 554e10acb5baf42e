// One colour value written across a row in a bitmap's pixel layout.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::color {

// Writes `count` pixels of `color` from the start of `row` in the layout of `bm` (depth, order,
// gray window, palette). The colour is converted once and repeated. Depths outside the supported
// list write nothing. Returns Z_SUCCESS.
Status fill_row_with_color(const BitmapHandle &bm, Z_COLOR color, uint8_t *row, uint32_t count);

}  // namespace z::color
