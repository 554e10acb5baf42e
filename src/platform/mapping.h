// Mappings: page-backed (anonymous) or over a file. Conventional storage, memory tiles, file tiles
// and compressed strips all sit in one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvakit/types.h"

namespace z::platform {

// The object a mapping handle names. `view` is the usable address (32-byte aligned when asked);
// `adjust` is the distance from the true start of the block to `view`.
struct Mapping {
    void *base;
    size_t length;   // bytes reserved at `base`
    void *view;
    uint32_t adjust;
    bool heap;       // small anonymous blocks come from the aligned heap instead of mmap
};

// A zero-filled, read/write anonymous block of `size` bytes (plus 31 when `align32`, so that `view`
// can be aligned). Small blocks come from the aligned heap, large ones from mmap. Null on failure.
Mapping *map_anonymous(size_t size, bool align32);

// Maps `size` bytes of an open file read/write from offset 0 (MAP_SHARED). Null on failure.
Mapping *map_file(int fd, size_t size);

// Unmaps and frees the object; null is ignored.
void unmap(Mapping *mapping);

inline Z_HANDLE to_handle(Mapping *m) { return reinterpret_cast<Z_HANDLE>(m); }
inline Mapping *from_handle(Z_HANDLE h) { return reinterpret_cast<Mapping *>(h); }

}  // namespace z::platform
