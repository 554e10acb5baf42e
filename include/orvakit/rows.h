/*
 * orvakit: row access over every storage kind, and the run-length form of 1-bit rows.
 *
 * Rows are numbered in storage order (row 0 is stored first, whatever the view perspective);
 * columns count pixels, counts count bytes. The bytes are raw stored bytes in the packed layout:
 * no palette, view perspective, region or gray parameters are applied. Sub-byte pixels are packed
 * from the most significant bit; the byte holding pixel x starts at floor(x * BitsPerPixel / 8)
 * from the start of its row.
 *
 * Common rules of the five row exports:
 * (1) A null bitmap or buffer (or segment array) gives Z_ERR_INVALID_PARAMETER, a wrong StructSize
 *     Z_ERR_BAD_STRUCT_SIZE.
 * (2) Requests outside the picture are refused with Z_ERR_INVALID_PARAMETER and touch nothing: a
 *     row outside 0 .. Height - 1, a column outside 0 .. Width - 1, a count that runs past the
 *     end of the last row (Height rows of BytesPerLine bytes) or above 2^31 - 1.
 * (3) A count longer than the rest of the row continues into the following rows, byte for byte
 *     in storage order (compressed storage: with the next row from its first pixel).
 * (4) Movable-block storage must be locked (Z_LockBitmap) around the calls; unlocked, and for
 *     caller storage with no buffer attached, the result is Z_ERR_NO_BITMAP. A record with no
 *     storage kind gives Z_ERR_NO_MEMORY.
 * (5) File-backed storage (disk, file tiles that cannot be mapped) reports Z_ERR_FILE_SEEK,
 *     Z_ERR_FILE_READ and Z_ERR_FILE_WRITE.
 * (6) Accesses to conventional, movable-block, caller-supplied and disk storage leave the row in
 *     CachedRow and its byte offset in CachedRowOffset.
 * (7) Concurrent readers: several threads may read rows (Z_GetBitmapRow, Z_GetBitmapRowCol) of
 *     one conventional or caller-supplied bitmap, or of a movable block locked before they start,
 *     at the same time, as long as no thread writes to, locks, unlocks or changes that bitmap
 *     meanwhile; CachedRow and CachedRowOffset then hold figures of any of those reads. Every
 *     other storage kind (disk, tiled, compressed, codec-compressed) changes shared state on a
 *     read -- a file position, mapped tile views, a decoded strip -- and allows one thread at a
 *     time.
 */
#ifndef ORVAKIT_ROWS_H
#define ORVAKIT_ROWS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Reads `count` bytes of row `row` from its first byte.
 * @param bitmap the bitmap.
 * @param buffer receives `count` bytes.
 * @param row    stored row, 0 .. Height - 1.
 * @param count  bytes; more than a row continues into the next rows.
 * Returns the bytes delivered (a disk read may fall short at the end of the file) or a negative
 * status (see the common rules above).
 */
Z_API int32_t Z_GetBitmapRow(BitmapHandle *bitmap, void *buffer, int32_t row, uint32_t count);

/**
 * As Z_GetBitmapRow, starting at the byte that holds pixel `col` (0 .. Width - 1); at sub-byte
 * depths that byte also holds the pixels before `col` in it (compressed storage expands from
 * pixel col & ~7).
 */
Z_API int32_t Z_GetBitmapRowCol(BitmapHandle *bitmap, void *buffer, int32_t row, int32_t col,
                                uint32_t count);

/**
 * Stores `count` bytes from `buffer` into row `row` from its first byte (and on into the next
 * rows). Returns the bytes stored or a negative status. `buffer` may lie inside the bitmap's own
 * memory. Compressed storage re-encodes the row; its Size is then the bytes its heap uses.
 */
Z_API int32_t Z_PutBitmapRow(BitmapHandle *bitmap, const void *buffer, int32_t row, uint32_t count);

/** As Z_PutBitmapRow, starting at the byte that holds pixel `col` (0 .. Width - 1). */
Z_API int32_t Z_PutBitmapRowCol(BitmapHandle *bitmap, const void *buffer, int32_t row, int32_t col,
                                uint32_t count);

/**
 * Writes only the pixels inside the given segments of a buffer row into row `row`; every other
 * pixel of the stored row keeps its value.
 * @param buffer          a row of pixels in the bitmap's layout; its pixel p goes to column
 *                        `col` + p, its bytes are taken at the buffer's own byte positions.
 * @param col             bitmap column of buffer pixel 0 (0 .. Width - 1); must start a byte of
 *                        the row: a multiple of 8 / BitsPerPixel at 1, 2 and 4 bits, of 8 at 3, 5,
 *                        6 and 7 bits, of 2 at 12 bits.
 * @param segments        pairs S, E: buffer pixels S <= p < E are written; S <= E and
 *                        col + E <= Width are required.
 * @param segment_entries number of values in `segments` (two per segment; an odd last value is
 *                        ignored).
 * @param preserve_alpha  non-zero: 32-bit pixels keep their fourth byte, 64-bit pixels their last
 *                        two bytes, 16-bit pixels other than gray their bit 15.
 * Returns Z_SUCCESS, Z_ERR_INVALID_PARAMETER (a bad pointer, row, column or segment; nothing is
 * written then), or a storage failure (segments written before it stay written).
 * Notes: (1) Segments are applied in array order; overlapping segments are written twice.
 * (2) Partial bytes at the ends of a sub-byte segment are merged through masks; at 12 bits a
 * single pixel at either end of a segment merges one nibble of the shared byte.
 */
Z_API Z_STATUS Z_PutBitmapRowSegments(BitmapHandle *bitmap, const void *buffer, int32_t row,
                                      int32_t col, const uint32_t *segments,
                                      uint32_t segment_entries, uint32_t preserve_alpha);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_ROWS_H */
