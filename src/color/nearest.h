// Nearest-colour search over a palette, as every conversion into a palette uses it.
#pragma once

#include <cstdint>

#include "orvakit/types.h"

namespace z::color {

// Index of the entry nearest to (red, green, blue); see Z_FindPaletteIndex. `entries` non-null;
// count 0 gives 0xFFFFFFFF.
uint32_t find_palette_index(const PaletteEntry *entries, uint32_t count, uint32_t red,
                            uint32_t green, uint32_t blue);

}  // namespace z::color
