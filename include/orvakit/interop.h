/*
 * orvakit: host services: the display dispatch table and version information.
 */
#ifndef ORVAKIT_INTEROP_H
#define ORVAKIT_INTEROP_H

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
 * platform objects (Z_OsDeleteObject) and frees the record (Z_OsFree). Null: Z_ERR_INVALID_PARAMETER.
 */
Z_API Z_STATUS Z_DeleteOrvaRgn(RegionRecord *region);

/** Fills a version record; `struct_size` must be 108 (Z_ERR_BAD_STRUCT_SIZE, record untouched). */
Z_API Z_STATUS Z_VersionInfo(VersionInfo *info, uint32_t struct_size);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_INTEROP_H */
