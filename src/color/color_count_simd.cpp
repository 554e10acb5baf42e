// Vector key extraction for colour counting (AVX2, taken when platform/cpu.h chose that path).
#include "color/color_count.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define Z_COLOR_AVX2 __attribute__((target("avx2")))
#endif

namespace z::color::simd {

#ifdef Z_COLOR_AVX2

// 24-bit: per 128-bit lane, four 3-byte pixels spread to 4-byte keys (loads of 16 bytes at pixel
// i and i + 4 read up to byte 3i + 28, so pixel i + 9 must exist). 32-bit: the low three bytes.
Z_COLOR_AVX2 uint32_t byte_channel_keys(const uint8_t *row, uint32_t step, uint32_t first,
                                        uint32_t n, uint32_t width, uint32_t *keys) {
    uint32_t i = 0;
    if (step == 3) {
        const __m256i spread =
            _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3,
                             4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        for (; i + 8 <= n && first + i + 10 <= width; i += 8) {
            const uint8_t *s = row + size_t{first + i} * 3;
            const __m256i v = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s))),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 12)), 1);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(keys + i),
                                _mm256_shuffle_epi8(v, spread));
        }
    } else if (step == 4) {
        const __m256i low3 = _mm256_set1_epi32(0x00FFFFFF);
        for (; i + 8 <= n; i += 8) {
            const __m256i v =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + size_t{first + i} * 4));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(keys + i), _mm256_and_si256(v, low3));
        }
    }
    return i;
}

#else

uint32_t byte_channel_keys(const uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t *) {
    return 0;
}

#endif

}  // namespace z::color::simd
