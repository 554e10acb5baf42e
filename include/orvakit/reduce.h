/*
 * orvakit: colour reduction: the dithering engine, colour-resolution conversion of bitmaps and
 * lists, optimized palettes.
 */
#ifndef ORVAKIT_REDUCE_H
#define ORVAKIT_REDUCE_H

#include "lists.h"
#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Dithering engine ---------------------------------------------------------------------- */


/* ---- Colour-resolution conversion ---------------------------------------------------------- */


/* ---- Optimized palettes -------------------------------------------------------------------- */

/**
 * Computes a palette of at most n colours for every bitmap of a list, and optionally the match
 * table that maps each colour of the pictures to its entry.
 * @param list         a bitmap list of allocated bitmaps.
 * @param palette      required; 256 entries. Receives the colours sorted by red, then green,
 *                     then blue (entries past the colours are zero).
 * @param colors       required. In: n, the colours wanted (1..256). Out: the colours the palette
 *                     holds when the pictures' own colours were used; n when it was computed.
 * @param match_table  optional. Receives a new table of 32768 cells (131072 bytes) when the
 *                     palette was computed, null otherwise. The cell of colour (R, G, B) is
 *                     (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3) and holds palette index + 1 for
 *                     colours of the pictures, 0 for the others. Release it with
 *                     Z_FreeUserMatchTable.
 * @param flag         required. Receives 1 when the list holds several bitmaps; for a single
 *                     bitmap 1 when the palette was computed, 0 when its own colours were used.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null palette, colors or flag, a bad list handle, n
 *         0 or above 256); Z_ERR_NO_BITMAP (empty list, an item without storage); Z_ERR_NO_MEMORY;
 *         a row transfer's failure. Nothing in the list's bitmaps changes.
 * Notes: (1) One bitmap: a palette bitmap with at most n palette entries gives its palette as it
 * stands (order kept, *colors = Colors); any other bitmap with at most n distinct colours gives
 * those colours (*colors = their number), counted over the whole bitmap whatever its region.
 * (2) Several bitmaps: when all have palettes whose union (colours compared by red, green and
 * blue, in item and entry order) has at most n colours, that union is the palette.
 * (3) Otherwise the pixels are gathered in a histogram of 5-5-5 bit colours (counters halved
 * whenever one would pass 32768), colours that dominate are given entries of their own while at
 * least 64 entries remain, and the rest is divided by a variance-driven median cut; each entry is
 * a box's weighted mean colour, its 5-bit components widened to 8 bits by (c << 3) | (c >> 2).
 * Fewer than n entries are made when the pictures have fewer 5-5-5 colours.
 * (4) The status callback is not called.
 */
Z_API Z_STATUS Z_CreateBitmapListOptPal(BitmapList list, PaletteEntry *palette, uint32_t *colors,
                                        uint32_t **match_table, uint32_t *flag);


#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_REDUCE_H */
