// AVX-512 parts of the palette fast paths: sixteen table words per gather, taken when
// platform/cpu.h chose the AVX-512 path (F, BW and VL). Same contract as the AVX2 parts
// (convert_fast_rows.h): growing kernels run from `end` down and return where they stopped.
#include "color/convert_fast_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define Z_COLOR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
#endif

namespace z::color::simd {

#ifdef Z_COLOR_AVX512

namespace {

// Table words of the 16 indexes at `indexes`, gathered in one instruction.
Z_COLOR_AVX512 inline __m512i lookup16(const uint8_t *indexes, const uint32_t *table) {
    // Masked forms throughout: the unmasked ones start from an undefined register, which the
    // compiler's headers make it warn about.
    const __m512i idx = _mm512_maskz_cvtepu8_epi32(
        __mmask16(0xFFFF), _mm_loadu_si128(reinterpret_cast<const __m128i *>(indexes)));
    return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), __mmask16(0xFFFF), idx, table, 4);
}

}  // namespace

// 16 pixels per step from the top down: the indexes are loaded before the 64 bytes that cover
// them are stored, and every unread index lies below the stored bytes.
Z_COLOR_AVX512 int32_t index8_to_bgra32_avx512(uint8_t *row, int32_t end, const uint32_t *table) {
    int32_t k = end;
    for (; k >= 16; k -= 16) {
        _mm512_storeu_si512(row + size_t(k - 16) * 4, lookup16(row + k - 16, table));
    }
    return k;
}

// The same with (c0, c1, c2, 0) words packed to 48 bytes: 12 bytes per 128-bit lane, the lanes
// closed up by a dword permutation, and exactly 12 dwords stored.
Z_COLOR_AVX512 int32_t index8_to_bgr24_avx512(uint8_t *row, int32_t end, const uint32_t *table) {
    // Bytes 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14 of each lane, then four zero bytes.
    const __m512i pack = _mm512_set4_epi32(-1, 0x0E0D0C0A, 0x09080605, 0x04020100);
    const __m512i order = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
    int32_t k = end;
    for (; k >= 16; k -= 16) {
        const __m512i px = _mm512_maskz_permutexvar_epi32(
            __mmask16(0xFFFF), order, _mm512_shuffle_epi8(lookup16(row + k - 16, table), pack));
        _mm512_mask_storeu_epi32(row + size_t(k - 16) * 3, __mmask16(0x0FFF), px);
    }
    return k;
}

#else

int32_t index8_to_bgra32_avx512(uint8_t *, int32_t end, const uint32_t *) {
    return end;
}
int32_t index8_to_bgr24_avx512(uint8_t *, int32_t end, const uint32_t *) {
    return end;
}

#endif

}  // namespace z::color::simd
