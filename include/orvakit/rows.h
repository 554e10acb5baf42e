/*
 * orvakit: row access over every storage kind, and the run-length form of 1-bit rows.
 */
#ifndef ORVAKIT_ROWS_H
#define ORVAKIT_ROWS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Reads `count` bytes of stored row `row` into `buffer`; returns the bytes delivered or a status. */
Z_API int32_t Z_GetBitmapRow(BitmapHandle *bitmap, void *buffer, int32_t row, uint32_t count);
/** As Z_GetBitmapRow, starting at the byte that holds pixel `col`. */
Z_API int32_t Z_GetBitmapRowCol(BitmapHandle *bitmap, void *buffer, int32_t row, int32_t col,
                                uint32_t count);
/** Writes `count` bytes from `buffer` into stored row `row`; returns the bytes stored or a status. */
Z_API int32_t Z_PutBitmapRow(BitmapHandle *bitmap, const void *buffer, int32_t row,
                             uint32_t count);
/** As Z_PutBitmapRow, starting at the byte that holds pixel `col`. */
Z_API int32_t Z_PutBitmapRowCol(BitmapHandle *bitmap, const void *buffer, int32_t row,
                                int32_t col, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_ROWS_H */
