// Mapping and file primitives shared by conventional storage, tiles, disk storage and the height
// change: a mapping descriptor with map / unmap / resize, and positioned file transfers that
// report the storage status codes.
//
// Contents:
//   mappings        StorageMap, map_storage, unmap_storage, resize_storage
//   files           file_descriptor, set_file_length, seek_file, read_file_at, write_file_at
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::store {

// ---- Mappings --------------------------------------------------------------------------------

// One mapping and its usable address. `Mapping` is a platform mapping object (0: none); `View`
// is the usable address, `Adjust` the bytes between the true start of the view and `View`.
// `Align32` is an input: align `View` to 32 bytes (conventional storage) or not (tiles).
struct StorageMap {
    Z_HANDLE Mapping;
    void *View;
    uint32_t Adjust;
    bool Align32;
};

// Maps `size` bytes read/write: over `file` from offset 0, or zero-filled page-backed memory when
// `file` is Z_INVALID_FILE (plus 31 bytes when Align32). Fills the descriptor and returns true;
// false leaves it unchanged.
bool map_storage(uint64_t size, Z_HFILE file, StorageMap &d);

// Unmaps the view and releases the mapping; the descriptor is cleared (Align32 kept). A
// descriptor without a mapping is left alone.
void unmap_storage(StorageMap &d);

// Changes the size of what the descriptor stands for.
// File-backed (`file` valid): drops the view (the caller maps again on demand), then lengthens or
// cuts the file to `new_size`, reserving the disk blocks of a longer file. Page-backed: a new
// mapping of `new_size` takes the first min(old, new) bytes, the rest reads as zero, and replaces
// the old one. False on failure; the old contents stay in place (a page-backed descriptor is then
// unchanged).
bool resize_storage(uint64_t old_size, uint64_t new_size, Z_HFILE file, StorageMap &d);

// ---- Files -------------------------------------------------------------------------------------

// The POSIX descriptor a file handle of the file wrappers holds (-1 for none).
int file_descriptor(Z_HFILE file);

// Moves the file position to `length` and ends the file there (cuts or extends it).
// 0 on success, -1 when the position is not reached or the end cannot be set.
int32_t set_file_length(Z_HFILE file, uint64_t length);

// Seeks from the start: Z_SUCCESS, or Z_ERR_FILE_SEEK when the file does not report `offset`.
Status seek_file(Z_HFILE file, uint64_t offset);

// Positioned transfers of `count` bytes (at most INT32_MAX). Results: the bytes moved (a read
// may come back short at the end of the file), or Z_ERR_FILE_SEEK / Z_ERR_FILE_READ /
// Z_ERR_FILE_WRITE.
int32_t read_file_at(Z_HFILE file, uint64_t offset, void *dst, uint32_t count);
int32_t write_file_at(Z_HFILE file, uint64_t offset, const void *src, uint32_t count);

// Reserves the disk blocks of bytes [0, size) so that later writes through a mapping cannot hit
// a full disk. False when the space is not there.
bool reserve_file_space(Z_HFILE file, uint64_t size);

}  // namespace z::store
