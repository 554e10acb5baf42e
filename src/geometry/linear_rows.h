// Direct row addresses for the fast paths of geometry workers.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "store/record.h"

namespace z::geometry {

// Row 0 of a bitmap whose rows all lie in one block of memory (conventional, movable and caller
// storage, locked), row r at r * BytesPerLine; null for every other kind. Workers use it to move
// pixels in place with whole-picture kernels and fall back to row access otherwise. This is the
// one storage test of the geometry workers besides the compressed and codec paths.
inline uint8_t *linear_rows(const BitmapHandle &bm) {
    if (store::storage_kind(bm) != store::StorageKind::Memory) return nullptr;
    return static_cast<uint8_t *>(bm.Data);
}

}  // namespace z::geometry
