// The 32768-cell colour match table shared by the dithering engine, colour-resolution conversion
// and optimized palettes.
//
// A cell is indexed by the 5-5-5 key (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3) and holds 0 until
// resolved, then a position + 1 (a candidate position for the engine, a palette index for tables
// from create_user_match_table, which agree when no palette entry is excluded). Tables are Z_Malloc
// blocks of kMatchTableBytes, released with Z_Free.
#pragma once

#include <cstdint>

#include "orvakit/types.h"

namespace z::reduce {

inline constexpr uint32_t kMatchCells = 32768;
inline constexpr uint32_t kMatchTableBytes = kMatchCells * 4;

constexpr uint32_t match_cell(uint32_t r, uint32_t g, uint32_t b) {
    return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
}

// A zeroed table, or null when it cannot be had.
uint32_t *new_match_table();

// Z_CreateUserMatchTable: every cell resolved against `colors` entries; null for a null palette,
// a count outside 1..256 or no memory.
uint32_t *create_user_match_table(const PaletteEntry *palette, uint32_t colors);

}  // namespace z::reduce
