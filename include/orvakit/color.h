/*
 * orvakit: palettes, gray-level parameters, buffer conversion and pixel colour access.
 */
#ifndef ORVAKIT_COLOR_H
#define ORVAKIT_COLOR_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Palettes ---------------------------------------------------------------------------------- */

/** A new Z_OsAlloc block holding a copy of `count` entries (1..256); null otherwise. */
Z_API PaletteEntry *Z_CreateNewPalette(const PaletteEntry *entries, uint32_t count);
/** Gives a 1..8-bit bitmap a gray ramp of 2^bpp entries (Colors set). -13 null, -27 depth, -1. */
Z_API Z_STATUS Z_CreateBitmapGrayPalette(BitmapHandle *bitmap);
/**
 * Gives a bitmap whose Colors is 2, 4, ... 256 a copy of the fixed palette of that size: 1, or 0
 * for another Colors, -1 when the copy fails, -13 for null. Does not release an earlier palette.
 */
Z_API int32_t Z_CreateBitmapFixedPalette(BitmapHandle *bitmap);
/** A pointer to the constant fixed palette of 2^bits entries (bits 1..8), null otherwise. */
Z_API const PaletteEntry *Z_IntGetFixedPalette(int32_t bits);

/* ---- Gray-level parameters --------------------------------------------------------------------- */

/** Releases Lut and LevelMap (set to null); LutLength is kept. Null is ignored. */
Z_API void Z_FreeGrayParams(BitmapHandle *bitmap);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_COLOR_H */
