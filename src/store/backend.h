// The row back end of a storage kind: the small interface through which row access (the row
// exports, the segment writer, the single-pixel reader and in-place row work) reaches pixels.
//
// One RowBackend per storage kind, one file per kind:
//   memory kinds (conventional, movable block, caller-supplied)   src/rows/memory_rows.cpp
//   disk (one temporary file)                                      src/store/disk.cpp
//   tiled                                                          src/store/tiled.cpp
//   compressed 1-bit rows                                          src/store/rle.cpp
//   codec-compressed strips                                        src/store/codec.cpp
// row_backend() picks the table once per call from the first matching storage flag (the order of
// storage_kind() in store/record.h); a record with no storage kind gets a table whose entries all
// return Z_ERR_NO_MEMORY.
//
// What the front end (src/rows/row_access.cpp) guarantees before calling an entry:
//   - the record pointer and its StructSize are valid, buffers are non-null;
//   - 0 <= row < Height and 0 <= col < Width;
//   - the request stays inside the picture taken as Height rows of BytesPerLine bytes:
//     row * BytesPerLine + byte_col + count <= BytesPerLine * Height, and count <= INT32_MAX;
//   - segments are non-empty-checked pairs with S <= E and col + E <= Width, and `col` starts a
//     byte of the row (rows/segments.h).
// What an entry must do: move raw stored bytes (no palette, view perspective, region or gray
// parameters), report failures with the storage status codes, touch nothing outside the request,
// keep no state beyond the record (row-offset cache) and its own descriptor, and never throw.
//
// Linear kinds (memory, disk, tiled) hold row r at byte r * BytesPerLine of one linear space; a
// request longer than the rest of the row continues byte for byte into the next rows. Memory and
// disk compute row offsets through the record's cache (linear_row_offset below).
#pragma once

#include <atomic>
#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"
#include "rows/segments.h"
#include "store/record.h"

namespace z::store {

// One transfer of the row exports: `count` bytes from the byte that holds pixel `col` of `row`.
struct RowSpan {
    int32_t row;
    int32_t col;        // pixel column; 0 for Z_GetBitmapRow / Z_PutBitmapRow
    uint32_t byte_col;  // floor(col * BitsPerPixel / 8): the byte of the row that holds `col`
    uint32_t count;     // bytes, at most INT32_MAX
    bool column;        // a ...RowCol export (compressed storage stores such writes as splices)
};

// One call of the segment writer. Buffer pixel p goes to stored column col + p.
struct SegmentRequest {
    int32_t row;
    int32_t col;
    uint32_t col_byte;         // floor(col * BitsPerPixel / 8), exact (col starts a byte)
    const uint8_t *buffer;     // a row in the bitmap's layout, pixel 0 at byte 0
    const uint32_t *segments;  // pair_count pairs S, E: buffer pixels S <= p < E
    uint32_t pair_count;
    bool preserve_alpha;
    rows::SegmentLayout layout;  // merging rule, chosen once for the call
};

struct RowBackend {
    // Copies span.count bytes to `dst`. Returns the bytes delivered or a negative status.
    int32_t (*read)(BitmapHandle &bm, const RowSpan &span, uint8_t *dst);

    // Stores span.count bytes from `src`. Returns the bytes stored or a negative status. Kinds
    // whose Size follows their contents (compressed) update it.
    int32_t (*write)(BitmapHandle &bm, const RowSpan &span, const uint8_t *src);

    // Address of byte 0 of `row` for in-place work on that one row (BytesPerLine bytes). Valid
    // until the next access of any kind to the bitmap (a tile may be unmapped, a strip reloaded).
    // `for_write` marks the row changed (codec strips compress it again). Kinds without addressable
    // rows leave this entry null; an entry that cannot give an address now (a tile that cannot be
    // mapped) returns Z_ERR_NO_MEMORY. The segment writer and the pixel reader of such kinds use
    // their own entries below.
    Status (*row_address)(BitmapHandle &bm, int32_t row, bool for_write, uint8_t **out_row);

    // Writes the segments of `req` into its row, leaving other pixels unchanged. Addressable rows
    // use rows::merge_segments_memory on the row address, file-held rows
    // rows::merge_segments_file at the row's file offset. Returns Z_SUCCESS or a status; segments
    // written before a failure stay written.
    Status (*put_segments)(BitmapHandle &bm, const SegmentRequest &req);

    // Copies the `bytes` stored bytes (1 to 8) that start at byte `byte_col` of `row` and hold
    // pixel `col` into `dest`. Compressed storage delivers the 8 pixels from col & ~7 in dest[0].
    Status (*read_pixel)(BitmapHandle &bm, int32_t row, int32_t col, uint32_t byte_col,
                         uint32_t bytes, uint8_t *dest);
};

// The tables, one per kind (defined in the files listed above).
extern const RowBackend kMemoryRows;
extern const RowBackend kDiskRows;
extern const RowBackend kTiledRows;
extern const RowBackend kCompressedRows;
extern const RowBackend kCodecRows;
extern const RowBackend kNoStorageRows;

inline const RowBackend &row_backend(const BitmapHandle &bm) {
    switch (storage_kind(bm)) {
        case StorageKind::Compressed:
            return kCompressedRows;
        case StorageKind::Tiled:
            return kTiledRows;
        case StorageKind::SuperCompressed:
            return kCodecRows;
        case StorageKind::Memory:
            return kMemoryRows;
        case StorageKind::Disk:
            return kDiskRows;
        case StorageKind::None:
            break;
    }
    return kNoStorageRows;
}

// Linear byte offset of `row`, keeping the record's row-offset cache: after the call CachedRow is
// `row` and CachedRowOffset its offset, as every reader of the record expects. The offset itself is
// one multiplication rather than a step from the cached row: that costs the same on current
// processors and cannot be misled by a cache that a hand-edited record left stale.
//
// The cache is the only part of the record a row read writes. Its fields are stored atomically
// (relaxed: plain stores on every supported processor, the record's layout unchanged), so several
// threads may read rows of one conventional or caller-supplied bitmap at once; the two fields
// then hold figures of any of those reads (not necessarily the same one: nothing trusts them).
inline uint32_t linear_row_offset(BitmapHandle &bm, int32_t row) {
    const uint32_t offset = static_cast<uint32_t>(row) * bm.BytesPerLine;
    std::atomic_ref<int32_t>(bm.CachedRow).store(row, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(bm.CachedRowOffset).store(offset, std::memory_order_relaxed);
    return offset;
}

}  // namespace z::store
