// Set-up and release of each storage kind, as allocation and Z_FreeBitmap reach them. One back end
// per file: contiguous.cpp, tiled.cpp, disk.cpp, rle.cpp (compressed rows), codec.cpp (strips
// compressed by a codec module).
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/progress.h"
#include "platform/status.h"

namespace z::store {

// Conventional storage: one zero-filled block of Size + 31 bytes; Data 32-byte aligned,
// DataOffset the adjustment, StorageHandle the mapping object. Does not touch Flags.
Status create_contiguous(BitmapHandle &bm);
void release_contiguous(BitmapHandle &bm);

// Tiled storage with largest tile `tile_size`, availability `available` (bytes) and the requested
// view count `view_limit`. Sets Data to the tile table and StorageHandle to 0; not Flags.
Status allocate_tiles(BitmapHandle &bm, uint64_t tile_size, uint64_t available,
                      int32_t view_limit);
void release_tiles(BitmapHandle &bm);

// A new temporary file of `size` bytes in the thread's temporary folder, removed when closed;
// Z_INVALID_FILE on failure.
Z_HFILE create_temp_file(uint64_t size);

// Compressed 1-bit storage (run lists in a heap of its own). Data is the descriptor.
Status create_compressed(BitmapHandle &bm);
void release_compressed(BitmapHandle &bm);
// Sum of the stored run counts of all rows; false when there is no descriptor.
bool compressed_run_total(const BitmapHandle &bm, uint32_t *out_total);
// Copies every row between two compressed bitmaps as run lists (no expansion), reporting each row
// to `progress`. Both are locked and of the same geometry.
Status copy_compressed_rows(BitmapHandle &target, BitmapHandle &source,
                            platform::Progress &progress);

// Codec-compressed strips. Data is the strip descriptor.
Status create_codec(BitmapHandle &bm);
void release_codec(BitmapHandle &bm);
// Sum of the packed strip sizes; false when there is no descriptor.
bool codec_packed_total(const BitmapHandle &bm, uint32_t *out_total);
// Compresses a changed cached strip now, so that the strips hold every written row and Size
// counts them. Z_SUCCESS for any other storage kind; Z_ERR_CODEC_FAILED or Z_ERR_NO_MEMORY when
// the strip cannot be stored (the cache keeps it).
Status flush_codec(BitmapHandle &bm);
// Grows or shrinks codec storage at the bottom to `new_height` rows (> 0): kept rows keep their
// contents, added rows read as zeros; sets Height and resets the row-offset cache. On failure the
// bitmap keeps its height and rows.
Status change_codec_height(BitmapHandle &bm, int32_t new_height);

}  // namespace z::store
