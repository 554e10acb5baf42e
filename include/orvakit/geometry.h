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

/**
 * The stored-pixel change between two perspectives of one displayed picture.
 * @param from, to view perspective codes 1..8.
 * @param out_flip receives 1 when the stored row order is to be reversed first, else 0.
 * @param out_angle receives the clockwise turn that follows, in whole degrees (0, 90, 180, 270).
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER for a null out pointer or a code outside 1..8
 * (nothing is written then).
 */
Z_API Z_STATUS Z_GetChangeViewPerspectiveParams(int32_t from, int32_t to, int32_t *out_flip,
                                                int32_t *out_angle);

/**
 * Converts a rectangle (right and bottom exclusive) from `from` coordinates to `to` coordinates.
 * @param width, height the extent of the `from` coordinate space.
 * Returns Z_SUCCESS (a code outside 1..8 leaves the rectangle as it is);
 * Z_ERR_INVALID_PARAMETER for a null rectangle.
 */
Z_API Z_STATUS Z_ChangeRectViewPerspective(int32_t from, int32_t width, int32_t height, int32_t to,
                                           Z_RECT *rect);

/**
 * Converts a rectangle from the bitmap's stored coordinates to `perspective` coordinates
 * (Z_RectFromBitmap) or back (Z_RectToBitmap).
 * Returns Z_SUCCESS (equal perspectives, or a code outside 1..8, leave it untouched);
 * Z_ERR_INVALID_PARAMETER (null bitmap or rectangle), Z_ERR_BAD_STRUCT_SIZE.
 * Notes: (1) `perspective` coordinates span the displayed size, transposed when `perspective`
 * is 5..8; Z_VIEW_TOP_LEFT coordinates are display coordinates.
 */
Z_API Z_STATUS Z_RectFromBitmap(const BitmapHandle *bitmap, int32_t perspective, Z_RECT *rect);
Z_API Z_STATUS Z_RectToBitmap(const BitmapHandle *bitmap, int32_t perspective, Z_RECT *rect);

/**
 * The point forms of Z_RectFromBitmap and Z_RectToBitmap: x is the column, y the row.
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null bitmap, x or y), Z_ERR_BAD_STRUCT_SIZE.
 */
Z_API Z_STATUS Z_PointFromBitmap(const BitmapHandle *bitmap, int32_t perspective, int32_t *x,
                                 int32_t *y);
Z_API Z_STATUS Z_PointToBitmap(const BitmapHandle *bitmap, int32_t perspective, int32_t *x,
                               int32_t *y);

/**
 * Flips (upside down) or reverses (left to right) the displayed picture by changing only the
 * bitmap's ViewPerspective; no pixel moves. A code outside 1..8 is left as it is.
 * Returns Z_SUCCESS. The Z_Int forms: Z_ERR_NO_BITMAP for a null bitmap, no other check; the
 * public forms: Z_ERR_INVALID_PARAMETER (null), Z_ERR_BAD_STRUCT_SIZE.
 */
Z_API Z_STATUS Z_IntFlipBitmapViewPerspective(BitmapHandle *bitmap);
Z_API Z_STATUS Z_IntReverseBitmapViewPerspective(BitmapHandle *bitmap);
Z_API Z_STATUS Z_FlipBitmapViewPerspective(BitmapHandle *bitmap);
Z_API Z_STATUS Z_ReverseBitmapViewPerspective(BitmapHandle *bitmap);

/**
 * Turns the displayed picture clockwise by changing only the ViewPerspective.
 * @param degrees whole degrees (not hundredths); reduced modulo 360 first, so -90 acts as 270.
 * Returns Z_SUCCESS (0 changes nothing; a code outside 1..8 is left as it is);
 * Z_ERR_INVALID_PARAMETER for a null bitmap or an angle that is not a multiple of 90 (the code is
 * then unchanged); the public form also Z_ERR_BAD_STRUCT_SIZE.
 */
Z_API Z_STATUS Z_IntRotateBitmapViewPerspective(BitmapHandle *bitmap, int32_t degrees);
Z_API Z_STATUS Z_RotateBitmapViewPerspective(BitmapHandle *bitmap, int32_t degrees);

/**
 * Moves the pixels so that the same displayed picture is stored in perspective `view`.
 * @param dest null, or the source itself, to work in place; else a record that receives a copy
 *        (palette, region and overlays of its own) in the new perspective.
 * @param struct_size Z_BITMAPHANDLE_SIZE when `dest` is given.
 * @param view the new perspective, 1..8.
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null or unallocated source, a current or new code
 * outside 1..8), Z_ERR_BAD_STRUCT_SIZE, Z_ERR_NO_MEMORY, or the failure of the copy or the turn.
 * Notes: (1) A change to or from a transposed code exchanges Width and Height (and the
 * resolutions). (2) The thread's status callback is suspended while pixels move. (3) On failure
 * no destination is left allocated; working in place, a failed turn after the row-order flip
 * leaves the pixels flipped with the ViewPerspective that shows the picture unchanged.
 * (4) The displayed picture does not change, so overlays keep their positions and pixels; the
 * region, held in stored coordinates, is turned with the pixels.
 */
Z_API Z_STATUS Z_ChangeBitmapViewPerspective(BitmapHandle *dest, BitmapHandle *source,
                                             uint32_t struct_size, int32_t view);

/**
 * The internal form of Z_ChangeBitmapViewPerspective for the toolkit's modules.
 * @param dest null to work in place, else a record made with Z_DupBitmapNewDim(dup_flags) and
 *        filled with a copy of the source before its pixels move.
 * @param dup_flags the duplication options of Z_DupBitmapNewDim (15: storage, palette, region
 *        and overlays of its own).
 * Returns as Z_ChangeBitmapViewPerspective (Z_ERR_INVALID_PARAMETER for a null source).
 */
Z_API Z_STATUS Z_IntChangeBitmapViewPerspective(BitmapHandle *dest, BitmapHandle *source,
                                                uint32_t struct_size, int32_t view,
                                                uint32_t dup_flags);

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

/* Z_RotateBitmap flags. */
#define Z_ROTATE_GROW 0x1u     /* size the result to the turned picture's bounding box */
#define Z_ROTATE_LINEAR 0x2u   /* linear blend of neighbouring pixels */
#define Z_ROTATE_CUBIC 0x4u    /* local cubic spline over 4 x 4 pixels (wins over linear) */
#define Z_ROTATE_AT_POINT 0x8u /* turn about the given centre; sized as with Z_ROTATE_GROW */

/**
 * Sine and cosine of an angle in hundredths of a degree, scaled by 16384, from the library's
 * table of round(sin(i / 100 degrees) * 16384), i = 0..9000.
 * @param angle 0..36000; other values are reduced modulo 36000 first.
 */
Z_API int32_t Z_SinValue(int32_t angle);
Z_API int32_t Z_CosValue(int32_t angle);

/**
 * Turns the displayed picture clockwise by any angle.
 * @param angle hundredths of a degree; positive turns clockwise; any value (taken modulo 36000).
 * @param flags Z_ROTATE_ bits. Without Z_ROTATE_GROW (or Z_ROTATE_AT_POINT) the bitmap keeps its
 *        Width and Height and the corners are cut.
 * @param fill colour value of the uncovered pixels.
 * Returns Z_SUCCESS; Z_ERR_INVALID_BITMAP (null), Z_ERR_BAD_STRUCT_SIZE, Z_ERR_NO_BITMAP
 * (unallocated), Z_ERR_NO_MEMORY, Z_ERR_TOO_LARGE (a grown canvas that does not fit the record),
 * the status callback's answer, or a region or overlay failure.
 * Notes: (1) Exact quarter and half turns (with Z_ROTATE_GROW or a square bitmap for quarter
 * turns) move pixels without resampling. (2) The view perspective is folded into the angle: the
 * result has ViewPerspective 1 or 4. (3) Interpolation applies to 8-bit gray ramps and 12 bits
 * and more; palette images and depths below 8 use the nearest pixel. (4) The resolution is
 * recomputed so the picture keeps its physical size. (5) The bitmap keeps its storage kind,
 * palette, region (turned by the display module) and overlays (turned along with the displayed
 * picture, whatever the perspective that was folded in). (6) On failure the bitmap is unchanged.
 */
Z_API Z_STATUS Z_RotateBitmap(BitmapHandle *bitmap, int32_t angle, uint32_t flags, Z_COLOR fill);

/**
 * Z_RotateBitmap with a progress span and a centre, for the toolkit's modules.
 * @param first_percent, last_percent the span of progress reported.
 * @param center_x, center_y the centre in stored pixel coordinates, used with Z_ROTATE_AT_POINT
 *        only; finite and at most 2^24 in magnitude.
 * Returns as Z_RotateBitmap: Z_ERR_NO_BITMAP for a null or unallocated bitmap;
 * Z_ERR_INVALID_PARAMETER for a centre that is not finite, Z_ERR_TOO_LARGE for one too far out.
 */
Z_API Z_STATUS Z_IntRotateBitmap(BitmapHandle *bitmap, int32_t angle, uint32_t flags, Z_COLOR fill,
                                 int32_t first_percent, int32_t last_percent, float center_x,
                                 float center_y);

/* ---- Shear --------------------------------------------------------------------------------- */

/**
 * Slants the displayed picture; the bitmap widens (horizontal) or grows taller (vertical) to hold
 * it and the uncovered triangles take the fill colour. Pixels move whole, without resampling.
 * @param angle hundredths of a degree, -8999..8999; positive moves later rows to the right.
 * @param horizontal non-zero: rows move sideways; zero: columns move up and down.
 * @param fill colour value of the uncovered pixels.
 * Returns Z_SUCCESS; Z_ERR_NO_BITMAP (null or unallocated), Z_ERR_BAD_STRUCT_SIZE,
 * Z_ERR_INVALID_PARAMETER (angle out of range), Z_ERR_NO_MEMORY, Z_ERR_TOO_LARGE (the result would
 * not fit the record), the status callback's answer, or a region or overlay failure.
 * Notes: (1) On failure the bitmap keeps its pixels and geometry. (2) Compressed 1-bit storage is
 * sheared run list by run list. (3) The region is sheared by the display module; overlays that
 * follow the bitmap move and are sheared with it in the displayed direction of the shear,
 * vertical shears and transposed perspectives included.
 */
Z_API Z_STATUS Z_ShearBitmap(BitmapHandle *bitmap, int32_t angle, int32_t horizontal, Z_COLOR fill);

/* ---- Whole-bitmap resize ------------------------------------------------------------------- */

/* Resize flags of Z_SizeBitmap and Z_ResizeBitmap (precedence 0x1, then 0x2, then 0x4). */
#define Z_SIZE_NEAREST 0x0u    /* each destination pixel copies one source pixel */
#define Z_SIZE_KEEP_BLACK 0x1u /* 1 bit: black when enough black source pixels fall in the box */
#define Z_SIZE_AVERAGE 0x2u    /* box filter when shrinking, linear interpolation when growing */
#define Z_SIZE_SPLINE 0x4u     /* cubic spline in a growing direction, else as Z_SIZE_AVERAGE */

/**
 * Gives a bitmap new dimensions in place.
 * @param bitmap  an allocated bitmap of any storage kind and depth.
 * @param width, height  the new size; one of them 0 takes the other and the aspect ratio
 *                (rounded half away from zero).
 * @param flags   Z_SIZE_ bits. Z_SIZE_KEEP_BLACK counts on 1-bit gray pictures only (it then
 *                overrides Z_SIZE_AVERAGE); elsewhere it is dropped.
 * @return Z_SUCCESS (also for the current size, which changes nothing);
 *         Z_ERR_INVALID_PARAMETER (null or unallocated bitmap, a negative value, both 0, a
 *         computed value below 1); Z_ERR_BAD_STRUCT_SIZE; Z_ERR_TOO_LARGE (rows or storage of the
 *         new size would not fit 32 bits; refused before anything is allocated);
 *         Z_ERR_NO_MEMORY; a row transfer's failure; the status callback's answer; a region
 *         scaling failure.
 * Notes: (1) On success the record keeps its storage kind, depth, palette, perspective, region
 *        object and overlay set; the old pixel storage is released. On failure it is unchanged.
 *        (2) Nearest: pixel (x, y) takes source pixel (x * W / Wnew, y * H / Hnew).
 *        (3) Averaging and spline work on 16-bit gray, 8-bit gray, 24-bit, 32-bit (16-bit
 *        colour too) or 16-bit channels; other palette pictures are expanded to 24 bits through
 *        their palette and Floyd-Steinberg dithered back into it.
 *        (4) The region is scaled through the display module; overlays that follow the bitmap
 *        are moved and resized once, with the same flags, whatever the method.
 *        (5) Progress is reported per destination row; a stop leaves the bitmap unchanged.
 */
Z_API Z_STATUS Z_SizeBitmap(BitmapHandle *bitmap, int32_t width, int32_t height, uint32_t flags);

/**
 * Draws a source bitmap, resized, into a destination allocated at the target size.
 * @param source       an allocated bitmap; not changed.
 * @param destination  an allocated bitmap with the source's BitsPerPixel and Order; its size is
 *                     the target size. May not be the source.
 * @param flags        Z_SIZE_ bits; Z_SIZE_KEEP_BLACK on a source that is not 1-bit samples by
 *                     nearest pixel.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null record, depth or order differ);
 *         Z_ERR_BAD_STRUCT_SIZE; Z_ERR_NO_BITMAP (either unallocated); Z_ERR_NO_MEMORY; a row
 *         transfer's failure; the status callback's answer (the rows written so far stay);
 *         a perspective change, region or overlay failure.
 * Notes: (1) Perspectives: between Z_VIEW_TOP_LEFT and Z_VIEW_BOTTOM_LEFT the rows are written in
 *        reverse order; other differing perspectives resize a converted copy of the source.
 *        (2) Palette pictures are expanded through the destination's palette.
 *        (3) The destination's own region and overlay set are scaled from the source's size.
 */
Z_API Z_STATUS Z_ResizeBitmap(BitmapHandle *source, BitmapHandle *destination, uint32_t flags);

/* ---- Row-streaming resize ------------------------------------------------------------------ */

/* Flags of Z_StartResizeBitmap. Bits 16-23 hold the dithering method (Z_DITHER_ codes) for
 * outputs that need dithering. */
#define Z_RESIZE_ORDER_BGR 0x4u     /* output rows in Z_ORDER_BGR */
#define Z_RESIZE_ORDER_GRAY 0x80u   /* output rows in Z_ORDER_GRAY (when 0x4 is clear); no dithering */
#define Z_RESIZE_LINEAR 0x10u       /* averaging where a dimension shrinks, linear where it grows */
#define Z_RESIZE_SPLINE 0x20u       /* cubic spline where a dimension grows */
#define Z_RESIZE_USE_LUT 0x1000u    /* a gray source with a Lut is read through it */

/* The private state of a row-streaming resize; its first field is a 32-bit size, 2536. */
typedef struct ResizeBitmapContext ResizeBitmapContext;

/* Reads `count` bytes of source row `row` from the byte that holds pixel `col`, as
 * Z_GetBitmapRowCol does; returns Z_SUCCESS or a failure that stops the request. */
typedef Z_STATUS (*Z_RESIZEREADCALLBACK)(BitmapHandle *bitmap, void *buffer, int32_t row,
                                         int32_t col, uint32_t count, void *user_data);

/**
 * Prepares reading pieces of rows of a bitmap resized to new_width x new_height, without making
 * the resized bitmap.
 * @param bitmap      the source; it stays locked, and must not change, until Z_StopResizeBitmap.
 * @param new_width, new_height  the target size; one of them 0 keeps the aspect ratio.
 * @param new_bpp     the output depth; below 1 the source's.
 * @param palette, palette_count  the target palette of palette outputs; null: the source's.
 * @param flags       Z_RESIZE_ bits and the dithering method in bits 16-23.
 * @param read        source rows come from this callback; null reads the bitmap
 *                    (Z_GetBitmapRowCol; a short read is Z_ERR_FILE_READ).
 * @param user_data   passed to the callback.
 * @param out_context receives the context (null on failure).
 * @return Z_SUCCESS; Z_ERR_NO_BITMAP (null bitmap or no storage); Z_ERR_BAD_STRUCT_SIZE;
 *         Z_ERR_INVALID_PARAMETER (null out_context, a size pair that cannot be completed);
 *         Z_ERR_TOO_LARGE (an output row past 32 bits); Z_ERR_NO_MEMORY; a dithering start
 *         failure.
 * Notes: (1) Nothing of the size of the whole picture is allocated: a few rows of the source or
 *        target width.
 *        (2) Outputs below 8 bits, and 8-bit outputs whose palette is not the gray ramp from
 *        black, are dithered (unless the output order is gray); an 8-bit output with that ramp is
 *        written as gray levels.
 */
Z_API Z_STATUS Z_StartResizeBitmap(BitmapHandle *bitmap, int32_t new_width, int32_t new_height,
                                   int32_t new_bpp, const PaletteEntry *palette,
                                   uint32_t palette_count, uint32_t flags,
                                   Z_RESIZEREADCALLBACK read, void *user_data,
                                   ResizeBitmapContext **out_context);

/**
 * Fills a buffer with pixels of one row of the resized picture.
 * @param context  from Z_StartResizeBitmap.
 * @param buffer   receives n = (count * 8 - (col * D) % 8) / D pixels (at most new width - col),
 *                 packed from the start of the buffer in the output depth D and order.
 * @param row      0 .. new height - 1.
 * @param col      0 .. new width - 1.
 * @param count    the buffer's size in bytes; at most one output row ((Wd * D + 31) / 32 * 4).
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null or foreign context, null buffer, row, column
 *         or count outside those bounds); the read callback's failure (nothing is written).
 * Notes: (1) Consecutive rows of a growing height read at most one new source row each; rows may
 *        be requested in any order.
 *        (2) With nearest, a piece has exactly the pixels of the same columns of the whole row;
 *        averaging may differ slightly at the first pixel of a piece.
 */
Z_API Z_STATUS Z_GetResizedRowCol(ResizeBitmapContext *context, void *buffer, int32_t row,
                                  int32_t col, uint32_t count);

/**
 * Ends a row-streaming resize: unlocks the source, stops the dithering, frees the context.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER for null or a foreign context.
 */
Z_API Z_STATUS Z_StopResizeBitmap(ResizeBitmapContext *context);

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
