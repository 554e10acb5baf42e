// Palette block helpers shared by the palette exports.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/palette_object.h"

namespace z::color {

// The most entries a palette holds (8 bits per pixel).
using platform::kMaxPaletteEntries;

// A Z_OsAlloc block of `count` entries, contents undefined; null for 0 entries, for a byte size
// beyond 32 bits, or when the block cannot be had.
PaletteEntry *new_palette_block(uint64_t count);

// Writes the gray ramp of `count` (>= 2) entries: level (255 * i) / (count - 1), Reserved 0.
void fill_gray_ramp(PaletteEntry *dest, uint64_t count);

// A new block holding a copy of `count` (>= 1) entries; null when the block cannot be had.
PaletteEntry *copy_palette(const PaletteEntry *entries, uint32_t count);

}  // namespace z::color
