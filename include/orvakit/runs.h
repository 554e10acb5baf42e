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

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_RUNS_H */
