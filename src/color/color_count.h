// Colour counting (Z_GetBitmapColorCountExt) for code inside the library and its tests.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::color {

// The export's work. `batch` false adds every pixel one at a time even without an output array
// (the straightforward path the batch path is tested against); the results are the same.
[[nodiscard]] Status count_colors(BitmapHandle *bm, uint32_t *count, PaletteEntry *colors,
                                  bool batch = true);

}  // namespace z::color
