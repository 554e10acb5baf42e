// Scratch buffers of the geometry workers.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

namespace z::geometry {

// `count` bytes, uninitialised. Sizes are taken as 64-bit products, so a size that does not fit
// the address space (a 32-bit build) gives null like a failed allocation, never a short buffer.
inline std::unique_ptr<uint8_t[]> make_scratch(uint64_t count) {
    if (count > SIZE_MAX / 2) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[count != 0 ? count : 1]);
}

}  // namespace z::geometry
