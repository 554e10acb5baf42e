/*
 * orvakit: compositing: fill and clear through region masks, overlays.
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
