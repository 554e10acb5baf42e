/*
 * orvakit: gray and colour analysis: gray-scale conversion, clearing negative pixels of signed
 * data, counting distinct colours.
 *
 * Gray levels come from colours by (2R + 5G + B + 4) >> 3 everywhere (8-bit channels for 8-bit
 * levels, 16-bit channels for 16-bit levels). Long operations report progress through the
 * thread's status callback (0 before the first row, 100 after the last); any answer other than
 * Z_SUCCESS stops them and is returned unchanged.
 */
#ifndef ORVAKIT_ANALYSIS_H
#define ORVAKIT_ANALYSIS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Replaces a bitmap by a gray bitmap of 8, 12 or 16 bits per pixel.
 * @param bitmap an allocated bitmap of any depth and order.
 * @param bits   8 (palette bitmap with the 256-entry gray ramp, Order 0), 12 or 16 (Order 2, full
 *               gray window, no lookup table).
 * @return Z_SUCCESS; Z_ERR_NO_BITMAP (null or unallocated, or a palette that cannot be read);
 *         Z_ERR_BAD_STRUCT_SIZE; Z_ERR_SIGNED_DATA (signed data without a lookup table in use);
 *         Z_ERR_INVALID_BPP (bits above 16); Z_ERR_INVALID_PARAMETER (bits not 8, 12 or 16);
 *         Z_ERR_NO_MEMORY; the failure of the new storage or of a row transfer; a status
 *         callback's answer. On any failure the caller's bitmap is unchanged.
 * Notes: (1) The new bitmap keeps Width, Height, view perspective, resolutions, playback
 * parameters, Flags bit Z_FLAG_ATTRIBUTE and the region (moved over); its storage is a
 * temporary file when the source's is, conventional otherwise. The old storage is released.
 * (2) Palette pixels take the gray level of their entry (indexes without an entry: black);
 * 16-bit colour widens each channel to 8 bits; 48- and 64-bit colour gives 16-bit levels;
 * Order 5 colour is first converted to Order 1. 12- and 16-bit gray sources are read through
 * their gray window (and their lookup table when in use) and stretched to the target depth.
 * (3) A gray bitmap already of that depth with a full window and no table in use is left as it
 * is; progress 0 and 100 are still reported and the callback's answers are not consulted.
 */
Z_API Z_STATUS Z_GrayScaleBitmap(BitmapHandle *bitmap, int32_t bits);

/**
 * Whether a bitmap is gray, and in which arrangement.
 * @return a gray class of Z_IsGrayScalePalette (orvakit/color.h): Z_PALETTE_NOT_GRAY (0),
 *         Z_PALETTE_GRAY_FROM_BLACK (1), Z_PALETTE_GRAY_FROM_WHITE (2), Z_PALETTE_GRAY_UNEVEN (3);
 *         Z_ERR_INVALID_PARAMETER for null, Z_ERR_BAD_STRUCT_SIZE for a wrong StructSize.
 * Notes: (1) Palette bitmaps (Order other than 2) classify their palette; a gray palette with
 * fewer entries than 2^bpp is 3, an unreadable one 0. Deeper bitmaps are gray only with Order 2.
 * (2) Order 2 without a lookup table in use is 1. With one, the table entries of the window must
 * all be gray (else 0); the reference entry (entry 0, or the middle entry for signed data) of
 * level 0 gives 1, of level 255 gives 2, anything else 3.
 */
Z_API int32_t Z_IsGrayScaleBitmap(const BitmapHandle *bitmap);

/**
 * Turns signed data (Flags Z_FLAG_SIGNED) into unsigned data: every negative value becomes 0 and
 * the flag is cleared.
 * @return Z_SUCCESS; Z_ERR_NO_BITMAP (null or unallocated); Z_ERR_BAD_STRUCT_SIZE;
 *         Z_ERR_NO_MEMORY; a row transfer's failure; a status callback's answer.
 * Notes: (1) Values by layout: 16-bit gray, 48 and 64 bits: signed 16-bit words; 12 bits: signed
 * 12-bit samples; 24 and 32 bits: signed bytes, the alpha byte and the row padding included;
 * 1 to 8 bits: the Blue, Green and Red bytes of the palette (indexes are untouched).
 * (2) An unsigned bitmap, and a 16-bit colour bitmap (which keeps its flag), are left unchanged.
 * (3) The flag is cleared before the rows are processed: a stop by the status callback leaves an
 * unsigned-marked bitmap whose later rows still hold their old values.
 */
Z_API Z_STATUS Z_ClearNegativePixels(BitmapHandle *bitmap);

/**
 * Counts the distinct colours of a bitmap (inside its region when a display module serves
 * regions), and can collect them.
 * @param bitmap  an allocated bitmap.
 * @param count   required. Without `colors` receives the number of distinct colours. With
 *                `colors` holds on entry the array's capacity N and receives at most N + 1 (N + 1
 *                meaning more than N); counting stops as soon as that is known.
 * @param colors  optional array of N entries; receives the first min(found, N) distinct colours
 *                in order of first appearance (rows top to bottom, spans left to right).
 * @return Z_SUCCESS; Z_ERR_NO_BITMAP (null or unallocated); Z_ERR_BAD_STRUCT_SIZE;
 *         Z_ERR_INVALID_PARAMETER (null count); Z_ERR_NO_MEMORY; a region entry point's or a row
 *         transfer's failure; a status callback's answer. *count is written only on success.
 * Notes: (1) Colours by layout: palette bitmaps count palette colours (entries with equal Red,
 * Green and Blue count once; indexes without an entry read as black) and report the entry;
 * 12/16-bit gray counts windowed values (8 bits of window with `colors`, reported as (v, v, v))
 * or, with a lookup table in use, the table colours; 16-bit colour its 15 colour bits; 24 and 32
 * bits the three colour bytes; 48 and 64 bits the high bytes of the colour words.
 * (2) Palette and lookup-table colours are reported as their entries are stored; the others
 * as Blue, Green, Red with Reserved 0.
 */
Z_API Z_STATUS Z_GetBitmapColorCountExt(BitmapHandle *bitmap, uint32_t *count,
                                        PaletteEntry *colors);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_ANALYSIS_H */
