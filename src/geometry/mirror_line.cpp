// Mirroring packed lines: per-depth kernels chosen once per line.
//
// Contents:
//   tables        field-reversal tables for 1, 2 and 4 bits per pixel
//   kernels       whole-byte pixels, 1/2/4-bit bytes plus realignment, odd sub-byte fields,
//                 12-bit pairs
//   entry points  mirror_line, exchange_mirrored
#include "geometry/mirror_line.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "color/packed.h"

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

// Pixels of B whole bytes, exchanged pairwise from both ends.
template <size_t B>
void mirror_bytes(uint8_t *line, size_t width) {
    uint8_t *lo = line;
    uint8_t *hi = line + (width - 1) * B;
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

template <size_t B>
void exchange_bytes(uint8_t *a, uint8_t *b, size_t width) {
    uint8_t *hi = b + (width - 1) * B;
    for (size_t i = 0; i < width; ++i, a += B, hi -= B) {
        uint8_t x[B], y[B];
        std::memcpy(x, a, B);
        std::memcpy(y, hi, B);
        std::memcpy(a, y, B);
        std::memcpy(hi, x, B);
    }
}

// 1, 2 and 4 bits: the bytes holding pixels are reversed with their fields, then the line moves
// towards byte 0 by the pad bits that the old last byte held, so pixel 0 is again at bit 7.
void mirror_packed(uint8_t *line, uint64_t width, int bpp, const std::array<uint8_t, 256> &rev) {
    const uint64_t bits = width * static_cast<uint64_t>(bpp);
    const size_t n = static_cast<size_t>((bits + 7) / 8);
    size_t i = 0, j = n - 1;
    for (; i < j; ++i, --j) {
        const uint8_t a = rev[line[i]];
        line[i] = rev[line[j]];
        line[j] = a;
    }
    if (i == j) line[i] = rev[line[i]];

    const unsigned used = static_cast<unsigned>(bits % 8);
    if (used == 0) return;
    const unsigned shift = 8 - used;
    for (size_t k = 0; k + 1 < n; ++k) {
        line[k] = static_cast<uint8_t>((line[k] << shift) | (line[k + 1] >> (8 - shift)));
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
            return mirror_bytes<3>(line, w);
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
            return exchange_bytes<3>(a, b, w);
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
