/*
 * orvakit: geometry: view perspectives, flip and reverse, quarter turns, rotation, resizing,
 * shear.
 *
 * Rows are numbered in storage order whatever the view perspective; angles are in hundredths of
 * a degree unless a declaration says otherwise. Operations that make new storage change the
 * caller's record only on success; flip, reverse and the half turn work in place.
 */
#ifndef ORVAKIT_GEOMETRY_H
#define ORVAKIT_GEOMETRY_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* View perspectives: where stored row 0 and stored column 0 are shown (the values of the
 * TIFF Orientation tag). Codes 5 to 8 are transposed: stored rows run across the display as
 * columns. */
#define Z_VIEW_TOP_LEFT 1
#define Z_VIEW_TOP_RIGHT 2
#define Z_VIEW_BOTTOM_RIGHT 3
#define Z_VIEW_BOTTOM_LEFT 4
#define Z_VIEW_LEFT_TOP 5
#define Z_VIEW_RIGHT_TOP 6
#define Z_VIEW_RIGHT_BOTTOM 7
#define Z_VIEW_LEFT_BOTTOM 8

/* ---- View perspective ---------------------------------------------------------------------- */


/* ---- Flip, reverse and line mirroring ------------------------------------------------------ */


/* ---- Quarter turns and buffer turns -------------------------------------------------------- */


/* ---- Rotation by any angle ----------------------------------------------------------------- */


/* ---- Shear --------------------------------------------------------------------------------- */


/* ---- Whole-bitmap resize ------------------------------------------------------------------- */


/* ---- Row-streaming resize ------------------------------------------------------------------ */


/* ---- Scan-line resizer --------------------------------------------------------------------- */

/* The private state of a row-by-row resize (Z_StartResize .. Z_StopResize). */
typedef struct ResizeContext ResizeContext;

/**
 * Copies pixels along a line by nearest pixel: destination pixel k (0 <= k < count) receives
 * source pixel start + k * quotient + (remainder0 + k * step) / denominator. With quotient =
 * Ws / Wd, step = Ws % Wd, remainder0 = 0 and denominator = Wd this is pixel k * Ws / Wd, for
 * growing and shrinking alike.
 * @param bpp          1 to 8, 12, 16, 24, 32, 48 or 64; any other depth does nothing.
 * @param dest_bytes   below 8 bits and at 12: the destination bytes cleared before the pixels
 *                     are ORed in (MSB first); not used at other depths.
 * @param start        below 8 bits: the column of the first source pixel within the byte that
 *                     `source` addresses (only its position inside that byte matters); at 12 bits
 *                     an odd start selects the second pixel of the three-byte pair `source`
 *                     addresses; not used from 8 bits on (`source` addresses the start pixel).
 * @param quotient     whole source pixels per destination pixel (>= 0).
 * @param remainder0   starting remainder (>= 0).
 * @param step         remainder added per destination pixel (>= 0).
 * @param source       the source line; null does nothing.
 * @param dest         the destination line; null does nothing. Must not overlap the source.
 * @param count        destination pixels to write; 0 or less does nothing.
 * @param denominator  of the remainder; 0 or less does nothing.
 * @param grow         nonzero: below 8 bits and at 12 the position advances by the carry alone
 *                     (quotient is taken as 0).
 * Notes: (1) Pixels of 8 bits and more are copied whole (1, 2, 3, 4, 6 or 8 bytes).
 *        (2) Negative start, quotient, remainder0 or step do nothing.
 */
Z_API void Z_GetResizedScanLine(int32_t bpp, uint32_t dest_bytes, int32_t start, int32_t quotient,
                                int32_t remainder0, int32_t step, const void *source, void *dest,
                                int32_t count, int32_t denominator, int32_t grow);

/**
 * The same result as Z_GetResizedScanLine, with source and destination allowed to be the same
 * buffer: shrinking (grow 0) walks forward and writes each destination pixel's own bits, growing
 * (grow nonzero; quotient must be 0) walks backwards from the last pixel.
 * Notes: (1) Below 8 bits and at 12, the bits of the `dest_bytes` bytes after the last written
 *        pixel are cleared after the walk, as the clearing of Z_GetResizedScanLine would leave
 *        them; bits beyond `dest_bytes` other than the written pixels keep their values.
 */
Z_API void Z_ReverseGetResizedScanLine(int32_t bpp, uint32_t dest_bytes, int32_t start,
                                       int32_t quotient, int32_t remainder0, int32_t step,
                                       const void *source, void *dest, int32_t count,
                                       int32_t denominator, int32_t grow);

/**
 * Starts a row-by-row nearest resize from old_width x old_height to new_width x new_height.
 * @param old_width, old_height  the source size, both positive.
 * @param new_width, new_height  the new size; one of them 0 takes the other and the aspect ratio
 *                     (rounded half away from zero).
 * @param out_context  required; receives the context (null on failure). Release it with
 *                     Z_StopResize.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null out_context, an old value below 1, a new value
 *         below 0, both new values 0, or a computed value below 1); Z_ERR_NO_MEMORY.
 */
Z_API Z_STATUS Z_StartResize(int32_t old_width, int32_t old_height, int32_t new_width,
                             int32_t new_height, ResizeContext **out_context);

/**
 * Resizes one source row across, in the caller's buffer, and tells how many destination rows
 * it stands for.
 * @param buffer         the row; it must hold max(old width, new width) pixels.
 * @param row            the source row's index. Rows may come in any order; strictly increasing
 *                       or strictly decreasing is cheapest.
 * @param bpp            the depth (as Z_GetResizedScanLine).
 * @param out_new_width  receives the new width.
 * @param out_copies     receives the number of destination rows the row stands for.
 * @param context        from Z_StartResize.
 * @return the number of copies (0: the row is dropped and the buffer untouched), or
 *         Z_ERR_INVALID_PARAMETER for a null buffer, out pointer or context.
 * Notes: (1) Equal old and new sizes: 1 copy, the buffer untouched.
 *        (2) In increasing order row k stands for floor((k + 1) * NH / OH) - floor(k * NH / OH)
 *        rows; in decreasing order the extra rows fall on the rows for which
 *        (k * (NH mod OH)) mod OH < NH mod OH. A first row that is the picture's last row begins
 *        a pass in decreasing order, so a whole pass either way adds up to the new height.
 *        (3) Pixels are taken by nearest pixel, column x from source column x * OW / NW; sub-byte
 *        and 12-bit rows are resized correctly in place, whichever way.
 */
Z_API int32_t Z_Resize(void *buffer, int32_t row, int32_t bpp, int32_t *out_new_width,
                       int32_t *out_copies, ResizeContext *context);

/**
 * Frees a resize context.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER for null.
 */
Z_API Z_STATUS Z_StopResize(ResizeContext *context);

/**
 * Scales the bitmap's region, made for its current Width and Height, to a new size through the
 * display module's region scaling entry point.
 * @return the entry point's result; Z_SUCCESS when no display module serves regions.
 */
Z_API Z_STATUS Z_KrnSizeBitmapRgn(BitmapHandle *bitmap, int32_t new_width, int32_t new_height);


#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_GEOMETRY_H */
