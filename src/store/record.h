// Record checks and storage-kind classification shared by every operation.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/checked.h"
#include "platform/status.h"

namespace z::store {

// The storage kinds in the order row access tests them (first match of Flags wins).
enum class StorageKind { None, Compressed, Tiled, SuperCompressed, Memory, Disk };

inline StorageKind storage_kind(const BitmapHandle &bm) {
    const uint32_t f = bm.Flags;
    if (f & Z_FLAG_COMPRESSED) return StorageKind::Compressed;
    if (f & Z_FLAG_TILED) return StorageKind::Tiled;
    if (f & Z_FLAG_SUPER_COMPRESSED) return StorageKind::SuperCompressed;
    if (f & Z_FLAG_MEMORY) return StorageKind::Memory;
    if (f & Z_FLAG_DISK) return StorageKind::Disk;
    return StorageKind::None;
}

inline bool is_allocated(const BitmapHandle &bm) { return (bm.Flags & Z_FLAG_ALLOCATED) != 0; }

// Null pointer: `null_code`; wrong StructSize: Z_ERR_BAD_STRUCT_SIZE.
inline Status check_record(const BitmapHandle *bm, Status null_code = Z_ERR_INVALID_PARAMETER) {
    if (bm == nullptr) return null_code;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    return Z_SUCCESS;
}

// check_record, then Z_ERR_NO_BITMAP when no storage is allocated.
inline Status check_allocated(const BitmapHandle *bm, Status null_code = Z_ERR_INVALID_PARAMETER) {
    Status s = check_record(bm, null_code);
    if (s != Z_SUCCESS) return s;
    return is_allocated(*bm) ? Z_SUCCESS : Z_ERR_NO_BITMAP;
}

// 1..8, 12, 16, 24, 32, 48, 64.
constexpr bool valid_bpp(int32_t bpp) {
    return (bpp >= 1 && bpp <= 8) || bpp == 12 || bpp == 16 || bpp == 24 || bpp == 32 ||
           bpp == 48 || bpp == 64;
}

// Whether a geometry fits the record's 32-bit fields: Width * BitsPerPixel + 31 (the row length
// formula) and BytesPerLine * Height must not wrap, and a row is at most 2^31 - 1 bytes.
// Z_SUCCESS, Z_ERR_OUT_OF_RANGE (negative sizes) or Z_ERR_TOO_LARGE.
inline Status check_geometry(int64_t width, int64_t height, int64_t bpp) {
    if (width < 0 || height < 0) return Z_ERR_OUT_OF_RANGE;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp) + 31 > 0xFFFFFFFFu) {
        return Z_ERR_TOO_LARGE;
    }
    const uint64_t row = row_bytes64(width, bpp);
    if (row > 0x7FFFFFFFu) return Z_ERR_TOO_LARGE;
    if (row * static_cast<uint64_t>(height) > 0xFFFFFFFFu) return Z_ERR_TOO_LARGE;
    return Z_SUCCESS;
}

// Sets Width/Height/BitsPerPixel-derived fields: BytesPerLine and Size (linear kinds), and resets
// the row-offset cache.
inline void set_linear_geometry(BitmapHandle &bm) {
    bm.BytesPerLine = row_bytes(bm.Width, bm.BitsPerPixel);
    bm.Size = bm.BytesPerLine * static_cast<uint32_t>(bm.Height);
    bm.CachedRow = 0;
    bm.CachedRowOffset = 0;
}

}  // namespace z::store
