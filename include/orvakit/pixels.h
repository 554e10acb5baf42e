/*
 * orvakit: colour values and single-pixel access.
 *
 * A colour value is 32 bits: 0x00BBGGRR (RGB), Z_COLOR_INDEX | index (a palette index), or
 * Z_COLOR_GRAY16 | level (a 16-bit gray level).
 */
#ifndef ORVAKIT_PIXELS_H
#define ORVAKIT_PIXELS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define Z_COLOR_INDEX 0x01000000u
#define Z_COLOR_GRAY16 0x04000000u
#define Z_COLOR_INVALID 0x80000000u

/**
 * The colour of stored pixel (row, column) (no view perspective): RGB for palette and colour
 * bitmaps, Z_COLOR_GRAY16 | level for gray bitmaps without a look-up table in use (the window
 * scaled to 16 bits), the table colour otherwise. Z_COLOR_INVALID for a null, unallocated or
 * wrongly sized bitmap or a position outside it; 0 for an unsupported depth.
 */
Z_API Z_COLOR Z_GetPixelColor(BitmapHandle *bitmap, int32_t row, int32_t column);

/**
 * Writes one pixel from a colour value: an index (Z_COLOR_INDEX, bits beyond the depth dropped),
 * the nearest palette entry (RGB into a palette bitmap), a gray level fitted into the gray window
 * (rounding up), or the colour's channels. The alpha of 32- and 64-bit pixels is kept.
 * @return 1 (also for a depth it does not handle); -2 null or unallocated; -789 wrong StructSize;
 *         -1360 signed data; -11 a position outside the bitmap or refused by the display module;
 *         -1 when the row access moved fewer bytes.
 */
Z_API Z_STATUS Z_PutPixelColor(BitmapHandle *bitmap, int32_t row, int32_t column, Z_COLOR color);

/**
 * Copies the raw bytes that hold pixel (row, column): ((column + 1) * bpp + 7) / 8 -
 * column * bpp / 8 of them. -13 when `buffer_size` is smaller; -1 on a short transfer; -2, -789 as
 * for Z_PutPixelColor. Neighbouring pixels sharing those bytes come along.
 */
Z_API Z_STATUS Z_GetPixelData(BitmapHandle *bitmap, void *buffer, int32_t row, int32_t column,
                              int32_t buffer_size);
/** The mirror of Z_GetPixelData; the caller keeps the bits of neighbouring pixels right. */
Z_API Z_STATUS Z_PutPixelData(BitmapHandle *bitmap, const void *buffer, int32_t row,
                              int32_t column, int32_t buffer_size);

/**
 * The colour value that means in `dst` what `color` means in `src`: palette indexes are resolved
 * through src's palette and matched in dst's, gray levels become RGB or a look-up-table index, RGB
 * values become indexes for palette bitmaps. Never fails (unresolvable indexes become black or the
 * entry nearest to black). A null dst returns `color` unchanged.
 */
Z_API Z_COLOR Z_TranslateBitmapColor(const BitmapHandle *dst, const BitmapHandle *src,
                                     Z_COLOR color);

/**
 * Carries the playback parameters and flags (Z_FLAG_PLAYBACK_1/2) from src to dst, translating the
 * two playback colours into dst's terms. -13 when either is null.
 */
Z_API Z_STATUS Z_CopyPlaybackParms(BitmapHandle *dst, const BitmapHandle *src);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_PIXELS_H */
