// Nearest-colour search over a palette, as every conversion into a palette uses it.
#pragma once

#include <cstdint>

#include "orvakit/types.h"

namespace z::color {

// Index of the entry nearest to (red, green, blue); see Z_FindPaletteIndex. `entries` non-null;
// count 0 gives 0xFFFFFFFF.
uint32_t find_palette_index(const PaletteEntry *entries, uint32_t count, uint32_t red,
                            uint32_t green, uint32_t blue);

namespace simd {

// The vector scan for components 0..255 (see nearest_simd.cpp); only when have_avx2_nearest().
bool have_avx2_nearest();
uint32_t nearest_index(const PaletteEntry *entries, uint32_t count, uint32_t red, uint32_t green,
                       uint32_t blue, bool (*class_matches)(const PaletteEntry &, uint32_t),
                       uint32_t wanted_class);

}  // namespace simd

// The plain sequential scan (no shortcuts), kept as the reference for the vector one.
uint32_t scan_palette(const PaletteEntry *entries, uint32_t count, uint32_t red, uint32_t green,
                      uint32_t blue);

}  // namespace z::color
