// The strip descriptor of codec-compressed storage: what Data points to for a bitmap with
// Z_FLAG_SUPER_COMPRESSED (StorageHandle is 0). The back end itself is src/store/codec.cpp; this
// header is shared with its tests.
//
// Layout: rows are held in strips of kStripRows rows, each compressed by a codec module into a
// page-backed mapping of exactly its compressed length. One strip at a time is held decoded in
// StripCache; a changed strip is compressed again only when another strip is needed (or on
// flush_codec). Invariant: cache rows at and beyond the cached strip's StripRows are zero, so a
// strip that grows shows zeros in its new rows.
#pragma once

#include <cstdint>

#include "orvakit/types.h"

namespace z::store {

constexpr int32_t kStripRows = 16;

// Offsets of the 40-byte strip header handed to fltSaveBuffer (little-endian, shaped like the
// information header of a device-independent bitmap): size 40, width, minus the strip's rows
// (top-down), bits per pixel; every other byte 0.
constexpr uint32_t kStripInfoBytes = 40;
constexpr uint32_t kStripInfoWidthAt = 4;
constexpr uint32_t kStripInfoHeightAt = 8;
constexpr uint32_t kStripInfoBppAt = 14;

struct StripEntry {
    Z_HANDLE StripMapping;     // platform::Mapping of the compressed strip; 0: never stored
    uint8_t *StripView;        // its address
    uint32_t StripPackedSize;  // compressed bytes
    uint32_t StripRows;        // 16; the last strip Height - 16 * (StripCount - 1)
};

struct StripDescriptor {
    uint32_t StripCount;      // ceil(Height / 16)
    int32_t CachedFirstRow;   // first row of the cached strip; -16 when none
    uint8_t *StripCache;      // 32-byte aligned, 16 * BytesPerLine bytes, rows top-down
    void *StripCacheBlock;    // the zeroed block behind StripCache (16 * BytesPerLine + 31)
    uint32_t CacheDirty;      // non-zero: the cached strip changed since it was loaded
    uint8_t *StripInfo;       // kStripInfoBytes
    uint8_t *PackBuffer;      // output of one compression
    uint32_t PackBufferSize;  // 32 * BytesPerLine
    uint32_t ModuleIndex;     // 0 for 8 and 24 bits per pixel, 1 for 1 bit per pixel
    uint32_t CodecFormat;     // 5 continuous-tone, 68 bitonal
    int32_t CodecOption;      // -1 continuous-tone, 0 bitonal
    uint32_t Reserved;
    // StripCount StripEntry records follow the descriptor in the same block.
};

// With 4-byte pointers the descriptor keeps the 48-byte header and 16-byte entries of its
// documented layout.
static_assert(sizeof(void *) != 4 || (sizeof(StripDescriptor) == 48 && sizeof(StripEntry) == 16));
static_assert(sizeof(StripDescriptor) % alignof(StripEntry) == 0);

inline StripDescriptor *strip_descriptor(const BitmapHandle &bm) {
    return static_cast<StripDescriptor *>(bm.Data);
}

inline StripEntry *strip_entries(StripDescriptor *d) {
    return reinterpret_cast<StripEntry *>(d + 1);
}

}  // namespace z::store
