// Vector form of the nearest-colour scan (AVX2, taken when platform/cpu.h chose that path).
//
// The sequential scan's answer, restated so that it needs no early exit: with D the smallest
// distance, the answer is the first entry at distance D when D is 0; otherwise the last entry at
// distance D whose component class matches the wanted colour's or, when none does, the first entry
// at distance D. One vector pass finds D, a second walks the entries at distance D.
#include "color/nearest.h"

#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define Z_COLOR_AVX2 __attribute__((target("avx2")))
#endif

namespace z::color::simd {

#ifdef Z_COLOR_AVX2

namespace {

// Squared distances of 8 entries (4 per lane): each entry's (blue, green) and (red, 0) as signed
// 16-bit pairs minus the wanted colour's, squared and summed by pmaddwd.
Z_COLOR_AVX2 inline __m256i distances8(const PaletteEntry *e, __m256i want_bg, __m256i want_r) {
    const __m256i bg = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0,
                                        -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
    const __m256i r =
        _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1,
                         -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(e));
    const __m256i dbg = _mm256_sub_epi16(_mm256_shuffle_epi8(v, bg), want_bg);
    const __m256i dr = _mm256_sub_epi16(_mm256_shuffle_epi8(v, r), want_r);
    return _mm256_add_epi32(_mm256_madd_epi16(dbg, dbg), _mm256_madd_epi16(dr, dr));
}

inline uint32_t distance(const PaletteEntry &e, uint32_t r, uint32_t g, uint32_t b) {
    const int32_t dr = int32_t(e.Red) - int32_t(r), dg = int32_t(e.Green) - int32_t(g),
                  db = int32_t(e.Blue) - int32_t(b);
    return uint32_t(dr * dr + dg * dg + db * db);
}

}  // namespace

bool have_avx2_nearest() {
    return platform::use_avx2();
}

Z_COLOR_AVX2 uint32_t nearest_index(const PaletteEntry *entries, uint32_t count, uint32_t red,
                                    uint32_t green, uint32_t blue,
                                    bool (*class_matches)(const PaletteEntry &, uint32_t),
                                    uint32_t wanted_class) {
    const __m256i want_bg = _mm256_set1_epi32(int32_t(blue | (green << 16)));
    const __m256i want_r = _mm256_set1_epi32(int32_t(red));
    const uint32_t blocks = count / 8;
    // Distances of the first 256 entries are kept for the second pass; longer palettes (lookup
    // tables) compute theirs again.
    alignas(32) uint32_t kept[256];
    const uint32_t kept_blocks = blocks < 32 ? blocks : 32;

    __m256i lowest = _mm256_set1_epi32(-1);
    for (uint32_t k = 0; k < blocks; ++k) {
        const __m256i d8 = distances8(entries + k * 8, want_bg, want_r);
        if (k < kept_blocks) _mm256_store_si256(reinterpret_cast<__m256i *>(kept + k * 8), d8);
        lowest = _mm256_min_epu32(lowest, d8);
    }
    __m128i m = _mm_min_epu32(_mm256_castsi256_si128(lowest), _mm256_extracti128_si256(lowest, 1));
    m = _mm_min_epu32(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_min_epu32(m, _mm_shuffle_epi32(m, 0xB1));
    uint32_t d = uint32_t(_mm_cvtsi128_si32(m));
    for (uint32_t i = blocks * 8; i < count; ++i) {
        const uint32_t x = distance(entries[i], red, green, blue);
        if (x < d) d = x;
    }

    uint32_t best = 0xFFFFFFFFu;
    auto visit = [&](uint32_t i) {
        if (best == 0xFFFFFFFFu || class_matches(entries[i], wanted_class)) best = i;
        return d == 0;  // an exact match ends the walk at the first one
    };
    const __m256i target = _mm256_set1_epi32(int32_t(d));
    for (uint32_t k = 0; k < blocks; ++k) {
        const __m256i d8 = k < kept_blocks
                               ? _mm256_load_si256(reinterpret_cast<const __m256i *>(kept + k * 8))
                               : distances8(entries + k * 8, want_bg, want_r);
        uint32_t hits =
            uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d8, target))));
        while (hits) {
            const uint32_t j = uint32_t(__builtin_ctz(hits));
            hits &= hits - 1;
            if (visit(k * 8 + j)) return best;
        }
    }
    for (uint32_t i = blocks * 8; i < count; ++i) {
        if (distance(entries[i], red, green, blue) == d && visit(i)) return best;
    }
    return best;
}

#else

bool have_avx2_nearest() {
    return false;
}
uint32_t nearest_index(const PaletteEntry *, uint32_t, uint32_t, uint32_t, uint32_t,
                       bool (*)(const PaletteEntry &, uint32_t), uint32_t) {
    return 0xFFFFFFFFu;
}

#endif

}  // namespace z::color::simd
