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

/*
 * A dithering run reduces rows of a source bitmap, fed one at a time from the top down, to palette
 * indexes of 1 to 8 bits. The run's state hangs off the source record's DitherData field from
 * Z_StartDithering(Ext) to Z_StopDithering; a record carries at most one run. The method is the
 * source's DitheringMethod field, read when the run starts.
 *
 * Matching: to a caller's palette through a 32768-cell match table indexed by the 5-5-5 colour
 * (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3); a cell holds 0 until resolved, then the position + 1
 * of its entry in the run's candidate list (the palette entries whose Reserved byte has neither
 * bit 0 nor bit 1 set, in palette order). A null palette, or one equal to the fixed palette of
 * the colour count's bracket (or, for 129..256 colours, to the 6x6x6 colour cube), is matched by
 * closed-form formulas instead.
 */

#define Z_DITHER_NONE 0u            /* nearest colour */
#define Z_DITHER_FLOYD_STEINBERG 1u /* error diffusion, 1 row below, divisor 16 */
#define Z_DITHER_STUCKI 2u          /* 2 rows below, divisor 42 */
#define Z_DITHER_BURKES 3u          /* 1 row below, divisor 32 */
#define Z_DITHER_SIERRA 4u          /* 2 rows below, divisor 32 */
#define Z_DITHER_STEVENSON_ARCE 5u  /* 3 rows below, divisor 200 */
#define Z_DITHER_JARVIS 6u          /* 2 rows below, divisor 48 */
#define Z_DITHER_ORDERED 7u         /* 8x8 dispersed-dot threshold matrix */
#define Z_DITHER_CLUSTERED 8u       /* 8x8 clustered-dot threshold matrix */

/* Cells of a match table (Z_StartDitheringExt, Z_CreateUserMatchTable); 4 bytes each. */
#define Z_MATCH_TABLE_CELLS 32768u

/**
 * Starts a dithering run on `bitmap` (the source).
 * @param bitmap       the source record (its pixels are not touched); BitsPerPixel 1..8, 12, 16,
 *                     24, 32, 48 or 64; DitheringMethod 0..8
 * @param palette      target palette of `colors` entries (Reserved bits 0 and 1 exclude an entry
 *                     from matching), or null for the fixed palette of the colour bracket
 * @param colors       target entries, 1..256
 * @param output_bits  bits per written index, 1..8; any other value runs the run but writes nothing
 * @param match_table  null (the run makes its own table when it needs one), or a caller's table of
 *                     Z_MATCH_TABLE_CELLS cells that the run uses, fills lazily and never frees
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null bitmap, colors 0 or above 256, an unsupported
 *         depth, a method above 8); Z_ERR_BAD_STRUCT_SIZE; Z_ERR_NO_MEMORY. A failure leaves the
 *         record's DitherData as it was.
 * Notes: (1) starting again without stopping replaces DitherData without freeing the old run.
 *        (2) a gray source (Order Z_ORDER_GRAY) takes its gray window from LowBit/HighBit, and its
 *        colours from Lut when Z_FLAG_USE_LUT is set.
 *        (3) when every palette entry is excluded, exclusion is ignored and all entries match.
 *        (4) a cell of a caller's table that names no candidate is treated as unresolved.
 */
Z_API Z_STATUS Z_StartDitheringExt(BitmapHandle *bitmap, const PaletteEntry *palette,
                                   uint32_t colors, uint32_t output_bits, uint32_t *match_table);

/**
 * Z_StartDitheringExt with the output bits of the colour bracket (1..2 colours: 1 bit; 3..4: 2;
 * 5..8: 3; ... 129..256: 8) and no match table. colors 0 or above 256: Z_ERR_INVALID_PARAMETER.
 */
Z_API Z_STATUS Z_StartDithering(BitmapHandle *bitmap, const PaletteEntry *palette, uint32_t colors);

/**
 * Dithers the next row of the run.
 * @param bitmap  the source record of a run
 * @param input   Width pixels in the source's format (BitsPerPixel as at start, Order as now);
 *                24- and 48-bit Z_ORDER_WIDE_BGR rows are converted to plain BGR in place
 * @param output  receives Width packed indexes of output_bits bits, most significant bit first;
 *                bits outside the written fields keep their values
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null pointers, no run); Z_ERR_BAD_STRUCT_SIZE;
 *         Z_ERR_SIGNED_DATA (Z_FLAG_SIGNED). A refused call changes nothing.
 * Notes: (1) rows must come in order: error diffusion carries its errors and the ordered methods
 *        their matrix row from call to call.
 */
Z_API Z_STATUS Z_DitherLine(BitmapHandle *bitmap, uint8_t *input, uint8_t *output);

/**
 * Ends the run: frees its own match table, its error rows and its state, and clears DitherData.
 * Returns Z_SUCCESS (also when no run is in progress); Z_ERR_INVALID_PARAMETER for null. The
 * record's StructSize is not looked at.
 */
Z_API Z_STATUS Z_StopDithering(BitmapHandle *bitmap);

/* ---- Colour-resolution conversion ---------------------------------------------------------- */

/* Flags of Z_ColorResBitmap and the list forms. */
#define Z_COLORRES_FIXED_PALETTE 0x001u     /* the fixed palette of the target depth */
#define Z_COLORRES_OPTIMIZED_PALETTE 0x002u /* a palette computed for the image (also: no bit) */
#define Z_COLORRES_ORDER_BGR 0x004u         /* targets above 8 bits: Z_ORDER_BGR */
#define Z_COLORRES_IDENTITY_PALETTE 0x008u  /* keep the display's reserved colours (none here) */
#define Z_COLORRES_USER_PALETTE 0x010u      /* the caller's palette (array or handle) */
#define Z_COLORRES_USER_MATCH_TABLE 0x020u  /* with a user palette: the thread's match table */
#define Z_COLORRES_CUBE_PALETTE 0x040u      /* the 6x6x6 colour cube; 8-bit targets */
#define Z_COLORRES_ORDER_GRAY 0x080u        /* 12- and 16-bit targets: gray */
#define Z_COLORRES_PALETTE_HANDLE 0x100u    /* accepted together with a palette handle */
#define Z_COLORRES_NO_MATCH_TABLE 0x200u    /* optimized: match through the engine's own table */
#define Z_COLORRES_DOMINANT_COLORS 0x400u   /* optimized: dominant colours until 2 entries remain */
#define Z_COLORRES_ORDER_WIDE_BGR 0x800u    /* 24- and 48-bit targets: Z_ORDER_WIDE_BGR */
#define Z_COLORRES_DITHER_SHIFT 16          /* dithering method << 16, bits 16-23 */
#define Z_COLORRES_ALPHA_OPAQUE 0x1000000u  /* undithered 32/64-bit output: opaque alpha */

/* Palette-entry flag (Reserved byte): bit 1 set with bit 0 clear marks an entry to be computed. */
#define Z_PALETTE_ENTRY_FREE 0x02u

/* Row callback of Z_ColorResBitmap: the target record, one converted row, lines = 1. */
typedef Z_STATUS (*Z_COLORRESCALLBACK)(BitmapHandle *bitmap, uint8_t *row, uint32_t lines,
                                       void *user_data);

/* Row callback of Z_ColorResBitmapListExt: the row number counts from 0 within each item. */
typedef Z_STATUS (*Z_COLORRESLISTCALLBACK)(BitmapHandle *bitmap, uint8_t *row, uint32_t item,
                                           uint32_t row_number, uint32_t lines, void *user_data);

/**
 * Converts a bitmap to another depth.
 * @param source       an allocated bitmap (every storage kind)
 * @param target       null (rows go only to `callback`), `source` (converted in place), or a record
 *                     that receives a new bitmap (any bitmap it held is not freed first)
 * @param struct_size  Z_BITMAPHANDLE_SIZE
 * @param bits_per_pixel  1..8, 12 (always gray), 16, 24, 32, 48 or 64
 * @param flags        Z_COLORRES_ bits and the dithering method << Z_COLORRES_DITHER_SHIFT
 * @param palette      the caller's palette: the user palette, or for optimized palettes the fixed
 *                     entries to keep (entries whose Reserved byte is Z_PALETTE_ENTRY_FREE are
 *                     computed and written back); may be null
 * @param palette_handle  a palette object used as a user palette instead; not with `palette`
 * @param colors       target palette entries; 0 means 2^bits; capped at 2^bits
 * @param callback     called with every converted row; anything but Z_SUCCESS stops the call
 * @param user_data    passed to the callback
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null or unallocated source, palette and handle both
 *         given, a depth or flag combination outside the tables, a user palette without entries,
 *         the cube on a target below 8 bits); Z_ERR_BAD_STRUCT_SIZE; Z_ERR_SIGNED_DATA (signed
 *         data without Z_FLAG_USE_LUT); Z_ERR_INVALID_BPP (a gray target of 24 bits or more,
 *         Z_COLORRES_ORDER_WIDE_BGR below 24 or at 32/64 bits); Z_ERR_NO_MEMORY; a status of
 *         allocation, row access, the palette computation, the callbacks.
 * Notes: (1) palettes for targets of 8 bits or fewer, by the flags' low ten bits without
 *        ORDER_BGR and ORDER_GRAY: 0x000/0x002/0x008/0x00A and the same with 0x200: optimized;
 *        0x001: fixed; 0x010, 0x030: user; 0x040: cube; 0x041: cube at 8 bits, else fixed.
 *        (2) optimized palettes are not dithered when the image has no more colours than the
 *        free entries; the target's Colors then counts the image's colours.
 *        (3) the result is built aside: a failure leaves nothing allocated, a separate target
 *        record as it was passed (its StructSize set) and an in-place source exactly as it was;
 *        a dithering run the caller has on the source (DitherData) is kept.
 *        (4) targets above 8 bits: ORDER_BGR gives BGR, ORDER_GRAY gray (below 24 bits), both
 *        together gray below 24 bits and BGR from 24, ORDER_WIDE_BGR the wide order; none: RGB.
 */
Z_API Z_STATUS Z_ColorResBitmap(BitmapHandle *source, BitmapHandle *target, uint32_t struct_size,
                                int32_t bits_per_pixel, uint32_t flags, PaletteEntry *palette,
                                PaletteHandle palette_handle, uint32_t colors,
                                Z_COLORRESCALLBACK callback, void *user_data);

/**
 * Converts every item of a bitmap list in place, as Z_ColorResBitmap does. With an optimized
 * palette (flags 0x000, 0x002, 0x008, 0x00A) one palette is computed over all items and every
 * item is dithered to it; the caller's palette array then holds it in its free entries.
 * @return Z_SUCCESS or the first failure (items converted before it stay converted; the failing
 *         item is left as it was).
 * Notes: (1) a match table made for the list is the thread's user match table for the duration
 *        of the call; the previous one is restored afterwards.
 */
Z_API Z_STATUS Z_ColorResBitmapListExt(BitmapList list, int32_t bits_per_pixel, uint32_t flags,
                                       PaletteEntry *palette, PaletteHandle palette_handle,
                                       uint32_t colors, Z_COLORRESLISTCALLBACK callback,
                                       void *user_data);

/** Z_ColorResBitmapListExt without a callback. */
Z_API Z_STATUS Z_ColorResBitmapList(BitmapList list, int32_t bits_per_pixel, uint32_t flags,
                                    PaletteEntry *palette, PaletteHandle palette_handle,
                                    uint32_t colors);

/**
 * A new, fully resolved match table for `colors` entries of `palette`: cell c holds
 * 1 + Z_FindPaletteIndex(palette, colors, R, G, B) with R, G, B = the cell's 5-bit channels * 8.
 * Null for a null palette, colors 0 or above 256, or no memory. Free it with Z_FreeUserMatchTable.
 */
Z_API uint32_t *Z_CreateUserMatchTable(const PaletteEntry *palette, uint32_t colors);

/** Frees a match table made by this library (null is accepted). Returns Z_SUCCESS. */
Z_API Z_STATUS Z_FreeUserMatchTable(uint32_t *table);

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
