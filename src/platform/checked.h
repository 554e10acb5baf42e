// Size arithmetic the whole library agrees on, with overflow checks.
#pragma once

#include <cstdint>
#include <limits>

namespace z {

// Padded row length in bytes: ((width * bpp + 31) >> 3) & ~3, in unsigned 32-bit arithmetic as the
// record fields hold it (wraps like the record does; use row_bytes_checked to refuse overflow).
constexpr uint32_t row_bytes(int32_t width, int32_t bpp) {
    return ((static_cast<uint32_t>(width) * static_cast<uint32_t>(bpp) + 31u) >> 3) & ~3u;
}

// The same in 64 bits, so callers can test whether the 32-bit form is exact.
constexpr uint64_t row_bytes64(int64_t width, int64_t bpp) {
    return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp) + 31u) >> 3) & ~uint64_t{3};
}

// a * b, false when the product does not fit T.
template <class T>
constexpr bool checked_mul(T a, T b, T *out) {
    return !__builtin_mul_overflow(a, b, out);
}

template <class T>
constexpr bool checked_add(T a, T b, T *out) {
    return !__builtin_add_overflow(a, b, out);
}

}  // namespace z
