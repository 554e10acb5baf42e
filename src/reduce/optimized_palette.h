// Optimized palettes: at most n colours that represent one bitmap or every bitmap of a list,
// and optionally the 32768-cell match table that maps each 5-5-5 colour key of the images to
// its palette entry (cell = position + 1, 0 for keys the images do not hold).
#pragma once

#include <cstdint>

#include "orvakit/lists.h"
#include "orvakit/types.h"
#include "platform/status.h"

namespace z::reduce {

// Cells of a match table; a table is kMatchTableCells * 4 bytes.
inline constexpr uint32_t kMatchTableCells = 32768;

// The optimized palette of one bitmap.
//
//   bitmap          the image (allocated; any depth; every storage kind)
//   palette         receives the colours; `*colors` entries are zeroed first
//   colors          in: n, the colours wanted (1..256); out: the colours the palette holds
//                   (the image's own count when they were few, else n)
//   out_match_table null, or receives a new match table when the palette was computed and
//                   null otherwise; the table comes from Z_Malloc and is released with
//                   Z_FreeUserMatchTable (Z_Free)
//   out_computed    1 when the palette was computed, 0 when the image's own colours were used
//   dominant        nonzero: dominant colours may take entries of their own until 2 remain
//                   (instead of 64)
//
// Z_SUCCESS; Z_ERR_NO_MEMORY (-1) when the working state cannot be had; Z_ERR_NO_BITMAP (-2) for
// a null or unallocated bitmap; Z_ERR_INVALID_PARAMETER (-13) for a null palette, colors or
// out_computed, or n = 0; any status of the row scan. The bitmap is never changed.
[[nodiscard]] Status optimized_palette(BitmapHandle *bitmap, PaletteEntry *palette,
                                       uint32_t *colors, uint32_t **out_match_table,
                                       uint32_t *out_computed, bool dominant);

// The optimized palette of every bitmap of a list (see Z_CreateBitmapListOptPal).
[[nodiscard]] Status list_optimized_palette(BitmapList list, PaletteEntry *palette,
                                            uint32_t *colors, uint32_t **out_match_table,
                                            uint32_t *out_computed);

}  // namespace z::reduce
