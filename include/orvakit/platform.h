/*
 * orvakit: per-thread settings, library-level thread slots and the platform wrappers (heap,
 * movable memory blocks, platform objects, files).
 *
 * Every setting lives in a block that belongs to the calling thread: a value set on one thread is
 * never seen by another. Blocks are made on first use and released when the thread exits.
 */
#ifndef ORVAKIT_PLATFORM_H
#define ORVAKIT_PLATFORM_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- I/O hooks (signatures of the file wrappers they replace) -------------------------------- */

typedef Z_HFILE (*Z_OPENHOOK)(const Z_WCHAR *path, int32_t open_flags, int32_t permission,
                              uintptr_t user_data);
typedef int32_t (*Z_READHOOK)(Z_HFILE file, void *buffer, uint32_t count, uintptr_t user_data);
typedef int32_t (*Z_WRITEHOOK)(Z_HFILE file, const void *buffer, uint32_t count,
                               uintptr_t user_data);
typedef int32_t (*Z_SEEKHOOK)(Z_HFILE file, int32_t offset, int32_t origin, uintptr_t user_data);
typedef int32_t (*Z_CLOSEHOOK)(Z_HFILE file, uintptr_t user_data);

/* ---- Per-thread defaults ----------------------------------------------------------------------- */

/**
 * Sets the horizontal resolution (dots per inch) copied into new records when > 0; records get 150
 * otherwise. No range test. Returns the previous value. Default 150.
 */
Z_API int32_t Z_SetDefaultXResolution(int32_t value);
/** The thread's default horizontal resolution. */
Z_API int32_t Z_GetDefaultXResolution(void);
/** As Z_SetDefaultXResolution, for the vertical resolution. */
Z_API int32_t Z_SetDefaultYResolution(int32_t value);
/** The thread's default vertical resolution. */
Z_API int32_t Z_GetDefaultYResolution(void);

/** Sets the dithering method of new records: 0..8, else Z_ERR_INVALID_PARAMETER. Default 7. */
Z_API Z_STATUS Z_DefaultDithering(uint32_t method);
/** The thread's default dithering method. */
Z_API uint32_t Z_GetDefaultDithering(void);

/** Memory type of bitmaps allocated without a given type: Z_MEM_CONVENTIONAL or Z_MEM_DISK only. */
Z_API Z_STATUS Z_SetDefaultMemoryType(uint32_t type);
/** Writes the default memory type; null pointer: Z_ERR_INVALID_PARAMETER. */
Z_API Z_STATUS Z_GetDefaultMemoryType(uint32_t *out_type);

#define Z_THRESHOLD_RESERVE 0x1u
#define Z_THRESHOLD_CONV_LIMIT 0x2u
#define Z_THRESHOLD_TILE_SIZE 0x4u
#define Z_THRESHOLD_CONV_TILES 0x8u
#define Z_THRESHOLD_TILE_VIEWS 0x10u

/**
 * Stores the memory thresholds whose bit is set in `mask`, in this order, each tested first:
 * 0x1 MemoryReserve (>= -100; bytes, or -N: N % of total memory), 0x2 ConvMemoryLimit (>= -100;
 * bytes, or -N: N % of available memory), 0x4 TileSize (>= 0; 0 means 16 MiB), 0x8 ConvTileLimit
 * (>= -100; count, or -N: N % of the tiles), 0x10 TileViewLimit (>= -100).
 * Returns Z_SUCCESS, or Z_ERR_INVALID_PARAMETER at the first value that fails its test (values
 * stored before it stay stored).
 */
Z_API Z_STATUS Z_SetMemoryThresholds(int32_t reserve, int32_t conv_limit, int32_t tile_size,
                                     int32_t conv_tiles, int32_t tile_views, uint32_t mask);
/** Writes MemoryReserve, ConvMemoryLimit, TileSize, ConvTileLimit, TileViewLimit (null: skipped). */
Z_API void Z_GetMemoryThresholds(int32_t *out_reserve, int32_t *out_conv_limit,
                                 int32_t *out_tile_size, int32_t *out_conv_tiles,
                                 int32_t *out_tile_views);

/**
 * Sets the folder of temporary storage files: a zero-terminated UTF-16 path of fewer than 260
 * characters naming an existing directory; else Z_ERR_INVALID_PARAMETER.
 */
Z_API Z_STATUS Z_SetTempDirectory(const Z_WCHAR *path);
/**
 * Copies at most `count` characters of the temporary folder into `buffer`, zero-filling the rest
 * of those `count` characters (no terminator when the path has `count` characters or more).
 */
Z_API Z_STATUS Z_GetTempDirectory(Z_WCHAR *buffer, uint32_t count);

/** Sets the thread's colour match table for colour-resolution conversion; returns the old one. */
Z_API void *Z_SetUserMatchTable(void *table);

/** Installs the thread's progress callback; the previous pair goes through the non-null pointers. */
Z_API void Z_SetStatusCallBack(Z_STATUSCALLBACK callback, void *user_data,
                               Z_STATUSCALLBACK *out_old_callback, void **out_old_user_data);
/** Returns the thread's progress callback; its user data goes through `out_user_data` if non-null. */
Z_API Z_STATUSCALLBACK Z_GetStatusCallBack(void **out_user_data);
/** As Z_SetStatusCallBack, for the callback of whole-bitmap pixel copies. */
Z_API void Z_SetCopyStatusCallBack(Z_STATUSCALLBACK callback, void *user_data,
                                   Z_STATUSCALLBACK *out_old_callback, void **out_old_user_data);
/** As Z_GetStatusCallBack, for the callback of whole-bitmap pixel copies. */
Z_API Z_STATUSCALLBACK Z_GetCopyStatusCallBack(void **out_user_data);

/** Keeps a substitute-font callback for other toolkit components. Returns Z_SUCCESS. */
Z_API Z_STATUS Z_VecSetSubstituteFontCallback(Z_FONTCALLBACK callback, void *user_data);
/** Either pointer null: Z_ERR_INVALID_PARAMETER. */
Z_API Z_STATUS Z_VecGetSubstituteFontCallback(Z_FONTCALLBACK *out_callback, void **out_user_data);

/* ---- Library-level thread slots -------------------------------------------------------------- */

#define Z_TLS_SLOTS 1024

/**
 * Hands out a slot index: the next one while fewer than 1024 were ever handed out, afterwards the
 * lowest free one; -1 when none is free.
 */
Z_API int32_t Z_TlsAlloc(void);
/** Frees a slot; 1 when it was in use, else 0. */
Z_API int32_t Z_TlsFree(int32_t index);
/** Stores the calling thread's value of a slot; 0 for an index never handed out, else 1. */
Z_API int32_t Z_TlsSetValue(int32_t index, uintptr_t value);
/** The calling thread's value of a slot (0 if never set or not handed out). */
Z_API uintptr_t Z_TlsGetValue(int32_t index);

/* ---- Heap and C-library wrappers ------------------------------------------------------------- */

/** The process heap's allocate: null on failure. Blocks from these and from malloc/free mix. */
Z_API void *Z_Malloc(uint32_t size);
/** Zero-filled; null when count * size does not fit the address space or memory runs out. */
Z_API void *Z_Calloc(uint32_t count, uint32_t size);
/** Null is ignored. */
Z_API void Z_Free(void *pointer);
/**
 * Null pointer: a new block. Otherwise resizes keeping the contents; null on failure with the old
 * block untouched. Size 0 keeps a minimal live block (it is not freed), to be released with Z_Free.
 */
Z_API void *Z_Realloc(void *pointer, uint32_t size);
/** Z_Malloc, Z_Calloc, Z_Free, Z_Realloc with two trailing arguments (ignored). */
Z_API void *Z_MallocDump(uint32_t size, const char *file, int32_t line);
Z_API void *Z_CallocDump(uint32_t count, uint32_t size, const char *file, int32_t line);
Z_API void Z_FreeDump(void *pointer, const char *file, int32_t line);
Z_API void *Z_ReallocDump(void *pointer, uint32_t size, const char *file, int32_t line);
/** Does nothing. */
Z_API void Z_DumpMemoryReport(int32_t value);

/**
 * Tokenizer: the next token of `text`, or with a null `text` of the string given last on this
 * thread (the position is kept per thread). Null when `delimiters` is null, when no tokens remain,
 * or for a null `text` before any string was given on this thread.
 */
Z_API char *Z_Strtok(char *text, const char *delimiters);
/** The C library's strtod; a null `text` gives 0.0 (and a null end pointer). */
Z_API double Z_Strtod(const char *text, char **out_end);
/** The C library's setlocale, with this platform's LC_ category values. */
Z_API char *Z_Setlocale(int32_t category, const char *locale);

/** Integer square root: the largest r with r * r <= value. */
Z_API uint32_t Z_SQRT(uint32_t value);
/** A constant 256-byte table: entry i is the number of set bits in i. */
Z_API const uint8_t *Z_Get1BitOnTable(void);

/* ---- Movable memory blocks ------------------------------------------------------------------- */

/*
 * A movable block is named by a handle that stays the same while its memory may move; its address
 * is valid only while it is locked. Locks nest. Z_OsAlloc blocks are movable blocks locked once
 * for their whole life, addressed by pointer; Z_OsBlockFromPointer finds the handle again.
 */
#define Z_BLOCK_ZEROINIT 0x40u

/** A new unlocked block of `size` bytes (zeroed with Z_BLOCK_ZEROINIT); 0 on failure. */
Z_API Z_HANDLE Z_OsBlockAlloc(uint32_t flags, uint32_t size);
/** Locks the block and returns its address; null for an invalid handle. */
Z_API void *Z_OsBlockLock(Z_HANDLE block);
/** Drops one lock; returns the locks still held (0 when the block is now unlocked). */
Z_API int32_t Z_OsBlockUnlock(Z_HANDLE block);
/**
 * Resizes an unlocked block keeping its contents (new bytes zero with Z_BLOCK_ZEROINIT); the data
 * may move. Returns the handle, or 0 when the block is locked, not a block, or memory runs out (the
 * block is then unchanged).
 */
Z_API Z_HANDLE Z_OsBlockReAlloc(Z_HANDLE block, uint32_t size, uint32_t flags);
/** The block's size in bytes, 0 for an invalid handle. */
Z_API uint32_t Z_OsBlockSize(Z_HANDLE block);
/** The block's current lock count. */
Z_API int32_t Z_OsBlockLockCount(Z_HANDLE block);
/** Frees the block (locked or not); returns 0, or the handle when it was not a block. */
Z_API Z_HANDLE Z_OsBlockFree(Z_HANDLE block);
/**
 * The handle of the block whose address is `pointer` (exactly its start); 0 for null, interior
 * pointers and pointers that are no block's. Never reads through `pointer`.
 */
Z_API Z_HANDLE Z_OsBlockFromPointer(const void *pointer);

/** A new block of `size` bytes, contents undefined, 16-byte aligned; null on failure. */
Z_API void *Z_OsAlloc(uint32_t size);
/** As Z_OsAlloc, zero-filled when `zero` is non-zero. */
Z_API void *Z_OsAllocInit(uint32_t size, int32_t zero);
/** Frees a Z_OsAlloc block; null and pointers that are no block's are ignored. Returns 0. */
Z_API int32_t Z_OsFree(void *pointer);
/**
 * Resizes keeping contents (the block may move); null pointer: as Z_OsAlloc. Null on failure or for
 * a pointer that is no block's; the old block is then unchanged.
 */
Z_API void *Z_OsReAlloc(void *pointer, uint32_t size);
/** As Z_OsReAlloc with new bytes zero. */
Z_API void *Z_OsReAllocInit(void *pointer, uint32_t size);
/** The five Z_Os block functions above with two trailing arguments (ignored). */
Z_API void *Z_OsAllocDump(uint32_t size, const char *file, int32_t line);
Z_API void *Z_OsAllocInitDump(uint32_t size, int32_t zero, const char *file, int32_t line);
Z_API int32_t Z_OsFreeDump(void *pointer, const char *file, int32_t line);
Z_API void *Z_OsReAllocDump(void *pointer, uint32_t size, const char *file, int32_t line);
Z_API void *Z_OsReAllocInitDump(void *pointer, uint32_t size, const char *file, int32_t line);

/* ---- Platform objects -------------------------------------------------------------------------- */

/** Releases a platform object through its own Destroy entry. Returns 1, or 0 for null. */
Z_API int32_t Z_OsDeleteObject(Z_OsObject *object);

/* ---- Files ------------------------------------------------------------------------------------- */

#define Z_O_RDONLY 0x0
#define Z_O_WRONLY 0x1
#define Z_O_RDWR 0x2
#define Z_O_CREAT 0x100
#define Z_O_TRUNC 0x200

#define Z_SHARE_READ 0x100
#define Z_SHARE_WRITE 0x80

#define Z_ATTR_READONLY 0x1
#define Z_ATTR_HIDDEN 0x2
#define Z_ATTR_SYSTEM 0x4
#define Z_ATTR_DELETE_ON_CLOSE 0x8

/**
 * Opens a file. Access from the two low bits of `open_flags` (0 read, 1 write, 2/3 both); 0x100
 * creates or truncates, else 0x200 truncates an existing file, else the file must exist. Sharing
 * bits of `permission` are accepted and not enforced (files here are not share-locked). A file
 * created read-only gets no write permission bits. Returns Z_INVALID_FILE on failure.
 */
Z_API Z_HFILE Z_OsOpen(const Z_WCHAR *path, int32_t open_flags, int32_t permission,
                       uintptr_t user_data);
/**
 * Creates a fresh file (replacing an old one), opened for reading and, unless mode bit 0x1, for
 * writing. Mode 0x1 read-only, 0x8 delete when closed (the name is removed at once; the data lives
 * while the handle is open). Hidden and system bits are accepted and have no effect here.
 */
Z_API Z_HFILE Z_OsCreat(const Z_WCHAR *path, int32_t mode);
/** Reads up to `count` bytes (stopping early only at end of file): bytes read (0 at end), or -1. */
Z_API int32_t Z_OsRead(Z_HFILE file, void *buffer, uint32_t count, uintptr_t user_data);
/** Bytes written, or -1. Count 0 truncates the file at the current position and returns 0. */
Z_API int32_t Z_OsWrite(Z_HFILE file, const void *buffer, uint32_t count, uintptr_t user_data);
/**
 * Origin 0 start, 1 current, anything else end. Returns the new position, or -1 on failure and for
 * a new position beyond 2^31 - 1 (the file position has moved then; use Z_OsSeek64).
 */
Z_API int32_t Z_OsSeek(Z_HFILE file, int32_t offset, int32_t origin, uintptr_t user_data);
/** As Z_OsSeek with a 64-bit offset in two halves; returns the new position or -1. */
Z_API int64_t Z_OsSeek64(Z_HFILE file, uint32_t offset_low, int32_t offset_high, int32_t origin,
                         uintptr_t user_data);
/** 0 on success, -1 on failure. */
Z_API int32_t Z_OsClose(Z_HFILE file, uintptr_t user_data);
/** Deletes a file: 0 on success, -1 on failure (or a null path). */
Z_API int32_t Z_OsDelete(const Z_WCHAR *path);
/**
 * Creates an empty file (mode 0600, never an existing one) with a unique name "OV..." in the
 * thread's temporary folder and writes its zero-terminated path into `buffer` (room for 260
 * characters). Returns 0; null buffer: Z_ERR_INVALID_PARAMETER. When no file can be made the
 * result is still 0 and `buffer` holds an empty string.
 */
Z_API int32_t Z_OsGetTempName(Z_WCHAR *buffer);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_PLATFORM_H */
