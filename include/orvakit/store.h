/*
 * orvakit: the bitmap record and its storage: set-up, allocation over the storage kinds, locking
 * and release.
 */
#ifndef ORVAKIT_STORE_H
#define ORVAKIT_STORE_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Zero-fills a record and sets its geometry.
 * @param bitmap the record; null: Z_ERR_INVALID_PARAMETER.
 * @param struct_size must be Z_BITMAPHANDLE_SIZE, else Z_ERR_BAD_STRUCT_SIZE (nothing written).
 * @param width, height pixels and rows; not range-tested here (allocation refuses bad ones).
 * @param bits_per_pixel 1..8, 12, 16, 24, 32, 48 or 64, else Z_ERR_INVALID_BPP (the record is
 *        left zero-filled with its StructSize set). All three 0: an empty record, Z_SUCCESS.
 * Notes: (1) BytesPerLine = ((width * bpp + 31) >> 3) & ~3 and Size = BytesPerLine * height, in
 * unsigned 32-bit arithmetic. (2) Order 0 up to 8 bits, 1 above, 2 at 12 bits. (3) Resolutions and
 * dithering method come from the thread's defaults. No storage is allocated.
 */
Z_API Z_STATUS Z_InitBitmap(BitmapHandle *bitmap, uint32_t struct_size, int32_t width,
                            int32_t height, int32_t bits_per_pixel);

/**
 * Attaches (or with a null buffer detaches) caller storage of a bitmap allocated with Z_MEM_USER.
 * The buffer holds Height rows of BytesPerLine bytes and is never freed by the library.
 * Returns Z_ERR_INVALID_PARAMETER when the bitmap is null, unallocated, not caller storage, a
 * movable block, or the buffer is smaller than Size; Z_ERR_BAD_STRUCT_SIZE for a wrong size.
 */
Z_API Z_STATUS Z_SetBitmapDataPointer(BitmapHandle *bitmap, void *buffer, uint32_t buffer_size);

/**
 * Copies the whole record (a shallow copy: both then share storage, palette, region, overlays and
 * tables; only one of them may be freed). A null target copies nothing and succeeds; a null
 * source gives Z_ERR_INVALID_PARAMETER; a wrong size (field or argument) Z_ERR_BAD_STRUCT_SIZE.
 */
Z_API Z_STATUS Z_CopyBitmapHandle(BitmapHandle *target, const BitmapHandle *source,
                                  uint32_t struct_size);

/**
 * Recomputes Size for the storage kind: compressed storage the sum of the rows' run counts, codec
 * storage the sum of the packed strip lengths, every other kind BytesPerLine * Height.
 * Returns Z_SUCCESS, or Z_ERR_NO_BITMAP for a null or unallocated bitmap or a missing compressed
 * or strip descriptor. StructSize is not tested.
 */
Z_API Z_STATUS Z_UpdateBitmapSize(BitmapHandle *bitmap);

/**
 * Bytes of a row buffer large enough for every stage of converting `width` pixels at `bpp` into
 * `new_width` pixels at `new_bpp` (a depth of 0 counts as 8). Returns a size, not a status.
 */
Z_API uint32_t Z_CalcConvertSize(int32_t width, int32_t bpp, int32_t new_width, int32_t new_bpp);

/**
 * Allocates the pixel storage of an initialised record.
 * @param memory_type one of 1, 2, 4, 8, 9, 0x80, 0x100, 0x300, 0x400, 0x401 after adjustment
 *        (0x200 becomes 0x300 at 1 bit and is dropped otherwise; 0x400 is dropped unless the
 *        depth is 1, 8 or 24).
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null record, bad type, BytesPerLine or Size not
 * matching the geometry), Z_ERR_BAD_STRUCT_SIZE, Z_ERR_OUT_OF_RANGE (Size 0, negative width or
 * height), Z_ERR_TOO_LARGE (a row or the whole picture does not fit the 32-bit fields),
 * Z_ERR_INVALID_BPP, Z_ERR_NO_MEMORY, Z_ERR_FILE_WRITE (the temporary file could not be
 * extended), or the codec back end's status. On failure the record has no storage and its
 * storage bits are clear (a refused geometry leaves the record untouched).
 * Notes: (1) The order of attempts is contiguous block, tiles, temporary file, each skipped as the
 * type and the thread's memory thresholds say. (2) Storage the record may already own is not
 * released (a shallow copy of the record may still use it): free it first. (3) Contiguous storage
 * is zero-filled and 32-byte aligned.
 */
Z_API Z_STATUS Z_AllocateBitmap(BitmapHandle *bitmap, uint32_t memory_type);

/**
 * Releases region, palette, overlays, storage, Lut and LevelMap; keeps the geometry, so the record
 * can be allocated again. A null record or a wrong StructSize is ignored; an unallocated record
 * only loses its region, palette and overlays. Caller storage is never released. Storage bits of
 * kinds other than the one released (e.g. Z_FLAG_MEMORY after tiles) stay until the next
 * allocation.
 */
Z_API void Z_FreeBitmap(BitmapHandle *bitmap);

/** Locks movable-block storage (Data becomes valid); no effect on other kinds. */
Z_API void Z_AccessBitmap(BitmapHandle *bitmap);
/** Unlocks movable-block storage (Data becomes null); no effect on other kinds. */
Z_API void Z_ReleaseBitmap(BitmapHandle *bitmap);
/** Returns 1 if the bitmap was locked, else 0 (and locks it); 0 for a null bitmap. */
Z_API int32_t Z_LockBitmap(BitmapHandle *bitmap);
/** Undoes Z_LockBitmap: unlocks only when `previous_state` is 0, so nested pairs nest. */
Z_API void Z_UnlockBitmap(BitmapHandle *bitmap, int32_t previous_state);

/**
 * Initialises and allocates a bitmap in one call and gives it a palette (up to 8 bits: a copy of
 * `palette_entries`, or the fixed palette; bits_per_pixel 0 means 8 bits with a gray palette).
 * `view_perspective` 0 means 1; outside 1..8 gives Z_ERR_INVALID_PARAMETER with the bitmap left
 * allocated. With Z_MEM_USER and non-null `user_data` the caller's buffer is attached.
 */
Z_API Z_STATUS Z_CreateBitmap(BitmapHandle *bitmap, uint32_t struct_size, uint32_t memory_type,
                              int32_t width, int32_t height, int32_t bits_per_pixel,
                              uint32_t order, const PaletteEntry *palette_entries,
                              uint32_t view_perspective, void *user_data,
                              uint32_t user_data_size);

/**
 * Reports how a bitmap's pixels are stored.
 * @param memory_type receives Z_MEM_CONVENTIONAL (conventional, movable-block and caller
 *        storage), Z_MEM_TILED, Z_MEM_DISK, Z_MEM_COMPRESSED or Z_MEM_SUPER_COMPRESSED; required.
 * @param tile_size, total_tiles, conv_tiles, max_tile_views, tile_views receive, for tiled storage
 *        only and through the non-null pointers, the bytes of a full tile, the tile count, the
 *        memory tiles, the file tiles that may be mapped at once and those mapped now. For every
 *        other kind they are not written.
 * Returns Z_SUCCESS; Z_ERR_NO_BITMAP (null or unallocated bitmap), Z_ERR_BAD_STRUCT_SIZE,
 * Z_ERR_INVALID_PARAMETER (null `memory_type`).
 */
Z_API Z_STATUS Z_GetBitmapMemoryInfo(const BitmapHandle *bitmap, uint32_t *memory_type,
                                     uint32_t *tile_size, uint32_t *total_tiles,
                                     uint32_t *conv_tiles, uint32_t *max_tile_views,
                                     uint32_t *tile_views);


/* ---- Duplicating and copying -------------------------------------------------------------------- */

/* Duplication flags of Z_DupBitmapNewDim and Z_FreeDuplicateBitmap. */
#define Z_DUP_ALLOCATE 0x1u  /* allocate storage for the new record */
#define Z_DUP_PALETTE 0x2u   /* own copy of the palette (else shared) */
#define Z_DUP_REGION 0x4u    /* own copy of the region (else shared) */
#define Z_DUP_OVERLAYS 0x8u  /* own copy of the overlay set (else shared) */

/**
 * Makes `target` describe a bitmap of the given geometry with the attributes of `source`
 * (perspective, resolutions, order, attribute/signed/storage-kind flags, playback parameters, gray
 * parameters, level map), sharing or duplicating palette, region and overlays as `flags` say.
 * @return Z_SUCCESS; Z_ERR_NO_BITMAP (null records or unallocated source); Z_ERR_BAD_STRUCT_SIZE;
 *         an allocation or duplication failure (nothing is left allocated in target).
 * Notes: (1) With Z_DUP_ALLOCATE the storage kind follows the source: compressed, codec-compressed,
 * disk or conventional. (2) Undo with Z_FreeDuplicateBitmap and the same flags.
 */
Z_API Z_STATUS Z_DupBitmapNewDim(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size,
                                 int32_t width, int32_t height, int32_t bits_per_pixel,
                                 uint32_t flags);

/**
 * Undoes a duplication: forgets the shared parts (flag clear) without releasing them, then frees
 * the storage and owned parts (Z_DUP_ALLOCATE) or only the owned palette, region and overlays.
 */
Z_API Z_STATUS Z_FreeDuplicateBitmap(BitmapHandle *bitmap, uint32_t flags);

/**
 * Copies every row of `source` into `target`, reporting progress through the thread's copy status
 * callback. Both must be allocated with the same height, bits per pixel and row length, else
 * Z_ERR_INVALID_PARAMETER. target == source: Z_SUCCESS.
 */
Z_API Z_STATUS Z_CopyBitmapData(BitmapHandle *target, BitmapHandle *source);

/** A complete copy (own storage of the source's kind, palette, region, overlays). */
Z_API Z_STATUS Z_CopyBitmap(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size);
/** A complete copy with a chosen memory type. */
Z_API Z_STATUS Z_CopyBitmap2(BitmapHandle *target, BitmapHandle *source, uint32_t memory_type,
                             uint32_t struct_size);
/**
 * Copies the rectangle (left, top, width, height) of `source` into a new bitmap of width x height.
 * The rectangle may lie partly outside the source: uncovered target pixels keep the fresh storage.
 * A null target (or target == source) crops the source in place. The rectangle is in stored
 * coordinates; overlays that follow the bitmap move by the rectangle's displayed corner (its
 * (left, top) when the perspective is Z_VIEW_TOP_LEFT), so they stay over the same pixels.
 */
Z_API Z_STATUS Z_CopyBitmapRect(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size,
                                int32_t left, int32_t top, int32_t width, int32_t height);
/** As Z_CopyBitmapRect with a chosen memory type. */
Z_API Z_STATUS Z_CopyBitmapRect2(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size,
                                 int32_t left, int32_t top, int32_t width, int32_t height,
                                 uint32_t memory_type);
/** Crops a bitmap in place to the part of the rectangle inside it; Z_ERR_OUT_OF_RANGE if none. */
Z_API Z_STATUS Z_TrimBitmap(BitmapHandle *bitmap, int32_t left, int32_t top, int32_t width,
                            int32_t height);

/* ---- Changing storage and height ------------------------------------------------------------- */

/* Change mask of Z_SetBitmapMemoryInfo: which arguments are taken. */
#define Z_MEMINFO_TYPE 0x01u          /* memory_type */
#define Z_MEMINFO_TILESIZE 0x02u      /* tile_size, bytes */
#define Z_MEMINFO_TOTALTILES 0x04u    /* total_tiles */
#define Z_MEMINFO_CONVTILES 0x08u     /* conv_tiles: tiles kept in memory */
#define Z_MEMINFO_MAXTILEVIEWS 0x10u  /* max_tile_views: file tiles mapped at once */
#define Z_MEMINFO_TILEVIEWS 0x20u     /* tile_views: file tiles to map now */

/**
 * Moves a bitmap's pixels into another storage kind, or re-balances its tiles in place.
 * @param memory_type with Z_MEMINFO_TYPE: Z_MEM_CONVENTIONAL, Z_MEM_TILED, Z_MEM_DISK,
 *        Z_MEM_COMPRESSED (1 bit per pixel) or Z_MEM_SUPER_COMPRESSED; any other value gives
 *        Z_ERR_INVALID_PARAMETER when it differs from the current kind.
 * @param tile_size, total_tiles, conv_tiles, max_tile_views, tile_views the tile figures, each
 *        taken only with its mask bit.
 * @param mask Z_MEMINFO_ bits.
 * Returns Z_SUCCESS; Z_ERR_INVALID_BITMAP (null), Z_ERR_BAD_STRUCT_SIZE, Z_ERR_NO_BITMAP (no
 * storage), Z_ERR_INVALID_PARAMETER (tile figures that do not cover the bitmap), or the failure of
 * the new storage or of the pixel copy; on failure the bitmap is unchanged, except that a
 * re-balance stopped half-way keeps the tiles already moved.
 * Notes: (1) A new kind (Z_MEMINFO_TYPE with a different type), or for tiled storage a tile size
 * of a different number of rows, rebuilds the storage: the pixels are copied into new storage of
 * that kind (reporting through the copy status callback) and the old storage is released; the
 * record keeps its palette, region, overlays, gray parameters and level map. A tiled rebuild of a
 * picture smaller than the thread's TileSize gives conventional storage.
 * (2) A tiled bitmap rebuilt for a new tile size takes each figure not given from its current
 * tiles (the tile count included, so a new tile size usually comes with its count); when all its
 * tiles are in memory, all new ones are too, and the mapped-view limit is capped by the file
 * tiles. A bitmap without tiles takes the figures not given from the thread's tile size (the
 * count that covers the bitmap) and the memory split allocation would choose.
 * (3) Otherwise tiled storage is re-balanced in place: tiles become memory or file tiles to reach
 * conv_tiles (pixels kept), the mapped-view limit becomes min(max_tile_views, file tiles), and
 * min(tile_views, that limit) file tiles are mapped. Storage that is not tiled is left as it is.
 */
Z_API Z_STATUS Z_SetBitmapMemoryInfo(BitmapHandle *bitmap, uint32_t memory_type,
                                     uint32_t tile_size, uint32_t total_tiles,
                                     uint32_t conv_tiles, uint32_t max_tile_views,
                                     uint32_t tile_views, uint32_t mask);

/**
 * Switches a bitmap between plain, run-length-compressed and codec-compressed storage.
 * @param mode 0 plain (conventional; disk for a disk bitmap), 1 run-length compressed (1 bit per
 *        pixel; other depths get conventional storage), 2 codec-compressed (1, 8 or 24 bits per
 *        pixel); a mode the bitmap already has changes nothing.
 * Returns Z_SUCCESS; Z_ERR_NO_BITMAP (null or no storage), Z_ERR_BAD_STRUCT_SIZE,
 * Z_ERR_INVALID_PARAMETER (another mode, or a depth codec storage cannot hold), or the failure of
 * the new storage or the copy (the bitmap is then unchanged).
 * Notes: (1) Pixels, palette, region, overlays and gray parameters are kept. (2) A new compressed
 * heap is trimmed (Z_TrimBitmapHeap).
 */
Z_API Z_STATUS Z_ChangeBitmapCompression(BitmapHandle *bitmap, uint32_t mode);

/**
 * Compressed or codec-compressed 1-bit storage becomes plain, any other 1-bit storage run-length
 * compressed (Z_ChangeBitmapCompression with mode 0 or 1).
 * Returns as Z_ChangeBitmapCompression; Z_ERR_NO_BITMAP also for a depth other than 1;
 * Z_ERR_SIGNED_DATA for signed data.
 */
Z_API Z_STATUS Z_ToggleBitmapCompression(BitmapHandle *bitmap);

/**
 * Grows or shrinks a bitmap at the end of its storage order (the last stored rows) without
 * copying the rows that stay.
 * @param new_height rows, >= 1.
 * Returns Z_SUCCESS; Z_ERR_NO_BITMAP (null or no storage), Z_ERR_BAD_STRUCT_SIZE,
 * Z_ERR_INVALID_PARAMETER (caller storage, a locked movable block, new_height below 1),
 * Z_ERR_TOO_LARGE (the picture would not fit the record's 32-bit fields), Z_ERR_NO_MEMORY, or
 * Z_ERR_TEMP_FILE when a new file tile cannot be made (Height then counts the rows the tiles
 * cover).
 * Notes: (1) Kept rows keep their pixels; added rows read as 0-pixels. (2) Size follows the new
 * height (compressed and codec storage keep their own Size rules); the row-offset cache restarts
 * at row 0. (3) Shrinking compressed storage releases the blocks of the rows that go.
 */
Z_API Z_STATUS Z_ChangeBitmapHeight(BitmapHandle *bitmap, int32_t new_height);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_STORE_H */
