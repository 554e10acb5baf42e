/*
 * orvakit: the run-length form of 1-bit rows.
 *
 * Packed row: pixel p is bit 7 - (p mod 8) of byte p / 8; a stored row of `width` pixels occupies
 * ((width + 31) / 32) * 4 bytes.
 *
 * Encoded row (little-endian, at any address):
 *   u32 RunCount, then RunCount u16 run lengths in pixels.
 * Runs alternate between 0-pixels and 1-pixels and always start with a 0-run (of length 0 when the
 * row starts with a 1-pixel); they add up to the pixels encoded. No run is longer than 65535: the
 * encoder closes a run at a whole byte before it would pass 65535, writes a 0-length run of the
 * other value and goes on in a new run (70 000 0-pixels: 65528, 0, 4472). An encoded row occupies
 * 4 + 2 * RunCount bytes; a buffer of rows is their plain concatenation.
 *
 * Sizing: an encoded row of n pixels needs at most 4 + 2 * (n + 1) bytes; an expanded row
 * (n + 7) / 8 bytes.
 */
#ifndef ORVAKIT_RUNS_H
#define ORVAKIT_RUNS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Encodes pixels of a packed row into one encoded row.
 * @param dest receives the encoded row: up to 4 + 2 * (pixel_count + 1) bytes.
 * @param src the byte holding the first pixel; it is read, never written.
 * @param start_bit start_bit mod 8 is the first pixel's position in *src (0: bit 7); the higher
 *        bits are ignored. The pixels in front of it do not take part.
 * @param pixel_count pixels to encode, at most 2^31 - 1.
 * Returns pixel_count; Z_ERR_INVALID_PARAMETER when dest or src is null or pixel_count is larger.
 * Notes: (1) Reads (start_bit mod 8 + pixel_count + 7) / 8 bytes of src. (2) dest must not overlap
 * src. (3) 0 pixels encode as RunCount 1, run 0.
 */
Z_API int32_t Z_CompressRow(void *dest, const void *src, uint32_t start_bit, uint32_t pixel_count);

/**
 * Encodes row_count padded rows of `width` pixels into consecutive encoded rows.
 * @param dest receives the rows, each directly behind the previous one (at most
 *        row_count * (4 + 2 * (width + 1)) bytes).
 * @param src row_count packed rows, ((width + 31) / 32) * 4 bytes apart.
 * @param width pixels per row, >= 0.
 * @param row_count rows, >= 0; 0 writes nothing.
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER for a null pointer or a negative count.
 */
Z_API Z_STATUS Z_CompressRows(void *dest, const void *src, int32_t width, int32_t row_count);

/**
 * Decodes pixels start_pixel .. start_pixel + pixel_count - 1 of an encoded row into packed bits
 * starting at bit 7 of dest[0].
 * @param src one encoded row.
 * @param dest receives (pixel_count + 7) / 8 bytes, cleared first; nothing outside them is written.
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER when src or dest is null.
 * Notes: (1) Pixels the runs do not reach are 0; runs beyond the requested pixels are ignored.
 * (2) The bits behind the last pixel in the last byte are 0.
 */
Z_API Z_STATUS Z_ExpandRow(const void *src, void *dest, uint32_t start_pixel, uint32_t pixel_count);

/**
 * Decodes row_count consecutive encoded rows into padded rows of `width` pixels.
 * @param src encoded rows, each 4 + 2 * RunCount bytes.
 * @param dest row_count rows, ((width + 31) / 32) * 4 bytes apart; of each row the first
 *        (width + 7) / 8 bytes are written, the pad bytes behind them are left as they were.
 * @param width pixels per row, >= 0.
 * @param row_count rows, >= 0; 0 writes nothing.
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER for a null pointer or a negative count.
 */
Z_API Z_STATUS Z_ExpandRows(const void *src, void *dest, int32_t width, int32_t row_count);

/**
 * Mirrors each of row_count encoded rows left to right without expanding it.
 * @param src encoded rows.
 * @param dest receives the mirrored rows, each up to 2 bytes longer than its source row.
 * @param row_count rows, >= 0; 0 writes nothing.
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER for a null pointer or a negative count;
 * Z_ERR_NO_MEMORY when dest overlaps src and no scratch copy could be made.
 * Notes: (1) The runs are reversed; a row with an even RunCount (ending with a 1-run) gets a
 * 0-length run first, and a leading 0-length run is left out. Mirroring twice restores a row.
 * (2) dest may be src or overlap it; the source is then copied aside first.
 */
Z_API Z_STATUS Z_MirrorCompressedBuffer(const void *src, void *dest, int32_t row_count);

/**
 * Reverses the order of row_count encoded rows (the last row comes first); row contents are
 * unchanged and dest receives exactly as many bytes as src holds.
 * @param row_count rows, >= 0; 0 writes nothing.
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER for a null pointer or a negative count;
 * Z_ERR_NO_MEMORY when dest overlaps src and no scratch copy could be made.
 * Notes: (1) dest should not overlap src; when it does, src is copied aside first.
 */
Z_API Z_STATUS Z_FlipCompressedBuffer(const void *src, void *dest, int32_t row_count);

/* ---- Rows of 1-bit bitmaps as run lists ---------------------------------------------------- */

/*
 * The four exports below read and write rows of a 1-bit bitmap as encoded rows. Compressed storage
 * (Z_MEM_COMPRESSED) moves the runs without expanding them; every other storage kind expands or
 * encodes on the way through the packed row operations. `work_buffer`, when not null, holds one
 * packed row (BytesPerLine bytes) for that; when null and one is needed, it is allocated for the
 * call (Z_ERR_NO_MEMORY when it cannot be). Common results: Z_ERR_INVALID_PARAMETER (null bitmap
 * or run buffer, row or column outside the bitmap, negative count), Z_ERR_NO_BITMAP (no storage),
 * Z_ERR_INVALID_BPP (not 1 bit per pixel), or a failure of the packed row operations.
 */

/**
 * Reads rows row .. row + row_count - 1 as consecutive encoded rows.
 * @param dest receives the rows; each needs at most 4 + 2 * (Width + 1) bytes.
 * @param row first row, 0 .. Height (Height reads nothing).
 * @param row_count rows, >= 0, cut to the rows left.
 * Returns Z_SUCCESS; Z_ERR_BAD_STRUCT_SIZE as well.
 * Notes: (1) Compressed storage hands out each row's stored runs; a row without data comes out as
 * one run of Width (for Width above 65535: 65535, 0, 65535, 0, ..., the rest). A stored list of
 * more than Width + 1 runs (possible only from Z_PutBitmapRowCompressed) comes out re-cut to
 * Width pixels.
 */
Z_API Z_STATUS Z_GetBitmapRowCompressed(BitmapHandle *bitmap, void *work_buffer, void *dest,
                                        int32_t row, int32_t row_count);

/**
 * Reads pixel_count pixels from pixel `col` of `row` as encoded rows, without expanding
 * compressed rows. A request past the end of the row goes on with the next row from its first
 * pixel, each row giving its own encoded row in dest; it stops at the last row.
 * @param dest receives the rows; a piece of n pixels needs at most 4 + 2 * (n + 1) bytes.
 * @param col 0 .. Width - 1.
 * @param pixel_count pixels, at most 2^31 - 1.
 * Returns the pixels delivered (pixel_count unless the rows ran out) or a negative status
 * (Z_ERR_BAD_STRUCT_SIZE as well).
 * Notes: (1) Each encoded row starts with a 0-run (of length 0 when its first pixel is a
 * 1-pixel); 0-pixels a stored row does not reach are delivered as 0-runs of at most 65535.
 */
Z_API int32_t Z_GetBitmapRowColCompressed(BitmapHandle *bitmap, void *work_buffer, void *dest,
                                          int32_t row, int32_t col, uint32_t pixel_count);

/**
 * Writes row_count consecutive encoded rows into rows row .. row + row_count - 1.
 * @param src the encoded rows, each 4 + 2 * RunCount bytes.
 * @param row first row, 0 .. Height (Height writes nothing).
 * @param row_count rows, >= 0, cut to the rows left; 0 writes nothing.
 * Returns Z_SUCCESS; Z_ERR_NO_MEMORY when a compressed row cannot be stored (the rows before it
 * stay written); on other storage a failed row store (Z_ERR_FILE_WRITE when it fell short).
 * Notes: (1) Compressed storage keeps the runs exactly as given, even when they do not add up to
 * Width; reads and splices then take the row as exactly Width pixels (runs past Width ignored,
 * pixels the runs do not reach 0). Afterwards Size is the bytes of the bitmap's heap. (2) Other
 * storage decodes Width pixels of each row. (3) StructSize is not tested.
 */
Z_API Z_STATUS Z_PutBitmapRowCompressed(BitmapHandle *bitmap, void *work_buffer, const void *src,
                                        int32_t row, int32_t row_count);

/**
 * Writes the first pixel_count pixels of one encoded row into pixels col .. col + pixel_count - 1
 * of `row`; every other pixel keeps its value.
 * @param src one encoded row; pixels it does not reach are written as 0-pixels.
 * @param col 0 .. Width - 1.
 * @param pixel_count pixels, at most 2^31 - 1; pixels past the end of the row are not written.
 * Returns the pixels written or a negative status (Z_ERR_NO_MEMORY on compressed storage when the
 * row cannot be stored; it then keeps its old pixels).
 * Notes: (1) On compressed storage, col 0 with pixel_count = Width makes the runs the row
 * unchanged; otherwise they are spliced in, joining neighbouring runs of equal value.
 * (2) Other storage merges exactly the written pixels into the bytes that hold them.
 * (3) StructSize is not tested.
 */
Z_API int32_t Z_PutBitmapRowColCompressed(BitmapHandle *bitmap, void *work_buffer,
                                          const void *src, int32_t row, int32_t col,
                                          uint32_t pixel_count);

/* ---- The heap of compressed storage --------------------------------------------------------- */

/**
 * Gives back the unused end of a compressed bitmap's heap: a free last block of more than 128
 * bytes is cut down to 128.
 * Returns 1 when the heap became smaller (Size is then the heap's size), 0 when there was nothing
 * to trim or the shrink failed; Z_ERR_INVALID_PARAMETER (null, unallocated or not compressed),
 * Z_ERR_BAD_STRUCT_SIZE.
 */
Z_API Z_STATUS Z_TrimBitmapHeap(BitmapHandle *bitmap);

/**
 * Makes room for a run list of `bytes` bytes at the end of a compressed bitmap's heap, growing it
 * in steps of 256 KiB. A free tail that already holds `bytes` needs no growth; the heap never
 * becomes smaller here.
 * Returns 1 on success (Size is then the heap's size), 0 when the heap could not grow;
 * Z_ERR_INVALID_PARAMETER (null, unallocated or not compressed). StructSize is not tested.
 */
Z_API Z_STATUS Z_GrowBitmapHeap(BitmapHandle *bitmap, uint32_t bytes);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_RUNS_H */
