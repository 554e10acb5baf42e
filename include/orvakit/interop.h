/*
 * orvakit: interchange and host services: device-independent bitmaps, redirected file I/O, the
 * display dispatch table, device contexts and hot keys, version information.
 */
#ifndef ORVAKIT_INTEROP_H
#define ORVAKIT_INTEROP_H

#include "platform.h"
#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Installs a display module's 20 entry points (copied). Null table: Z_ERR_INVALID_PARAMETER. */
Z_API Z_STATUS Z_SetDisDispatch(const DisDispatch *table);
/** Copies the table out; Z_ERR_NOT_INITIALIZED when slot 0 is empty. */
Z_API Z_STATUS Z_GetDisDispatch(DisDispatch *out_table);
/**
 * Empties the table once, at process attach: after a first reset or a Z_SetDisDispatch the call
 * leaves the table as it is.
 */
Z_API void Z_ResetDisDispatch(void);
/**
 * Releases a region record: zeroes its rectangle, frees both buffers (Z_OsFree), deletes both
 * platform objects (Z_OsDeleteObject) and frees the record (Z_OsFree). Null:
 * Z_ERR_INVALID_PARAMETER.
 */
Z_API Z_STATUS Z_DeleteOrvaRgn(RegionRecord *region);

/* ---- Device-independent bitmaps ------------------------------------------------------------ */

/*
 * A device-independent bitmap (DIB) is a header (40-byte info header, 108- or 124-byte extended
 * headers, or the 12-byte core header), an optional colour table and the pixel rows. DIB blocks
 * are movable blocks (Z_OsBlockAlloc); the caller frees a block it owns with Z_OsBlockFree.
 *
 * Accepted on input: compression 0 (1, 2, 4, 8, 16, 24, 32 bits; 2 bits not in place), 1 (RLE8,
 * 8 bits), 2 (RLE4, 4 bits), 3 (bit fields, 16 or 32 bits), the YUV codes "YVU9", "IF09", "I420",
 * "IYUV", "YV12", "Y41P", "Y41T", "UYVY", "cyuv", "YUY2", "YVYU", "Y42T", "Y211" (their own bit
 * count or 24; width a multiple of 16) and "dmb1", "MJPG", "JPEG" (through the continuous-tone
 * codec module). Planes must be 1.
 * Refused as Z_ERR_INVALID_FORMAT: other headers or compressions, negative widths, a height of
 * INT32_MIN, sizes that do not fit the record, more colours than the depth has, bit-field masks
 * that are zero, overlap or leave the pixel. Zero width or height: Z_ERR_INVALID_PARAMETER.
 * Pixel data that ends early: Z_ERR_CORRUPT_DATA (RLE streams that end before the end-of-bitmap
 * escape included). RLE runs and deltas past a row or the image are clipped; skipped pixels are 0.
 * The colour table is copied for at most min(colours, 2^bpp, 256) entries into a 256-entry
 * palette, so indexes beyond the table read a zero entry. Bit fields are normalised: 16 bits to
 * 1-5-5-5 (5-6-5 drops the lowest green bit), 32 bits to blue, green, red, 0 (masks 0xFF, 0xFF00,
 * 0xFF0000 are kept with Order 0); other masks are windowed to their top 8 (5) bits and narrower
 * channels stretched as v * 255 / mask (v * 31 / mask).
 * View perspective: Z_VIEW_BOTTOM_LEFT for positive heights, Z_VIEW_TOP_LEFT for negative ones,
 * rows never reordered; YUV and codec pictures are stored bottom-up with Z_VIEW_BOTTOM_LEFT.
 * Resolution: dpi = (pixels per metre * 254 + 5000) / 10000; a zero field takes the screen's 96.
 */

/**
 * Makes a new DIB block from a bitmap, which is left as it is.
 * @param header_type 1: 108-byte header, 2: 124-byte header (colour space "BGRs"), else 40 bytes.
 * @return the block's handle (unlocked), or 0 when the record is null, of a wrong size, not
 *         allocated, or anything fails.
 * Notes: (1) DIB depth: 1, 4, 8, 16 (colour), 24 and 32 stay; 2, 3 become 4 and 5-7 become 8 with
 * an optimized palette; 12/16-bit gray and 48 become 24; 64 becomes 32; colour pixels blue first.
 * (2) Rows are written bottom-up; pixels per metre = (dpi * 10000 + 127) / 254.
 */
Z_API Z_HANDLE Z_ConvertToDIB(BitmapHandle *bitmap, int32_t header_type);
/**
 * Turns a bitmap into a DIB block and releases it (Z_FreeBitmap) on success. A bitmap in one
 * movable block of the DIB's depth and order, shown bottom-up, hands the block itself over
 * (grown if needed, pixels moved behind header and palette). Returns 0, the bitmap unchanged,
 * for a null or wrongly sized record, signed data, an unallocated or locked bitmap, or failure.
 */
Z_API Z_HANDLE Z_ChangeToDIB(BitmapHandle *bitmap, int32_t header_type);
/**
 * Initialises `bitmap` from a DIB header and, when `bits` is not null, allocates storage (the
 * thread's default memory type) and decodes the pixels into it.
 * @param header the header, followed by its bit-field masks and colour table; trusted to hold
 *        what the header says (use Z_ConvertFromDIBExt for data of unknown extent).
 * @param bits the pixel data: rows for uncompressed data, the header's image size in bytes for
 *        RLE and codec data; null fills only the record (no allocation) and returns Z_SUCCESS.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER (null bitmap, zero width or height);
 *         Z_ERR_BAD_STRUCT_SIZE; Z_ERR_INVALID_FORMAT; Z_ERR_CORRUPT_DATA; Z_ERR_NO_MEMORY;
 *         Z_ERR_CODEC_MODULE (no continuous-tone module), Z_ERR_CODEC_FAILED (the module refused
 *         the data or the picture could not have conventional memory); an allocation status.
 *         On failure the bitmap holds no storage.
 */
Z_API Z_STATUS Z_ConvertFromDIB(BitmapHandle *bitmap, uint32_t struct_size, const void *header,
                                const void *bits);
/**
 * Z_ConvertFromDIB for DIBs from outside: reads at most `header_length` bytes at `header` (header,
 * masks, colour table) and `bits_length` bytes at `bits`. A header or masks cut short give
 * Z_ERR_INVALID_FORMAT; a colour table cut short is copied as far as it goes; pixel rows cut short
 * give Z_ERR_CORRUPT_DATA; compressed data is read up to the smaller of the image size and
 * `bits_length` (the whole length when the image size is 0). Suits a BMP file: header at offset
 * 14, bits at the file's pixel offset.
 */
Z_API Z_STATUS Z_ConvertFromDIBExt(BitmapHandle *bitmap, uint32_t struct_size, const void *header,
                                   size_t header_length, const void *bits, size_t bits_length);
/**
 * The bitmap takes a DIB block over; the caller must not use or free the block afterwards. With
 * uncompressed or bit-field data the block becomes the bitmap's storage (bit fields normalised in
 * place, nothing else moved); other data is decoded into new storage and the block freed. Header,
 * masks, colour table and rows must lie within the block (Z_ERR_INVALID_FORMAT for header and
 * table, Z_ERR_CORRUPT_DATA for rows). Resolution is read from 40-byte headers only (others take
 * the screen's). On failure the block stays the caller's.
 * @return as Z_ConvertFromDIB; Z_ERR_BAD_STRUCT_SIZE is tested first; Z_ERR_INVALID_PARAMETER for
 *         a null bitmap or a handle that is no block.
 */
Z_API Z_STATUS Z_ChangeFromDIB(BitmapHandle *bitmap, uint32_t struct_size, Z_HANDLE dib);
/**
 * As Z_ChangeFromDIB, but the block stays the caller's and must outlive the bitmap: uncompressed
 * data is used in place as caller storage (Z_FLAG_USER_STORAGE), so Z_FreeBitmap leaves the block
 * alone; RLE, YUV, codec and bit-field data are decoded into storage of the bitmap's own.
 */
Z_API Z_STATUS Z_MirrorFromDIB(BitmapHandle *bitmap, uint32_t struct_size, Z_HANDLE dib);

/* ---- Redirected file I/O --------------------------------------------------------------------- */

/*
 * Every file access of the toolkit's file-format modules goes through five per-thread hooks
 * (open, read, write, seek, close), each called with its own user-data word as last argument. By
 * default they are Z_OsOpen, Z_OsRead, Z_OsWrite, Z_OsSeek and Z_OsClose with user data 0.
 */

/**
 * Installs the five hooks for the calling thread; a null hook installs that slot's default
 * wrapper. `user_data` goes into all five user-data words.
 */
Z_API void Z_RedirectIO(Z_OPENHOOK open_hook, Z_READHOOK read_hook, Z_WRITEHOOK write_hook,
                        Z_SEEKHOOK seek_hook, Z_CLOSEHOOK close_hook, uintptr_t user_data);
/**
 * Exchanges hooks with the calling thread. For each non-null hook pointer: a non-null function
 * it points to is installed, and in every case the previously installed function is written
 * back (so a pointer to null reads the hook without changing it). For each non-null user-data
 * pointer the word is always exchanged, zero included. Null pointers leave their slot alone.
 */
Z_API void Z_FilterIO(Z_OPENHOOK *io_open, Z_READHOOK *io_read, Z_WRITEHOOK *io_write,
                      Z_SEEKHOOK *io_seek, Z_CLOSEHOOK *io_close, uintptr_t *io_open_data,
                      uintptr_t *io_read_data, uintptr_t *io_write_data, uintptr_t *io_seek_data,
                      uintptr_t *io_close_data);
/** Writes the five current user-data words (hook order) through the non-null pointers. */
Z_API void Z_GetFilterIOData(uintptr_t *out_open_data, uintptr_t *out_read_data,
                             uintptr_t *out_write_data, uintptr_t *out_seek_data,
                             uintptr_t *out_close_data);

/* The forwarders: each calls the thread's hook with its own user data and returns its result. */
Z_API Z_HFILE Z_RedirectedOpen(const Z_WCHAR *path, int32_t open_flags, int32_t permission);
Z_API int32_t Z_RedirectedRead(Z_HFILE file, void *buffer, uint32_t count);
Z_API int32_t Z_RedirectedWrite(Z_HFILE file, const void *buffer, uint32_t count);
Z_API int32_t Z_RedirectedSeek(Z_HFILE file, int32_t offset, int32_t origin);
Z_API int32_t Z_RedirectedClose(Z_HFILE file);

/* Memory-file flags of Z_StartRedirectToBuffer. */
#define Z_MEMFILE_GROWABLE 0x1u /* a write past the capacity enlarges the block (32 KiB steps) */
#define Z_MEMFILE_SHRINK 0x2u   /* with GROWABLE: closing trims the block to the file size */
#define Z_MEMFILE_HOLDS_FILE \
    0x4u /* the buffer already holds a file: size = capacity, never trimmed */
#define Z_MEMFILE_WRITABLE 0x8u /* writes are allowed */

/* The pseudo file handle of a memory file. */
#define Z_MEMFILE_HANDLE ((Z_HFILE)5)

/*
 * One buffer redirection. Words 6-15 keep the hooks and user data that were installed before it,
 * restored by Z_StopRedirectToBuffer. Used only from the thread that started it.
 */
typedef struct MemoryFile {
    uint8_t *Buffer;   /* a Z_OsAlloc block when the redirection grows or trims it */
    uint32_t Capacity; /* bytes in Buffer */
    uint32_t Size;     /* file length */
    uint32_t Position; /* current offset, at most 2^31 - 1 */
    uint32_t Flags;    /* Z_MEMFILE_ */
    Z_OPENHOOK SavedOpen;
    Z_READHOOK SavedRead;
    Z_WRITEHOOK SavedWrite;
    Z_SEEKHOOK SavedSeek;
    Z_CLOSEHOOK SavedClose;
    uintptr_t SavedUserData[5];
} MemoryFile;

#if UINTPTR_MAX == 0xFFFFFFFFu
Z_STATIC_ASSERT(sizeof(MemoryFile) == 60, "MemoryFile is fifteen 32-bit words");
Z_STATIC_ASSERT(offsetof(MemoryFile, Flags) == 16, "MemoryFile layout");
Z_STATIC_ASSERT(offsetof(MemoryFile, SavedOpen) == 20, "MemoryFile layout");
Z_STATIC_ASSERT(offsetof(MemoryFile, SavedUserData) == 40, "MemoryFile layout");
#endif

/**
 * Starts a buffer redirection for the calling thread: file I/O through the forwarders now reads
 * from and writes into `buffer` (`buffer_size` bytes; null with size 0 for a growable file that
 * starts empty). Flags Z_MEMFILE_. Stores the redirection through `out_redirection` and the pseudo
 * handle Z_MEMFILE_HANDLE through `out_file` when non-null. Redirections nest; stop them in reverse
 * order.
 * Returns Z_SUCCESS; Z_ERR_INVALID_PARAMETER for a null `out_redirection`; Z_ERR_NO_MEMORY.
 * Notes: (1) A block the file grows or trims must be a Z_OsAlloc block (or null); another buffer
 * simply does not grow. (2) Opening rewinds; open flag Z_O_TRUNC empties the file. (3) Positions
 * and counts are checked: a seek to a negative position or beyond 2^31 - 1 fails (-1) and leaves
 * the position, a count above 2^31 - 1 fails. (4) A write that starts past the end zero-fills the
 * gap.
 */
Z_API Z_STATUS Z_StartRedirectToBuffer(MemoryFile **out_redirection, Z_HFILE *out_file,
                                       uint32_t flags, void *buffer, uint32_t buffer_size);
/**
 * Ends a buffer redirection: restores the hooks installed before it, writes the buffer (which the
 * caller owns and frees with Z_OsFree when the redirection allocated it) and the file size through
 * the non-null pointers, and frees the redirection. Null `redirection`: Z_ERR_INVALID_PARAMETER.
 */
Z_API Z_STATUS Z_StopRedirectToBuffer(MemoryFile *redirection, void **out_buffer,
                                      uint32_t *out_size);

/* ---- Device contexts and hot keys ------------------------------------------------------------ */

/*
 * These two services exist only for hosts of a window system, which this platform does not have:
 * no drawing context can be made over a bitmap and no global hot key can be registered. The
 * exports are kept so that callers link and get a clean failure.
 */

typedef Z_STATUS (*Z_HOTKEYCALLBACK)(uint32_t key_code, uint32_t modifiers, void *user_data);

/** Always null here (no window system); the bitmap is not touched. */
Z_API Z_HANDLE Z_CreateOrvaDC(BitmapHandle *bitmap);
/** Always 0 here (no context can exist). */
Z_API int32_t Z_DeleteOrvaDC(Z_HANDLE context);
/**
 * Installing (key code and callback non-zero) gives Z_ERR_HOTKEY_WINDOW: no hot-key window can be
 * made here, and nothing is stored. Removing gives Z_ERR_HOTKEY: there is never a hot key to
 * remove.
 */
Z_API Z_STATUS Z_SetHotKeyCallback(uint32_t key_code, uint32_t modifiers, Z_HOTKEYCALLBACK callback,
                                   void *user_data);

/** Fills a version record; `struct_size` must be 108 (Z_ERR_BAD_STRUCT_SIZE, record untouched). */
Z_API Z_STATUS Z_VersionInfo(VersionInfo *info, uint32_t struct_size);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_INTEROP_H */
