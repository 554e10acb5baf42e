// Vector parts of the conversion fast paths (AVX2, taken when platform/cpu.h chose that path).
//
// Every kernel reads a whole block before writing any of it, and its blocks advance in the
// direction that keeps unread source bytes ahead of the writes: shrinking kernels upwards, growing
// ones downwards. Loads may read a few bytes past the block (never past the row); those bytes are
// discarded. Stores never write past the pixels of the block except where noted, and then only
// bytes that a later block or the scalar kernel rewrites.
#include "color/convert_fast_rows.h"

#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define Z_COLOR_AVX2 __attribute__((target("avx2")))
#endif

namespace z::color::simd {

#ifdef Z_COLOR_AVX2

bool have_avx2() {
    return platform::use_avx2();
}

namespace {

Z_COLOR_AVX2 inline __m256i load_two(const uint8_t *lo, const uint8_t *hi) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

// Per 128-bit lane: 12 bytes of four 3-byte pixels spread to four 4-byte slots, slot byte 3 zero.
Z_COLOR_AVX2 inline __m256i spread_mask(bool swap) {
    return swap ? _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1, 0,
                                   -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                : _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                   -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
}

}  // namespace

// 32 pixels per step: each lane spreads four pixels to (c0, c1, c2, 0) words, pmaddubsw and
// pmaddwd weight them to one 32-bit sum 2R + 5G + B, then rounding, packing and lane reordering.
Z_COLOR_AVX2 int32_t bgr24_to_gray8(const uint8_t *src, uint8_t *dst, int32_t width,
                                    bool red_first) {
    const __m256i spread = spread_mask(false);
    const __m256i weights =
        red_first ? _mm256_set1_epi32(0x00010502) : _mm256_set1_epi32(0x00020501);
    const __m256i ones = _mm256_set1_epi16(1), four = _mm256_set1_epi16(4);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t k = 0;
    // The last load of a step reads 16 bytes from pixel k + 28: 3k + 100 bytes must exist.
    for (; k + 34 <= width; k += 32) {
        const uint8_t *s = src + size_t(k) * 3;
        __m256i sum[4];
        for (int j = 0; j < 4; ++j) {
            const __m256i px = _mm256_shuffle_epi8(load_two(s + 24 * j, s + 24 * j + 12), spread);
            sum[j] = _mm256_madd_epi16(_mm256_maddubs_epi16(px, weights), ones);
        }
        __m256i lo = _mm256_packs_epi32(sum[0], sum[1]), hi = _mm256_packs_epi32(sum[2], sum[3]);
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, four), 3);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, four), 3);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + k), bytes);
    }
    return k;
}

// 8 pixels per step, 32 source bytes to 24: two 16-byte stores, the second writing 4 bytes past
// the step (pixel k + 8's first bytes), which the next step or the scalar tail rewrites.
Z_COLOR_AVX2 int32_t bgra32_to_bgr24(uint8_t *row, int32_t width, bool swap) {
    const __m256i pack =
        swap ? _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
             : _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t k = 0;
    for (; k + 10 <= width; k += 8) {
        const __m256i px = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + size_t(k) * 4)), pack);
        uint8_t *d = row + size_t(k) * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(px));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 12), _mm256_extracti128_si256(px, 1));
    }
    return k;
}

// 16 pixels per step from the top down; both blocks of 8 are loaded before either is stored.
Z_COLOR_AVX2 int32_t bgr24_to_bgra32(uint8_t *row, int32_t end, bool swap, uint8_t alpha) {
    const __m256i spread = spread_mask(swap);
    const __m256i a = _mm256_set1_epi32(static_cast<int32_t>(uint32_t{alpha} << 24));
    int32_t k = end;
    for (; k >= 16; k -= 16) {
        const uint8_t *s = row + size_t(k - 16) * 3;
        const __m256i p0 = _mm256_or_si256(_mm256_shuffle_epi8(load_two(s, s + 12), spread), a);
        const __m256i p1 =
            _mm256_or_si256(_mm256_shuffle_epi8(load_two(s + 24, s + 36), spread), a);
        uint8_t *d = row + size_t(k - 16) * 4;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + 32), p1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), p0);
    }
    return k;
}

// Five pixels (15 bytes) per step; the 16th byte is stored as it was loaded. Each step's load is
// issued before the previous step's store, whose last byte it shares, so no load waits on a
// partly overlapping store.
Z_COLOR_AVX2 int32_t swap_rb_24(uint8_t *row, int32_t width) {
    const __m128i mask = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    if (width < 6) return 0;
    __m128i *p = reinterpret_cast<__m128i *>(row);
    __m128i v = _mm_loadu_si128(p);
    int32_t k = 0;
    for (; k + 11 <= width; k += 5) {
        __m128i *next = reinterpret_cast<__m128i *>(row + size_t(k + 5) * 3);
        const __m128i n = _mm_loadu_si128(next);
        _mm_storeu_si128(p, _mm_shuffle_epi8(v, mask));
        p = next;
        v = n;
    }
    _mm_storeu_si128(p, _mm_shuffle_epi8(v, mask));
    return k + 5;
}

// 32 pixels per step from the top down: each byte c becomes the word c * 257 (c, c).
Z_COLOR_AVX2 int32_t bgr24_to_bgr48(uint8_t *row, int32_t end) {
    int32_t k = end;
    for (; k >= 32; k -= 32) {
        const uint8_t *s = row + size_t(k - 32) * 3;
        __m256i v[3];
        for (int j = 0; j < 3; ++j) {
            v[j] = _mm256_permute4x64_epi64(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32 * j)), 0xD8);
        }
        uint8_t *d = row + size_t(k - 32) * 6;
        for (int j = 2; j >= 0; --j) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + 64 * j + 32),
                                _mm256_unpackhi_epi8(v[j], v[j]));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + 64 * j),
                                _mm256_unpacklo_epi8(v[j], v[j]));
        }
    }
    return k;
}

// 16 pixels per step: the high byte of every word.
Z_COLOR_AVX2 int32_t bgr48_to_bgr24(uint8_t *row, int32_t width) {
    int32_t k = 0;
    for (; k + 16 <= width; k += 16) {
        const uint8_t *s = row + size_t(k) * 6;
        __m256i v[3];
        for (int j = 0; j < 3; ++j) {
            v[j] = _mm256_srli_epi16(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32 * j)), 8);
        }
        uint8_t *d = row + size_t(k) * 3;
        const __m256i lo = _mm256_permute4x64_epi64(_mm256_packus_epi16(v[0], v[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), lo);
        const __m128i hi =
            _mm_packus_epi16(_mm256_castsi256_si128(v[2]), _mm256_extracti128_si256(v[2], 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 32), hi);
    }
    return k;
}

// Eight table words of eight 8-bit indexes, assembled in a vector. Element loads beat the
// gather instruction on the processors measured.
Z_COLOR_AVX2 inline __m256i lookup8(const uint8_t *indexes, const uint32_t *table) {
    uint64_t k;
    __builtin_memcpy(&k, indexes, 8);
    return _mm256_setr_epi32(int(table[k & 0xFF]), int(table[(k >> 8) & 0xFF]),
                             int(table[(k >> 16) & 0xFF]), int(table[(k >> 24) & 0xFF]),
                             int(table[(k >> 32) & 0xFF]), int(table[(k >> 40) & 0xFF]),
                             int(table[(k >> 48) & 0xFF]), int(table[k >> 56]));
}

// 8 pixels per step from the top down.
Z_COLOR_AVX2 int32_t index8_to_bgra32(uint8_t *row, int32_t end, const uint32_t *table) {
    int32_t k = end;
    for (; k >= 8; k -= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + size_t(k - 8) * 4),
                            lookup8(row + k - 8, table));
    }
    return k;
}

// The same with (c0, c1, c2, 0) table words packed to 24 bytes, stored exactly (16 + 8 bytes).
Z_COLOR_AVX2 int32_t index8_to_bgr24(uint8_t *row, int32_t end, const uint32_t *table) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int32_t k = end;
    for (; k >= 8; k -= 8) {
        const __m256i px = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(lookup8(row + k - 8, table), pack), order);
        uint8_t *d = row + size_t(k - 8) * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(px));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 16), _mm256_extracti128_si256(px, 1));
    }
    return k;
}

// (c << 3) | (c >> 2) on 32-bit lanes. (Lambdas would not inherit the target attribute.)
Z_COLOR_AVX2 inline __m256i widen5(__m256i c) {
    return _mm256_or_si256(_mm256_slli_epi32(c, 3), _mm256_srli_epi32(c, 2));
}

// Top five bits of the bytes c0, c1, c2 of each word, placed at c0_shift, 5 and c2_shift.
Z_COLOR_AVX2 inline __m256i narrow_to_555(__m256i px, __m128i c0_shift, __m128i c2_shift) {
    const __m256i top = _mm256_set1_epi32(0xF8);
    const __m256i c0 = _mm256_srli_epi32(_mm256_and_si256(px, top), 3);
    const __m256i c1 = _mm256_srli_epi32(_mm256_and_si256(_mm256_srli_epi32(px, 8), top), 3);
    const __m256i c2 = _mm256_srli_epi32(_mm256_and_si256(_mm256_srli_epi32(px, 16), top), 3);
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_sll_epi32(c0, c0_shift), _mm256_slli_epi32(c1, 5)),
        _mm256_sll_epi32(c2, c2_shift));
}

// 8 pixels per step from the top down: 1-5-5-5 words widened to 8-bit channels, packed to 24
// bytes and stored exactly (16 + 8 bytes).
Z_COLOR_AVX2 int32_t x555_to_bgr24(uint8_t *row, int32_t end, bool src_red_first,
                                   bool dst_red_first) {
    const __m128i red_shift = _mm_cvtsi32_si128(src_red_first ? 0 : 10);
    const __m128i blue_shift = _mm_cvtsi32_si128(src_red_first ? 10 : 0);
    const __m256i five = _mm256_set1_epi32(31);
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int32_t k = end;
    for (; k >= 8; k -= 8) {
        const __m256i w = _mm256_cvtepu16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + size_t(k - 8) * 2)));
        const __m256i r = widen5(_mm256_and_si256(_mm256_srl_epi32(w, red_shift), five));
        const __m256i g = widen5(_mm256_and_si256(_mm256_srli_epi32(w, 5), five));
        const __m256i b = widen5(_mm256_and_si256(_mm256_srl_epi32(w, blue_shift), five));
        const __m256i c0 = dst_red_first ? r : b, c2 = dst_red_first ? b : r;
        const __m256i words = _mm256_or_si256(
            c0, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(c2, 16)));
        const __m256i px = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack), order);
        uint8_t *d = row + size_t(k - 8) * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(px));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 16), _mm256_extracti128_si256(px, 1));
    }
    return k;
}

// 16 pixels per step: channels spread to words as for gray, narrowed to five bits and packed.
Z_COLOR_AVX2 int32_t bgr24_to_x555(uint8_t *row, int32_t width, bool src_red_first,
                                   bool dst_red_first) {
    const __m256i spread = spread_mask(false);
    // Bit offsets of the top five bits of c0 and c2 in the packed word.
    const bool c0_is_red = src_red_first;
    const int c0_at = (c0_is_red == dst_red_first) ? 0 : 10, c2_at = 10 - c0_at;
    const __m128i c0_shift = _mm_cvtsi32_si128(c0_at), c2_shift = _mm_cvtsi32_si128(c2_at);
    int32_t k = 0;
    // The second load of a step reads 16 bytes from pixel k + 12: 3k + 52 bytes must exist.
    for (; k + 18 <= width; k += 16) {
        const uint8_t *s = row + size_t(k) * 3;
        const __m256i a =
            narrow_to_555(_mm256_shuffle_epi8(load_two(s, s + 12), spread), c0_shift, c2_shift);
        const __m256i b = narrow_to_555(_mm256_shuffle_epi8(load_two(s + 24, s + 36), spread),
                                        c0_shift, c2_shift);
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + size_t(k) * 2), words);
    }
    return k;
}

#else

int32_t index8_to_bgra32(uint8_t *, int32_t end, const uint32_t *) {
    return end;
}
int32_t x555_to_bgr24(uint8_t *, int32_t end, bool, bool) {
    return end;
}
int32_t bgr24_to_x555(uint8_t *, int32_t, bool, bool) {
    return 0;
}
int32_t index8_to_bgr24(uint8_t *, int32_t end, const uint32_t *) {
    return end;
}
bool have_avx2() {
    return false;
}
int32_t bgr24_to_gray8(const uint8_t *, uint8_t *, int32_t, bool) {
    return 0;
}
int32_t bgra32_to_bgr24(uint8_t *, int32_t, bool) {
    return 0;
}
int32_t bgr24_to_bgra32(uint8_t *, int32_t end, bool, uint8_t) {
    return end;
}
int32_t swap_rb_24(uint8_t *, int32_t) {
    return 0;
}
int32_t bgr24_to_bgr48(uint8_t *, int32_t end) {
    return end;
}
int32_t bgr48_to_bgr24(uint8_t *, int32_t) {
    return 0;
}

#endif

}  // namespace z::color::simd
