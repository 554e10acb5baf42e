/*
 * orvakit: compositing: fill and clear through region masks.
 */
#ifndef ORVAKIT_COMPOSITE_H
#define ORVAKIT_COMPOSITE_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Paints every pixel of the bitmap's region (the whole bitmap without a display module) with one
 * colour value (see orvakit/pixels.h).
 * @return 1; -13 null or unallocated; -789 wrong StructSize; -1360 signed data; -1 no memory; a
 *         region entry point's failure; a status callback's answer (rows written so far stay).
 * Notes: (1) progress: 0, then 100 (disk storage: per row of the region's bounds).
 */
Z_API Z_STATUS Z_FillBitmap(BitmapHandle *bitmap, Z_COLOR color);

/** As Z_FillBitmap with every bit zero (alpha included); signed data is accepted. */
Z_API Z_STATUS Z_ClearBitmap(BitmapHandle *bitmap);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_COMPOSITE_H */
