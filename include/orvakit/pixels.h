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
