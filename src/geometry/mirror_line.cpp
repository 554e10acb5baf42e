// Mirroring packed lines: per-depth kernels chosen once per line.
//
// Contents:
//   tables        field-reversal tables for 1, 2 and 4 bits per pixel
//   kernels       whole-byte pixels (24 bits four at a time with SSSE3 where present), 1/2/4-bit
//                 words plus realignment, odd sub-byte fields, 12-bit pairs
//   entry points  mirror_line, exchange_mirrored
#include "geometry/mirror_line.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "color/packed.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define Z_GEOMETRY_SSSE3 __attribute__((target("ssse3")))
#endif

namespace z::geometry {
namespace {

// ---- Tables -----------------------------------------------------------------------------------

// For every byte: its `bits`-wide fields in reverse order (bit reversal for 1, 2-bit fields for 2,
// nibble swap for 4).
constexpr std::array<uint8_t, 256> make_field_reversal(int bits) {
    std::array<uint8_t, 256> t{};
    const int fields = 8 / bits;
    const int mask = (1 << bits) - 1;
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int f = 0; f < fields; ++f)
            r |= ((v >> (f * bits)) & mask) << ((fields - 1 - f) * bits);
        t[v] = static_cast<uint8_t>(r);
    }
    return t;
}

constexpr std::array<uint8_t, 256> kReverse1 = make_field_reversal(1);
constexpr std::array<uint8_t, 256> kReverse2 = make_field_reversal(2);
constexpr std::array<uint8_t, 256> kReverse4 = make_field_reversal(4);

// ---- Kernels ----------------------------------------------------------------------------------

// Pixels of B whole bytes, exchanged pairwise from both ends; `i` pixels at each end are done.
template <size_t B>
void mirror_bytes(uint8_t *line, size_t width, size_t i = 0) {
    uint8_t *lo = line + i * B;
    uint8_t *hi = line + (width - 1 - i) * B;
    while (lo < hi) {
        uint8_t a[B], b[B];
        std::memcpy(a, lo, B);
        std::memcpy(b, hi, B);
        std::memcpy(lo, b, B);
        std::memcpy(hi, a, B);
        lo += B;
        hi -= B;
    }
}

// Pixel i of `a` exchanged with pixel width - 1 - i of `b`, from pixel `i` on.
template <size_t B>
void exchange_bytes(uint8_t *a, uint8_t *b, size_t width, size_t i = 0) {
    uint8_t *lo = a + i * B;
    uint8_t *hi = b + (width - 1 - i) * B;
    for (; i < width; ++i, lo += B, hi -= B) {
        uint8_t x[B], y[B];
        std::memcpy(x, lo, B);
        std::memcpy(y, hi, B);
        std::memcpy(lo, y, B);
        std::memcpy(hi, x, B);
    }
}

#ifdef Z_GEOMETRY_SSSE3

// 24 bits, four pixels (12 bytes) per step from each end. A group at the left is loaded with the
// 4 bytes after it, a group at the right with the 4 bytes before it, so no load leaves the
// pixels; only the 12 pixel bytes are stored (8 + 4). Each step loads both groups before it
// stores either.
Z_GEOMETRY_SSSE3 inline __m128i reverse_low_group(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_setr_epi8(9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2, -1, -1, -1, -1));
}
Z_GEOMETRY_SSSE3 inline __m128i reverse_high_group(__m128i v) {
    return _mm_shuffle_epi8(
        v, _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, -1, -1, -1, -1));
}
Z_GEOMETRY_SSSE3 inline void store12(uint8_t *p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v);
    const int32_t top = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(p + 8, &top, 4);
}
Z_GEOMETRY_SSSE3 inline __m128i load16(const uint8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

Z_GEOMETRY_SSSE3 void mirror_bgr24_ssse3(uint8_t *line, size_t width) {
    size_t i = 0;
    for (; 2 * i + 8 <= width; i += 4) {
        uint8_t *left = line + 3 * i;
        uint8_t *right_end = line + 3 * (width - i);
        const __m128i l = load16(left);
        const __m128i r = load16(right_end - 16);
        store12(left, reverse_high_group(r));
        store12(right_end - 12, reverse_low_group(l));
    }
    mirror_bytes<3>(line, width, i);
}

Z_GEOMETRY_SSSE3 void exchange_bgr24_ssse3(uint8_t *a, uint8_t *b, size_t width) {
    size_t i = 0;
    for (; i + 6 <= width; i += 4) {
        uint8_t *left = a + 3 * i;
        uint8_t *right_end = b + 3 * (width - i);
        const __m128i l = load16(left);
        const __m128i r = load16(right_end - 16);
        store12(left, reverse_high_group(r));
        store12(right_end - 12, reverse_low_group(l));
    }
    exchange_bytes<3>(a, b, width, i);
}

bool have_ssse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

#endif

void mirror_bgr24(uint8_t *line, size_t width) {
#ifdef Z_GEOMETRY_SSSE3
    if (have_ssse3()) return mirror_bgr24_ssse3(line, width);
#endif
    mirror_bytes<3>(line, width);
}

void exchange_bgr24(uint8_t *a, uint8_t *b, size_t width) {
#ifdef Z_GEOMETRY_SSSE3
    if (have_ssse3()) return exchange_bgr24_ssse3(a, b, width);
#endif
    exchange_bytes<3>(a, b, width);
}

// Reverses the `bits`-wide fields inside every byte of a word (bits 1, 2 or 4).
inline uint64_t reverse_fields64(uint64_t x, int bits) {
    if (bits == 1) x = ((x >> 1) & 0x5555555555555555u) | ((x & 0x5555555555555555u) << 1);
    if (bits <= 2) x = ((x >> 2) & 0x3333333333333333u) | ((x & 0x3333333333333333u) << 2);
    return ((x >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((x & 0x0F0F0F0F0F0F0F0Fu) << 4);
}

inline uint64_t load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store64(uint8_t *p, uint64_t v) {
    std::memcpy(p, &v, 8);
}

// 1, 2 and 4 bits: the bytes holding pixels are reversed with their fields (eight bytes at a time
// from both ends), then the line moves towards byte 0 by the pad bits that the old last byte held,
// so pixel 0 is again at bit 7.
void mirror_packed(uint8_t *line, uint64_t width, int bpp, const std::array<uint8_t, 256> &rev) {
    const uint64_t bits = width * static_cast<uint64_t>(bpp);
    const size_t n = static_cast<size_t>((bits + 7) / 8);
    size_t i = 0, j = n;  // bytes [i, j) are still to be reversed
    for (; j - i >= 16; i += 8, j -= 8) {
        const uint64_t a = load64(line + i);
        const uint64_t b = load64(line + j - 8);
        store64(line + i, __builtin_bswap64(reverse_fields64(b, bpp)));
        store64(line + j - 8, __builtin_bswap64(reverse_fields64(a, bpp)));
    }
    for (; j - i >= 2; ++i, --j) {
        const uint8_t a = rev[line[i]];
        line[i] = rev[line[j - 1]];
        line[j - 1] = a;
    }
    if (j - i == 1) line[i] = rev[line[i]];

    const unsigned used = static_cast<unsigned>(bits % 8);
    if (used == 0) return;
    const unsigned shift = 8 - used;
    // Big-endian words, so the line is one bit string; each word takes its low bits from the byte
    // after it, which is read before it is rewritten.
    size_t k = 0;
    for (; k + 9 <= n; k += 8) {
        const uint64_t w = __builtin_bswap64(load64(line + k));
        store64(line + k, __builtin_bswap64((w << shift) | (line[k + 8] >> used)));
    }
    for (; k + 1 < n; ++k) {
        line[k] = static_cast<uint8_t>((line[k] << shift) | (line[k + 1] >> used));
    }
    line[n - 1] = static_cast<uint8_t>(line[n - 1] << shift);
}

// 3, 5, 6 and 7 bits: fields exchanged across byte boundaries; pad bits are not touched.
void mirror_fields(uint8_t *line, uint32_t width, uint32_t bpp) {
    for (uint32_t i = 0, j = width - 1; i < j; ++i, --j) {
        const uint32_t a = color::read_bits(line, i, bpp);
        const uint32_t b = color::read_bits(line, j, bpp);
        color::write_bits(line, i, bpp, b);
        color::write_bits(line, j, bpp, a);
    }
}

// 12 bits, two pixels in three bytes.
void mirror_gray12(uint8_t *line, uint32_t width) {
    for (uint32_t i = 0, j = width - 1; i < j; ++i, --j) {
        const uint32_t a = color::read_gray12(line, i);
        const uint32_t b = color::read_gray12(line, j);
        color::write_gray12(line, i, b);
        color::write_gray12(line, j, a);
    }
}

}  // namespace

// ---- Entry points -------------------------------------------------------------------------------

void mirror_line(uint8_t *line, int32_t width, int32_t bpp) {
    if (width < 1) return;
    const auto w = static_cast<uint32_t>(width);
    switch (bpp) {
        case 1:
            return mirror_packed(line, w, 1, kReverse1);
        case 2:
            return mirror_packed(line, w, 2, kReverse2);
        case 4:
            return mirror_packed(line, w, 4, kReverse4);
        case 3:
        case 5:
        case 6:
        case 7:
            return mirror_fields(line, w, static_cast<uint32_t>(bpp));
        case 12:
            return mirror_gray12(line, w);
        case 8:
            return mirror_bytes<1>(line, w);
        case 16:
            return mirror_bytes<2>(line, w);
        case 24:
            return mirror_bgr24(line, w);
        case 32:
            return mirror_bytes<4>(line, w);
        case 48:
            return mirror_bytes<6>(line, w);
        case 64:
            return mirror_bytes<8>(line, w);
        default:
            return;
    }
}

void exchange_mirrored(uint8_t *a, uint8_t *b, int32_t width, int32_t bpp) {
    if (width < 1) return;
    const auto w = static_cast<size_t>(width);
    switch (bpp) {
        case 8:
            return exchange_bytes<1>(a, b, w);
        case 16:
            return exchange_bytes<2>(a, b, w);
        case 24:
            return exchange_bgr24(a, b, w);
        case 32:
            return exchange_bytes<4>(a, b, w);
        case 48:
            return exchange_bytes<6>(a, b, w);
        case 64:
            return exchange_bytes<8>(a, b, w);
        default:
            return;
    }
}

}  // namespace z::geometry
