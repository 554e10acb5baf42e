// Vector helpers of the geometry kernels (SSSE3, chosen at run time); empty on other targets.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define Z_GEOMETRY_SSSE3 __attribute__((target("ssse3")))
#endif

#include "platform/cpu.h"

namespace z::geometry::simd {

#ifdef Z_GEOMETRY_SSSE3

// SSSE3 comes with every processor of the AVX2 path; the portable path goes without it, so that
// ORVA_CPU=portable tests the plain kernels.
inline bool have_ssse3() {
    return platform::use_avx2();
}

Z_GEOMETRY_SSSE3 inline __m128i load16(const uint8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

Z_GEOMETRY_SSSE3 inline void store16(uint8_t *p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

// The low 12 bytes of v, nothing else.
Z_GEOMETRY_SSSE3 inline void store12(uint8_t *p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v);
    const int32_t top = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(p + 8, &top, 4);
}

#endif

}  // namespace z::geometry::simd
