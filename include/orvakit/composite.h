/*
 * orvakit: compositing: combining bitmaps, fill and clear through region masks, the alpha channel,
 * overlays, scrambling.
 */
#ifndef ORVAKIT_COMPOSITE_H
#define ORVAKIT_COMPOSITE_H

#include <stddef.h>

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
/* ---- Overlays ------------------------------------------------------------------------------- */

/*
 * A bitmap carries up to Z_OVERLAY_COUNT overlays (the OverlaySet of orvakit/types.h, owned by its
 * Overlays field): 1-bit bitmaps placed at a position over the displayed picture, each with a
 * colour, a flags word, an optional bit-plane index and extended attributes stored for the display
 * side. Positions are in the owning bitmap's displayed coordinates (Z_VIEW_TOP_LEFT). Overlays
 * whose flags include Z_OVERLAY_FOLLOWS_BITMAP move with the bitmap's flips, reverses, turns,
 * rotations, resizes, shears, rectangle copies and trims.
 */

/* Bit 31 of an overlay's flags belongs to the display side: callers cannot set it, and the library
 * clears it whenever it replaces or redraws the overlay's bitmap. */
#define Z_OVERLAY_DRAWN 0x80000000u

/* Attribute groups of Z_SetOverlayAttributes / Z_GetOverlayAttributes (low 8 bits examined). */
#define Z_OVERLAYATTR_POSITION 0x01u  /* X, Y */
#define Z_OVERLAYATTR_COLOR 0x02u     /* Color */
#define Z_OVERLAYATTR_FLAGS 0x04u     /* Flags */
#define Z_OVERLAYATTR_BIT_INDEX 0x08u /* BitIndex */
#define Z_OVERLAYATTR_EXTENDED 0x10u  /* ExtraWord1 .. ExtraBlock5 */

/* Hand-over modes of Z_SetOverlayBitmap / Z_GetOverlayBitmap. */
#define Z_OVERLAY_BITMAP_COPY 0u  /* the receiver gets its own copy of the pixels */
#define Z_OVERLAY_BITMAP_SHARE 1u /* the receiver becomes a bit-for-bit copy of the giver */
#define Z_OVERLAY_BITMAP_MOVE 3u  /* as share, then the giver is emptied */

/* Flags of Z_UpdateBitmapOverlayBits. */
#define Z_OVERLAYBITS_FROM_BITMAP 0x0u     /* rebuild the overlay from the bitmap's bit plane */
#define Z_OVERLAYBITS_TO_BITMAP 0x1u       /* write the overlay into the bitmap's bit plane */
#define Z_OVERLAYBITS_CLEAR_OUTSIDE 0x4u   /* with TO_BITMAP: clear the plane outside the overlay */

/*
 * The caller's view of one overlay's attributes (512 bytes, no gaps).
 * The five ExtraBlock fields have 2-byte units here but 1-byte units in the stored entry: only the
 * low byte of each unit is stored, and Z_GetOverlayAttributes returns the stored byte in the low
 * byte of the unit with a high byte of 0. Every other field comes back exactly as it was set.
 */
typedef struct OverlayAttributes {
    uint32_t StructSize; /* Z_OVERLAYATTRIBUTES_SIZE */
    int32_t X;           /* position group */
    int32_t Y;
    uint32_t Color;    /* colour group: 0x00BBGGRR, top byte 0 */
    uint32_t Flags;    /* flags group */
    uint16_t BitIndex; /* bit-index group: below the owning bitmap's BitsPerPixel */
    uint16_t ExtraWord1; /* extended group, ExtraWord1 .. ExtraBlock5 */
    uint16_t ExtraWord2;
    uint16_t ExtraBlock1[17];
    uint16_t ExtraWord3;
    uint16_t ExtraBlock2[65];
    uint16_t ExtraBlock3[65];
    uint16_t ExtraBlock4[65];
    uint32_t ExtraLong1;
    double ExtraReal1;
    double ExtraReal2;
    uint32_t ExtraLong2;
    uint16_t ExtraWord4;
    uint16_t ExtraBlock5[17];
} OverlayAttributes;

#define Z_OVERLAYATTRIBUTES_SIZE 512u

Z_STATIC_ASSERT(sizeof(OverlayAttributes) == 512, "OverlayAttributes is 512 bytes");
Z_STATIC_ASSERT(offsetof(OverlayAttributes, BitIndex) == 20, "OverlayAttributes layout");
Z_STATIC_ASSERT(offsetof(OverlayAttributes, ExtraBlock1) == 26, "OverlayAttributes layout");
Z_STATIC_ASSERT(offsetof(OverlayAttributes, ExtraBlock2) == 62, "OverlayAttributes layout");
Z_STATIC_ASSERT(offsetof(OverlayAttributes, ExtraLong1) == 452, "OverlayAttributes layout");
Z_STATIC_ASSERT(offsetof(OverlayAttributes, ExtraReal1) == 456, "OverlayAttributes layout");
Z_STATIC_ASSERT(offsetof(OverlayAttributes, ExtraWord4) == 476, "OverlayAttributes layout");
Z_STATIC_ASSERT(offsetof(OverlayAttributes, ExtraBlock5) == 478, "OverlayAttributes layout");

/**
 * Gives overlay `index` a bitmap, or an empty record of the remaining displayed size.
 * @param bitmap  the owning bitmap (need not be allocated); null: Z_ERR_INVALID_BITMAP.
 * @param index   0 .. Z_OVERLAY_COUNT - 1; the set and the entry are created when missing.
 * @param overlay a 1-bit bitmap, allocated (pixels are handed over) or not (only its size is
 *                taken); null: the entry's record is re-initialised as an empty 1-bit record of
 *                (displayed width - X) x (displayed height - Y) of the owning bitmap.
 * @param mode    Z_OVERLAY_BITMAP_COPY (the entry gets a copy), _SHARE (the entry's record becomes
 *                a bit-for-bit copy of `overlay`: both refer to the same storage, only one may be
 *                freed) or _MOVE (as share, then `overlay` is re-initialised empty).
 * @return Z_SUCCESS; Z_ERR_INVALID_BITMAP; Z_ERR_BAD_STRUCT_SIZE (either record); Z_ERR_INVALID_
 *         PARAMETER (index, mode, an overlay that is not 1-bit, or `overlay` = `bitmap` in share
 *         or move mode); Z_ERR_NO_MEMORY; the failure of the copy or of the palette conversion.
 * Notes: (1) The entry's previous pixels are released first (and Z_OVERLAY_DRAWN cleared), so a
 *        refused or failed hand-over leaves the overlay empty. (2) An overlay whose palette is
 *        (not black, black) is converted in place to the fixed (black, white) palette, its light
 *        pixels becoming index 1; in share mode the converted record is copied back over
 *        `overlay`, since the storage both shared was replaced.
 */
Z_API Z_STATUS Z_SetOverlayBitmap(BitmapHandle *bitmap, uint32_t index, BitmapHandle *overlay,
                                  uint32_t mode);

/**
 * Hands overlay `index`'s bitmap to the caller.
 * @param out         receives the record (its StructSize is set first); null: Z_ERR_INVALID_
 *                    PARAMETER.
 * @param struct_size Z_BITMAPHANDLE_SIZE.
 * @param mode        Z_OVERLAY_BITMAP_COPY (a copy made with Z_CopyBitmap), _SHARE (the entry's
 *                    record bit for bit) or _MOVE (as share, then the entry holds an empty record;
 *                    it stays in use and counted).
 * @return Z_SUCCESS; Z_ERR_INVALID_BITMAP; Z_ERR_BAD_STRUCT_SIZE (size argument or a damaged
 *         set); Z_ERR_INVALID_PARAMETER (index, mode); Z_ERR_NO_OVERLAY (no set, vacant entry);
 *         in copy mode Z_CopyBitmap's failure (Z_ERR_INVALID_PARAMETER for an empty overlay).
 */
Z_API Z_STATUS Z_GetOverlayBitmap(BitmapHandle *bitmap, uint32_t index, BitmapHandle *out,
                                  uint32_t struct_size, uint32_t mode);

/**
 * Sets the requested attribute groups of overlay `index` (created when missing), in the order
 * position, colour, flags, bit index, extended, stopping at the first invalid group; groups
 * applied before it stay applied.
 * @param attributes StructSize Z_OVERLAYATTRIBUTES_SIZE.
 * @param groups     Z_OVERLAYATTR_* bits (only the low 8 bits are examined).
 * @return Z_SUCCESS; Z_ERR_INVALID_BITMAP (null bitmap or attributes); Z_ERR_BAD_STRUCT_SIZE;
 *         Z_ERR_INVALID_PARAMETER (index; a colour with its top byte set; a bit index not below
 *         the bitmap's BitsPerPixel); Z_ERR_NO_MEMORY (set, entry or palette object).
 * Notes: (1) Flags are stored with Z_OVERLAY_DRAWN cleared. (2) A bit index also sets
 *        Z_OVERLAY_BIT_INDEX_VALID. (3) A colour makes a new two-entry palette object (black,
 *        colour) and releases the previous one.
 */
Z_API Z_STATUS Z_SetOverlayAttributes(BitmapHandle *bitmap, uint32_t index,
                                      const OverlayAttributes *attributes, uint32_t groups);

/**
 * Reads the requested attribute groups of overlay `index`; fields of other groups are left as
 * they were. StructSize is set to Z_OVERLAYATTRIBUTES_SIZE.
 * @return Z_SUCCESS; Z_ERR_INVALID_BITMAP (null bitmap); Z_ERR_INVALID_PARAMETER (null
 *         attributes, index); Z_ERR_BAD_STRUCT_SIZE (struct_size, damaged set); Z_ERR_NO_OVERLAY.
 */
Z_API Z_STATUS Z_GetOverlayAttributes(BitmapHandle *bitmap, uint32_t index,
                                      OverlayAttributes *attributes, uint32_t struct_size,
                                      uint32_t groups);

/**
 * Counts the overlays in use (entries that hold a record, empty or not).
 * @param out_count receives the count (0 without a set); null: Z_ERR_INVALID_BITMAP.
 * @param reserved  ignored.
 * @return Z_SUCCESS; Z_ERR_INVALID_BITMAP; Z_ERR_BAD_STRUCT_SIZE (record or damaged set).
 */
Z_API Z_STATUS Z_GetOverlayCount(BitmapHandle *bitmap, uint32_t *out_count, uint32_t reserved);

/**
 * Copies between overlay `index` and bit BitIndex of an 8-, 12- or 16-bit bitmap's pixels.
 * @param flags Z_OVERLAYBITS_TO_BITMAP: overlay 1 sets the plane bit, 0 clears it, other bits of
 *              each pixel unchanged, written through the bitmap's region; with
 *              Z_OVERLAYBITS_CLEAR_OUTSIDE the plane bit is first cleared in every pixel of the
 *              region outside the overlay's rectangle; the overlay is first changed to the
 *              bitmap's view perspective. Without TO_BITMAP: the overlay is rebuilt as a
 *              conventional 1-bit bitmap (fixed black/white palette, the bitmap's perspective)
 *              holding the plane bit of the pixels under it; pixels outside the bitmap are 0; an
 *              overlay of width or height 0 extends to the bitmap's displayed edge.
 * @return Z_SUCCESS; Z_ERR_INVALID_BITMAP; Z_ERR_BAD_STRUCT_SIZE; Z_ERR_INVALID_PARAMETER (index,
 *         or towards the overlay a position at or beyond the displayed width or height);
 *         Z_ERR_INVALID_BPP; Z_ERR_NO_OVERLAY (no set, vacant entry, towards the bitmap an empty
 *         overlay); Z_ERR_OVERLAY_UPDATE (no valid bit index); Z_ERR_NO_MEMORY; row access or
 *         region failures.
 * Notes: (1) The overlay covers the displayed rectangle (X, Y, X + its displayed width,
 *        Y + its displayed height), placed in stored coordinates whatever the perspective.
 *        (2) Towards the overlay, its previous pixels are released before the position check and
 *        Z_OVERLAY_DRAWN is cleared; the region is not consulted. (3) Towards the bitmap, rows
 *        already written stay written when a row fails.
 */
Z_API Z_STATUS Z_UpdateBitmapOverlayBits(BitmapHandle *bitmap, uint32_t index, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_COMPOSITE_H */
