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

/**
 * Turns the displayed picture upside down, in place.
 * @param bitmap an allocated bitmap of any storage kind and depth.
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER for a null or unallocated record;
 * Z_ERR_BAD_STRUCT_SIZE; Z_ERR_NO_MEMORY; a stopping status-callback answer; the answer of the
 * display module's flip or mirror hook; the first failing overlay's status.
 * Notes: (1) For a transposed ViewPerspective (5 to 8) the stored columns are reversed, else the
 * stored row order; ViewPerspective itself does not change. (2) Compressed rows are flipped by
 * reordering the row table; codec strips by a reversed copy that replaces the storage only when
 * complete (a failure leaves the bitmap unchanged). (3) Progress runs from 0 to 100 over the row
 * pairs exchanged (rows for a column reverse). A stopping answer leaves the rows done so far
 * changed; the hooks and overlays are then skipped. (4) Overlays that follow the bitmap are moved
 * to the mirrored position and flipped themselves (with progress switched off); an overlay failure
 * is returned after the bitmap itself was flipped.
 */
Z_API Z_STATUS Z_FlipBitmap(BitmapHandle *bitmap);

/**
 * Mirrors the displayed picture left to right, in place.
 * @param bitmap an allocated bitmap of any storage kind and depth.
 * Returns as Z_FlipBitmap, except that an unallocated record gives Z_ERR_NO_BITMAP.
 * Notes: (1) For a transposed ViewPerspective the stored row order is reversed, else every stored
 * row is mirrored. (2) Compressed rows are mirrored in their run lists, each growing by at most one
 * value. (3) Overlays that follow the bitmap are moved and reversed, as for Z_FlipBitmap.
 */
Z_API Z_STATUS Z_ReverseBitmap(BitmapHandle *bitmap);

/**
 * Reverses the order of the first `width` pixels of a packed line, in place.
 * @param line the line; pixels start at the most significant bit of its first byte.
 * @param width pixels to reverse; below 1 leaves the line untouched.
 * @param bits_per_pixel 1..8, 12, 16, 24, 32, 48 or 64; any other value leaves the line untouched.
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER for a null line.
 * Notes: (1) At 1, 2 and 4 bits the bytes holding the pixels are rewritten whole: the bits behind
 * the last pixel in its byte become 0. Other depths touch only the pixels' own bits.
 */
Z_API Z_STATUS Z_MirrorLine(void *line, int32_t width, int32_t bits_per_pixel);

/* ---- Quarter turns and buffer turns -------------------------------------------------------- */

/**
 * Turns the displayed picture by a quarter into new storage.
 * @param bitmap an allocated bitmap of any storage kind and depth.
 * @param clockwise non-zero: clockwise on the display; 0: counterclockwise.
 * @param first_percent, last_percent the span of progress reported (0 and 100 when called alone).
 * Returns Z_SUCCESS; Z_ERR_INVALID_BITMAP for a null record; Z_ERR_BAD_STRUCT_SIZE;
 * Z_ERR_NO_BITMAP when unallocated; Z_ERR_NO_MEMORY; a stopping status-callback answer; the
 * display module's rotation hook answer.
 * Notes: (1) On success the record describes the turned bitmap: Width and Height exchanged,
 * XResolution and YResolution exchanged; depth, palette, ViewPerspective, region and overlays
 * kept. On any failure the record is unchanged. (2) For perspectives 2, 4, 5 and 7 the stored
 * pixels turn the other way, so that the displayed picture turns as asked. (3) Compressed and
 * codec bitmaps of at most 18,000,000 picture bytes come back uncompressed; larger ones keep their
 * storage kind and are turned without expanding the picture. (4) The region hook of the display
 * module hears 9000 (clockwise) or -9000.
 */
Z_API Z_STATUS Z_RotateBitmap90(BitmapHandle *bitmap, int32_t clockwise, int32_t first_percent,
                                int32_t last_percent);

/**
 * Turns a buffer of packed rows by a quarter.
 * @param src `height` rows of `width` pixels, rows padded to 4 bytes.
 * @param dst receives `width` rows of `height` pixels, ((height * bits_per_pixel + 31) / 32) * 4
 *        bytes apart. Must not overlap src.
 * @param clockwise non-zero: source pixel (x, y) lands at (height - 1 - y, x); 0: at
 *        (y, width - 1 - x).
 * @param bits_per_pixel 1..8, 12, 16, 24, 32, 48 or 64.
 * Returns Z_SUCCESS (nothing done for a zero size); Z_ERR_INVALID_PARAMETER for a null buffer, a
 * negative size or another depth; Z_ERR_NO_MEMORY.
 * Notes: (1) Destination rows are written from their first byte to the byte holding their last
 * pixel; at 1 and 4 bits the bits behind the last pixel become 0.
 */
Z_API Z_STATUS Z_RotateBuffer90(const void *src, void *dst, int32_t clockwise, int32_t width,
                                int32_t height, int32_t bits_per_pixel);

/**
 * Turns a buffer of packed rows by a half: source row r becomes destination row height - 1 - r,
 * mirrored as Z_MirrorLine does.
 * @param src, dst `height` rows of `width` pixels, rows padded to 4 bytes; they may be the same
 *        buffer (the turn is then made in place), other overlaps are not allowed.
 * Returns Z_SUCCESS (nothing done for a zero size); Z_ERR_INVALID_PARAMETER for a null buffer, a
 * negative size or an unsupported depth.
 */
Z_API Z_STATUS Z_RotateBuffer180(const void *src, void *dst, int32_t width, int32_t height,
                                 int32_t bits_per_pixel);

/* ---- Rotation by any angle ----------------------------------------------------------------- */


/* ---- Shear --------------------------------------------------------------------------------- */


/* ---- Whole-bitmap resize ------------------------------------------------------------------- */


/* ---- Row-streaming resize ------------------------------------------------------------------ */


/* ---- Scan-line resizer --------------------------------------------------------------------- */


#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_GEOMETRY_H */
