/*
 * orvakit: palettes, gray-level parameters, buffer conversion and pixel colour access.
 *
 * Palettes are arrays of PaletteEntry (Blue, Green, Red, Reserved). Palette blocks made here are
 * Z_OsAlloc blocks owned by the caller (or by the bitmap they are stored in) and released with
 * Z_OsFree. Platform palette objects (PaletteHandle) are released with Z_OsDeleteObject.
 */
#ifndef ORVAKIT_COLOR_H
#define ORVAKIT_COLOR_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Palettes ----------------------------------------------------------------------------------
 */

/*
 * Fixed palettes, by bits per pixel n = 1..8 (2^n entries, Reserved 0):
 *   1 black, white;  2 grays 00 55 AA FF;  3 R, G, B each 00/FF from bits 2, 1, 0 of the index;
 *   4 the sixteen standard colours;  5 i = r*8 + g*2 + b (r, g four levels, b two);
 *   6 i = r*16 + g*4 + b (four levels each);  7 i = r*32 + g*4 + b (g eight levels 00 24 49 6D 92
 *   B6 DB FF, r, b four);  8 i = r*32 + g*4 + b (r, g eight levels, b four).
 * Gray ramp of n entries: entry i is (255 * i) / (n - 1) in Red, Green and Blue.
 */

/** A new Z_OsAlloc block holding a copy of `count` entries (1..256); null otherwise. */
Z_API PaletteEntry *Z_CreateNewPalette(const PaletteEntry *entries, uint32_t count);

/**
 * A new gray ramp of 2^n entries.
 * @param bits  0 means 8; otherwise the low 5 bits give n (12 gives a 4096-entry ramp).
 * @return the block, or null when it cannot be had. Notes: (1) a value whose low 5 bits are 0
 *         (a non-zero multiple of 32) would give a one-entry ramp without defined levels and
 *         returns null.
 */
Z_API PaletteEntry *Z_CreateGrayPalette(uint32_t bits);

/** A new copy of the fixed palette of 2^bits entries (bits 0 is taken as 1); null above 8. */
Z_API PaletteEntry *Z_CreateFixedPalette(uint32_t bits);

/** A pointer to the constant fixed palette of 2^bits entries (bits 1..8), null otherwise. */
Z_API const PaletteEntry *Z_IntGetFixedPalette(int32_t bits);

/**
 * Copies the fixed palette of 2^bits entries (bits 1..8) into dest; bits 0 writes the 256-entry
 * gray ramp. Returns 1, or -13 for a null dest or bits above 8.
 */
Z_API Z_STATUS Z_GetFixedPalette(PaletteEntry *dest, uint32_t bits);

/** Gray classes of Z_IsGrayScalePalette. */
#define Z_PALETTE_NOT_GRAY 0
#define Z_PALETTE_GRAY_FROM_BLACK 1
#define Z_PALETTE_GRAY_FROM_WHITE 2
#define Z_PALETTE_GRAY_UNEVEN 3

/**
 * Classifies a palette: 0 when some entry is not gray (Red, Green, Blue differ); 1 for an even
 * ramp rising from 0 in steps of 255 / (count - 1); 2 for such a ramp falling from 255; 3 for any
 * other all-gray palette. -13 for null entries.
 * Notes: (1) the step is an integer, so only ramps of 2, 4, 16 and 256 entries (among the powers
 *        of two) can be classed 1 or 2; a gray ramp of 8 entries is classed 3.
 *        (2) a single entry is 1 when it is 0, 2 when 255, else 3; count 0 reads nothing and
 *        answers 0 (an empty palette is no gray ramp).
 */
Z_API int32_t Z_IsGrayScalePalette(const PaletteEntry *entries, uint32_t count);

/**
 * The index of the palette entry nearest to (red, green, blue), components 0..255.
 * @return the index; 0 for null entries; 0xFFFFFFFF for count 0.
 * Notes: (1) black asked for: entry 0 if black, else entry count-1 if black (no scan); white:
 *        entry count-1 if white, else entry 0 if white.
 *        (2) otherwise a linear scan by squared distance; the first exact match ends it. Among
 *        entries at the same smallest distance the first wins, except that a later entry whose
 *        channel ordering (red < blue; green below both; green above both) matches the wanted
 *        colour's replaces it.
 */
Z_API uint32_t Z_FindPaletteIndex(const PaletteEntry *entries, uint32_t count, uint32_t red,
                                  uint32_t green, uint32_t blue);

/* ---- Bitmap palettes
 * ----------------------------------------------------------------------------- */

/**
 * Copies entries start .. min(start + count, Colors) - 1 of the bitmap's palette to dest.
 * @return the number copied; 0 for a null bitmap or dest, no palette, or start >= Colors.
 * Notes: (1) checks neither StructSize nor the allocation flag.
 */
Z_API uint32_t Z_GetBitmapPaletteEntries(const BitmapHandle *bitmap, uint32_t start, uint32_t count,
                                         PaletteEntry *dest);

/**
 * Copies `count` palette entries from `start` to dest.
 * @return 1 when exactly count entries were copied; -2 null bitmap; -789 wrong StructSize; -13
 *         for count 0, more than 8 bits per pixel, a negative start, or fewer entries available.
 */
Z_API Z_STATUS Z_GetBitmapColors(const BitmapHandle *bitmap, int32_t start, uint32_t count,
                                 PaletteEntry *dest);

/**
 * Writes `count` entries from src into the palette at `start`. A bitmap without a palette first
 * gets a zero-filled one of Colors entries.
 * @return 1; -2 null or unallocated bitmap (tested first); -789 wrong StructSize; -13 negative
 *         start, start + count beyond Colors, more than 8 bits per pixel, or a null src with
 *         count > 0; -1 when the new palette block cannot be had (the bitmap is left unchanged).
 */
Z_API Z_STATUS Z_PutBitmapColors(BitmapHandle *bitmap, int32_t start, uint32_t count,
                                 const PaletteEntry *src);

/**
 * Replaces the bitmap's palette with a copy of `count` entries (Colors = count).
 * @return 1, or 0 when the copy cannot be made (Palette is then null; Colors already set).
 * Notes: (1) null entries only releases the old palette and keeps Colors. (2) Validates nothing in
 *        the record (a null bitmap returns 0).
 */
Z_API int32_t Z_SetBitmapNewPalette(BitmapHandle *bitmap, const PaletteEntry *entries,
                                    uint32_t count);

/**
 * Gives dst a copy of src's palette (or none, with Colors 0, when src has none).
 * @return 1; -13 either null; -789 either has a wrong StructSize; 0 when the copy fails.
 * dst and src may be the same record.
 */
Z_API Z_STATUS Z_CopyBitmapPalette(BitmapHandle *dst, const BitmapHandle *src);

/** Gives a 1..8-bit bitmap a gray ramp of 2^bpp entries (Colors set). -13 null, -27 depth, -1. */
Z_API Z_STATUS Z_CreateBitmapGrayPalette(BitmapHandle *bitmap);

/**
 * Gives a bitmap whose Colors is 2, 4, ... 256 a copy of the fixed palette of that size: 1, or 0
 * for another Colors, -1 when the copy fails, -13 for null. Does not release an earlier palette.
 */
Z_API int32_t Z_CreateBitmapFixedPalette(BitmapHandle *bitmap);

/**
 * Replaces the bitmap's palette with the entries of a platform palette (Colors = its size).
 * @return 1; -2 null bitmap; -789 wrong StructSize; -13 null palette or a size outside 2..256;
 *         -1 when the block cannot be had (the old palette is kept).
 */
Z_API Z_STATUS Z_SetBitmapPalette(BitmapHandle *bitmap, PaletteHandle palette);

/** A new platform palette of the bitmap's palette; null for null, wrong size or no palette. */
Z_API PaletteHandle Z_DupBitmapPalette(const BitmapHandle *bitmap);

/**
 * 1 when Red, Green and Blue of the first `count` palette entries (as far as the bitmap has
 * them) equal those of `entries`, else 0. 1 when no entry could be read; 0 for a null bitmap.
 */
Z_API int32_t Z_CompareBitmapToPalette(const BitmapHandle *bitmap, const PaletteEntry *entries,
                                       uint32_t count);

/**
 * The index of the bitmap palette entry nearest to `color` (0x00BBGGRR) by the platform rule:
 * smallest squared RGB distance, first such entry.
 * @return the index; 0 for a null bitmap; -1 (0xFFFFFFFF, the platform failure value) when the
 *         bitmap has no palette object to search (no palette, or more than 256 entries).
 */
Z_API int32_t Z_GetNearestPaletteIndex(const BitmapHandle *bitmap, Z_COLOR color);

/* ---- Platform palette objects ------------------------------------------------------------------
 */

/**
 * A new platform palette object holding `count` entries (1..256; Reserved travels as the entry's
 * flags byte). Null for null entries, count 0 (a platform palette is never empty), count above
 * 256, or no memory. Release with Z_OsDeleteObject.
 */
Z_API PaletteHandle Z_CreatePalette(const PaletteEntry *entries, uint32_t count);

/** The number of entries of a platform palette; 0 for null or an object that is no palette. */
Z_API uint32_t Z_GetPaletteSize(PaletteHandle palette);

/**
 * Reads entries start .. start + count - 1 of a platform palette into dest.
 * @return the number read (clipped at the palette's end); 0 for null arguments.
 * Notes: (1) at most 256 entries are read per call; a larger count is clipped to 256.
 */
Z_API uint32_t Z_GetPaletteEntries(PaletteHandle palette, uint32_t start, uint32_t count,
                                   PaletteEntry *dest);

/**
 * Writes entries start .. start + count - 1 of a platform palette from src.
 * @return the number written (clipped at the palette's end); 0 for null arguments.
 * Notes: (1) at most 256 entries are written per call; a larger count is clipped to 256.
 */
Z_API uint32_t Z_SetPaletteEntries(PaletteHandle palette, uint32_t start, uint32_t count,
                                   const PaletteEntry *src);

/** A new platform palette with the entries of another; null for null, empty, or no memory. */
Z_API PaletteHandle Z_DupPalette(PaletteHandle palette);

/** The system palette as a platform palette: always null here (the screen has no palette). */
Z_API PaletteHandle Z_CreateSystemPalette(void);

/* ---- Buffer conversion -------------------------------------------------------------------------
 */

/* Depth argument of the conversions for a row of 8-bit gray levels without a palette. */
#define Z_BPP_GRAY8 0

/* Conversion flags of Z_ConvertBufferExt. */
#define Z_CONVERT_SRC_GRAY 0x01u     /* set from srcOrder == 2, whatever the caller passes */
#define Z_CONVERT_DST_GRAY 0x02u     /* set from dstOrder == 2 */
#define Z_CONVERT_SRC_USE_BITS 0x04u /* read a gray source through the lowbit..highbit window */
#define Z_CONVERT_DST_USE_BITS 0x08u /* write a gray destination into the lowbit..highbit window \
                                      */
#define Z_CONVERT_ALPHA_FILL 0x10u   /* alpha the source lacks is written as all ones */
#define Z_CONVERT_ALPHA_OPAQUE 0x20u /* the same; without either bit such alpha is 0 */

/**
 * Converts one row in place; the same as Z_ConvertBufferExt with the gray flags taken from the
 * orders, no window (lowbit = highbit = -1), and alpha the source lacks written as 0.
 */
Z_API Z_STATUS Z_ConvertBuffer(uint8_t *buffer, int32_t width, int32_t srcBits, int32_t dstBits,
                               int32_t srcOrder, int32_t dstOrder, const PaletteEntry *srcPalette,
                               const PaletteEntry *dstPalette);

/**
 * Converts `width` pixels at `buffer`, in place, from (srcBits, srcOrder, srcPalette) to
 * (dstBits, dstOrder, dstPalette).
 * @param buffer      the row; it must hold `width` pixels of the larger of the two layouts
 * @param width       pixels; negative converts nothing and returns 1
 * @param srcBits     0 (Z_BPP_GRAY8), 1..8 (palette indexes), 12, 16, 24, 32, 48 or 64
 * @param dstBits     the same set
 * @param srcOrder    Z_ORDER_RGB, Z_ORDER_BGR, Z_ORDER_GRAY (12/16-bit gray samples) or
 *                    Z_ORDER_WIDE_BGR (24 and 48 bits); not consulted for 0..8 bits
 * @param dstOrder    as srcOrder; Z_ORDER_WIDE_BGR only from a 24- or 48-bit source
 * @param srcPalette  palette of an index source (null: the fixed palette of srcBits), or the
 *                    lookup table of a 12/16-bit gray source, indexed by the windowed value (it
 *                    must have an entry for every windowed value); null: plain gray
 * @param dstPalette  palette of an index destination; null: the fixed palette of dstBits
 * @param flags       Z_CONVERT_ bits
 * @param lowbit      gray window of the side whose USE_BITS flag is set (negative: 0)
 * @param highbit     (negative: the top bit of the sample)
 * @return 1, or -13 (Z_ERR_INVALID_PARAMETER) for a null buffer, zero width, a depth outside the
 *         list, both window flags, a destination window without a gray destination, 12 bits
 *         without the gray order, or an order the depth does not accept; a refused call leaves
 *         the buffer unchanged.
 * Notes: (1) gray from colour is (2R + 5G + B + 4) >> 3; 8-bit channels widen by c * 257 and 5-bit
 *        ones by (c << 3) | (c >> 2); narrowing keeps the high bits.
 *        (2) bits of the last byte beyond the last pixel keep their values.
 *        (3) into palettes, palette and plain gray sources map through one nearest-colour search
 *        per source value; colour sources search per pixel (Z_FindPaletteIndex).
 *        (4) 32-bit to 1-5-5-5 sets bit 15 for alpha above 127; 1-5-5-5 to 32/64 bits gives alpha
 *        all ones or 0 from bit 15 whatever the flags.
 *        (5) a destination order Z_ORDER_WIDE_BGR is meaningful only for 24 and 48 bits; for
 *        palette, gray and 12-bit destinations the order is ignored, so a Z_ORDER_WIDE_BGR source
 *        is always turned back to plain colour for them.
 *        (6) a windowed gray value narrower than 8 bits is stretched to an 8-bit level
 *        (v * 255 / mask) wherever an 8-bit level is needed, palette indexes included.
 */
Z_API Z_STATUS Z_ConvertBufferExt(uint8_t *buffer, int32_t width, int32_t srcBits, int32_t dstBits,
                                  int32_t srcOrder, int32_t dstOrder,
                                  const PaletteEntry *srcPalette, const PaletteEntry *dstPalette,
                                  uint32_t flags, int32_t lowbit, int32_t highbit);

/* ---- Gray-level parameters ---------------------------------------------------------------------
 */

/**
 * The bit window of a gray sample: a windowed value is (sample >> shift) & mask.
 * @param bits     sample width in bits
 * @param maxbits  the most bits the caller can use (count is limited to it); at most 31
 * @param lowbit   lowest window bit; negative means 0 (only limits how many bits are taken)
 * @param highbit  highest window bit; negative means bits - 1 (fixes the position)
 * @param out_count  receives the number of bits taken; may be null
 * @param out_mask   receives 2^count - 1
 * @param out_shift  receives highbit - count + 1
 * Notes: (1) writes nothing, not even out_count, unless out_mask and out_shift are both non-null.
 *        (2) a count of 32 or more gives the mask 0xFFFFFFFF.
 */
Z_API void Z_GetGrayParams(int32_t bits, int32_t maxbits, int32_t lowbit, int32_t highbit,
                           int32_t *out_count, uint32_t *out_mask, int32_t *out_shift);

/**
 * Resets the window to the full sample (LowBit, DataLowBit 0; HighBit, DataHighBit bpp - 1;
 * MinVal 0, MaxVal 2^bpp - 1) and releases Lut (LutLength 0). Flags bit Z_FLAG_USE_LUT is kept.
 * Null is ignored.
 */
Z_API void Z_InitGrayParams(BitmapHandle *bitmap);

/**
 * Copies DataLowBit, DataHighBit, LowBit, HighBit, MinVal, MaxVal, Flags bit Z_FLAG_USE_LUT and a
 * new copy of the lookup table from src to dst.
 * @return 1; -13 either null; -1 when the table copy cannot be had (dst then has no table and
 *         LutLength 0).
 * Notes: (1) dst's previous Lut is overwritten, not released: use it on a record whose fields
 *        were copied from src. (2) dst == src changes nothing.
 */
Z_API Z_STATUS Z_CopyGrayParams(BitmapHandle *dst, const BitmapHandle *src);

/** Releases Lut and LevelMap (set to null); LutLength is kept. Null is ignored. */
Z_API void Z_FreeGrayParams(BitmapHandle *bitmap);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_COLOR_H */
