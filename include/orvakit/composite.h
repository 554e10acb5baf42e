/*
 * orvakit: compositing: combining bitmaps, fill and clear through region masks, the alpha channel,
 * scrambling.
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

/* ---- Combine ------------------------------------------------------------------------------- */

/* Combine codes: one value of each group, or-ed together. */
#define Z_CB_SRC_NORMAL 0x0000u
#define Z_CB_SRC_INVERTED 0x0001u
#define Z_CB_SRC_ZERO 0x0002u
#define Z_CB_SRC_FULL 0x0003u
#define Z_CB_DST_NORMAL 0x0000u
#define Z_CB_DST_INVERTED 0x0010u
#define Z_CB_DST_ZERO 0x0020u
#define Z_CB_DST_FULL 0x0030u
#define Z_CB_OP_AND 0x0000u
#define Z_CB_OP_OR 0x0100u
#define Z_CB_OP_XOR 0x0200u
#define Z_CB_OP_ADD 0x0300u
#define Z_CB_OP_SUBTRACT_SRC 0x0400u /* destination - source, at least 0 */
#define Z_CB_OP_SUBTRACT_DST 0x0500u /* source - destination, at least 0 */
#define Z_CB_OP_MULTIPLY 0x0600u
#define Z_CB_OP_DIVIDE_SRC 0x0700u /* destination * max / source */
#define Z_CB_OP_DIVIDE_DST 0x0800u /* source * max / destination */
#define Z_CB_OP_AVERAGE 0x0900u
#define Z_CB_OP_MINIMUM 0x0A00u
#define Z_CB_OP_MAXIMUM 0x0B00u
#define Z_CB_RES_NORMAL 0x0000u
#define Z_CB_RES_INVERTED 0x1000u
#define Z_CB_RES_ZERO 0x2000u
#define Z_CB_RES_FULL 0x3000u

/**
 * Combines a rectangle of a source into an equally sized rectangle of a destination, pixel by
 * pixel.
 * @param destination an allocated bitmap; its region (display module) limits the pixels written.
 * @param x, y, width, height the destination rectangle in displayed coordinates
 *        (Z_VIEW_TOP_LEFT); it is clipped to the destination's region bounds.
 * @param source      the source record (may be the destination itself); it must be allocated
 *                    with the destination's BitsPerPixel and Order when the operation reads it.
 * @param source_x, source_y the source rectangle's top-left corner, displayed coordinates; a
 *        negative value moves the destination's edge inwards by as much, and the rectangle is
 *        limited to what the source holds.
 * @param flags one Z_CB_SRC_, Z_CB_DST_, Z_CB_OP_ and Z_CB_RES_ value each.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null or unallocated destination, bad flags, null
 *         source record, or a source that is needed but unallocated or of another depth or
 *         order); Z_ERR_BAD_STRUCT_SIZE; Z_ERR_NO_MEMORY; the status of a region entry point, a row
 *         transfer or the status callback (rows written before it stay combined).
 * Notes: (1) The operation is first reduced to a truth table over one-bit (source, destination);
 * whatever the table expresses runs on raw bytes, and the destination is not read when the result
 * does not depend on it. True arithmetic works on values: palette indexes below 8 bits, bytes at
 * 8, 24 and 32 bits (every channel, the fourth byte included), three 5-bit fields of 16-bit colour
 * (bit 15 keeps the destination's value), the gray window of 12- and 16-bit gray (bits outside the
 * window become 0 in written pixels), 16-bit words at 48 and 64 bits. One-bit pictures are always
 * combined bitwise. Palettes are neither compared nor used.
 * (2) Empty rectangles (after clipping, or with a width or height below 1) and operations that
 * leave the destination as it is report progress 0 and 100 and change nothing.
 * (3) Sources in another view perspective are combined as displayed: a top-left/bottom-left pair
 * reads source rows in reverse, other pairs combine from a temporary copy in the destination's
 * perspective. Overlapping rectangles of one bitmap combine as if the source were read first.
 * (4) With a display module, the source's region moved onto the rectangle is merged into the
 * destination's region for the call; the destination's region is put back on every exit.
 */
Z_API Z_STATUS Z_CombineBitmap(BitmapHandle *destination, int32_t x, int32_t y, int32_t width,
                               int32_t height, BitmapHandle *source, int32_t source_x,
                               int32_t source_y, uint32_t flags);

/* ---- Warp combine -------------------------------------------------------------------------- */

/**
 * Paints a rectangle of a source into a convex quadrilateral of a destination through the
 * projective map that takes the rectangle's corners to the four points.
 * @param destination an allocated bitmap.
 * @param points  x0, y0, ..., x3, y3 in destination displayed coordinates: point 0 receives the
 *                rectangle's displayed top-left corner, 1 its top-right, 2 its bottom-right, 3 its
 *                bottom-left; strictly convex, given clockwise or counterclockwise, every point
 *                inside the destination.
 * @param source  an allocated bitmap of the same BitsPerPixel (palettes up to 8 bits must match,
 *                16-bit pictures must both be gray or both colour).
 * @param source_x, source_y, source_width, source_height the source rectangle, displayed
 *                coordinates, inside the source.
 * @param flags   0..1023; bit 0 asks for bilinear interpolation (depths 1, 8 with a gray palette
 *                ramp, 12 and up, gray without a lookup table); the other bits are ignored.
 * @return Z_SUCCESS; Z_ERR_NO_BITMAP (either null or unallocated); Z_ERR_BAD_STRUCT_SIZE;
 *         Z_ERR_INVALID_PARAMETER (flags above 1023, no points, a quadrilateral that is not
 *         strictly convex, differing palettes, gray against colour 16-bit, a rectangle outside the
 *         source, a point outside the destination, a degenerate map); Z_ERR_INVALID_BPP
 *         (different depths); Z_ERR_NO_MEMORY; a row transfer's or the status callback's status
 *         (rows done before it stay changed). Nothing changes on a refusal.
 * Notes: (1) Each destination pixel of the quadrilateral's bounding box is mapped back in double
 * precision; pixels landing in the source rectangle take its pixel (nearest: the rounded
 * position), other pixels stay. (2) Bilinear mixing takes neighbours outside the rectangle from
 * the destination pixel itself, so edges blend into the destination; channel sums are truncated,
 * one-bit pixels set from a weighted sum of 0.5. Depths 2 to 7 always use the nearest pixel.
 */
Z_API Z_STATUS Z_CombineBitmapWarp(BitmapHandle *destination, const int32_t *points,
                                   BitmapHandle *source, int32_t source_x, int32_t source_y,
                                   int32_t source_width, int32_t source_height, uint32_t flags);

/* ---- Alpha channel ------------------------------------------------------------------------- */

/**
 * Extracts a bitmap's alpha channel into a new gray bitmap of the same size.
 * @param bitmap      an allocated bitmap, not signed.
 * @param alpha       receives the mask (initialised and allocated by the call; a bitmap it held
 *                    before is not freed): 8 bits with a gray palette, or 16 bits Z_ORDER_GRAY for
 *                    a 64-bit bitmap. Its storage is a temporary file when the bitmap's is,
 *                    conventional otherwise; view perspective and resolutions are copied.
 * @param struct_size Z_BITMAPHANDLE_SIZE.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null or unallocated bitmap, null alpha);
 *         Z_ERR_BAD_STRUCT_SIZE; Z_ERR_SIGNED_DATA; Z_ERR_NO_MEMORY; an allocation, region or row
 *         transfer failure (the mask is then freed and `alpha` left as it was, but for its
 *         StructSize).
 * Notes: (1) 32 bits: the fourth byte; 64 bits: the fourth word; 16 bits: 255 where bit 15 is set,
 * else 0; any other depth: all 0.
 */
Z_API Z_STATUS Z_GetBitmapAlpha(BitmapHandle *bitmap, BitmapHandle *alpha, uint32_t struct_size);

/**
 * Writes a mask into a bitmap's alpha channel.
 * @param bitmap an allocated bitmap, not signed; one without an alpha channel (not 16, 32 or 64
 *               bits) is first converted in place by Z_ColorResBitmap to 32 bits (64 from 48 bits),
 *               blue first unless it is red first with 16 bits or more.
 * @param alpha  the mask: used as it is when it is gray ordered from black, has the bitmap's view
 *               perspective and a fitting depth (1 or 8 bits for 16-bit bitmaps, 8 for 32, 16 for
 *               64); otherwise a gray copy in the bitmap's perspective is used.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (either null or unallocated); Z_ERR_BAD_STRUCT_SIZE;
 *         Z_ERR_SIGNED_DATA; Z_ERR_NO_MEMORY; the status of a conversion or row transfer.
 * Notes: (1) Only the rows and columns both bitmaps have change: 64 bits take the 16-bit level,
 * 32 bits the 8-bit level, 16 bits set bit 15 from level 128 up (or from the 1-bit mask's bit).
 * (2) A failure after the depth conversion keeps the converted bitmap.
 */
Z_API Z_STATUS Z_SetBitmapAlpha(BitmapHandle *bitmap, BitmapHandle *alpha);

/* ---- Scramble ------------------------------------------------------------------------------ */

#define Z_SCRAMBLE_FORWARD 0x1u /* scramble */
#define Z_SCRAMBLE_INVERSE 0x2u /* unscramble (exactly one of the two directions is set) */
#define Z_SCRAMBLE_CLIP 0x4u    /* clip the rectangle to the bitmap instead of refusing it */

/**
 * Permutes the pixels of a rectangle with a pseudo-random permutation drawn from `key`, or
 * restores them.
 * @param bitmap an allocated bitmap of any depth and storage kind.
 * @param left, top, width, height the rectangle in displayed coordinates (Z_VIEW_TOP_LEFT); it is
 *        turned into stored coordinates through the bitmap's view perspective.
 * @param key   seeds the permutation; the library keeps no key.
 * @param flags Z_SCRAMBLE_FORWARD or Z_SCRAMBLE_INVERSE, optionally Z_SCRAMBLE_CLIP; bits 0x8 to
 *              0x200 are accepted and ignored.
 * @return Z_SUCCESS; Z_ERR_NO_BITMAP (null or unallocated); Z_ERR_BAD_STRUCT_SIZE;
 *         Z_ERR_INVALID_PARAMETER (no or both directions, a bit above 0x3FF, an empty rectangle or
 *         one not inside the bitmap, also after clipping); Z_ERR_NO_MEMORY (also when the
 *         permutation of width x height entries does not fit 32-bit sizes); the status of the
 *         rectangle copy or of a row transfer; a status callback's answer.
 * Notes: (1) Pixels move whole and unchanged: the rectangle keeps its multiset of pixel values,
 * nothing outside it changes. Unscrambling the same displayed rectangle with the same key restores
 * every pixel. (2) The permutation comes from the library's own generator (state = state * 214013
 * + 2531011 mod 2^32, values bits 16..30, two values per step), so results are the same on every
 * platform; the C library's generator is not touched. (3) Progress over the rectangle's rows; a
 * stop by the callback (or a failing row transfer) leaves the rows done so far permuted.
 */
Z_API Z_STATUS Z_ScrambleBitmap(BitmapHandle *bitmap, int32_t left, int32_t top, int32_t width,
                                int32_t height, uint32_t key, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_COMPOSITE_H */
