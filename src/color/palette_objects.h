// PaletteEntry arrays to and from platform palette objects.
#pragma once

#include <cstdint>

#include "orvakit/types.h"

namespace z::color {

// A new platform palette of `count` (1..256) entries; null otherwise or without memory.
PaletteHandle create_palette(const PaletteEntry *entries, uint32_t count);

// Reads up to 256 entries from `start`; returns how many were read (0 for null arguments).
uint32_t get_palette_entries(PaletteHandle palette, uint32_t start, uint32_t count,
                             PaletteEntry *dest);

}  // namespace z::color
