// Line kernels of the scan-line resizer.
//
//   walks     walk_forward, walk_backward: the quotient-and-remainder accumulator
//   pixels    whole-byte pixels (1, 2, 3, 4, 6, 8 bytes), MSB-first bit fields (1..7 bits),
//             12-bit pairs
//   kernels   resized_scan_line, reverse_resized_scan_line
//
// A destination pixel never depends on more than one source pixel, so the kernels only walk
// positions: per pixel one copy, one addition and one compare. Walking forward is safe in place
// when shrinking (source positions never fall behind destination positions) as long as each
// write touches only its own pixel; walking backwards is safe in place when growing.
#include <cstring>

#include "color/packed.h"
#include "geometry/scanline_resize.h"

namespace z::geometry {
namespace {

// ---- Walks ------------------------------------------------------------------------------------

struct Walk {
    int64_t quotient, step, denominator, remainder0;
    int32_t count;
};

// Calls copy(k, p) for k = 0 .. count - 1, p = k * q + (a0 + k * r) / d.
template <class Copy>
void walk_forward(const Walk &w, Copy &&copy) {
    int64_t pos = w.remainder0 / w.denominator;
    int64_t acc = w.remainder0 % w.denominator;
    for (int32_t k = 0; k < w.count; ++k) {
        copy(k, pos);
        pos += w.quotient;
        acc += w.step;
        if (acc >= w.denominator) {
            acc -= w.denominator;
            ++pos;
        }
    }
}

// The same pairs from the last pixel to the first.
template <class Copy>
void walk_backward(const Walk &w, Copy &&copy) {
    const int64_t total = w.remainder0 + int64_t{w.count} * w.step;
    int64_t pos = int64_t{w.count} * w.quotient + total / w.denominator;
    int64_t acc = total % w.denominator;
    for (int32_t k = w.count - 1; k >= 0; --k) {
        pos -= w.quotient;
        acc -= w.step;
        if (acc < 0) {
            acc += w.denominator;
            --pos;
        }
        copy(k, pos);
    }
}

// ---- Pixels -----------------------------------------------------------------------------------

bool sub_byte(int32_t bpp) {
    return bpp < 8 || bpp == 12;
}

// The walk of a line, or false when there is nothing to do. A step of a whole denominator or
// more is folded into the quotient.
bool make_walk(const ScanLine &l, Walk *out) {
    const bool depth_ok = (l.bpp >= 1 && l.bpp <= 8) || l.bpp == 12 || l.bpp == 16 || l.bpp == 24 ||
                          l.bpp == 32 || l.bpp == 48 || l.bpp == 64;
    if (l.source == nullptr || l.dest == nullptr || !depth_ok) return false;
    if (l.count <= 0 || l.denominator <= 0) return false;
    if (l.start < 0 || l.quotient < 0 || l.remainder0 < 0 || l.step < 0) return false;
    const int64_t q = l.grow && sub_byte(l.bpp) ? 0 : l.quotient;
    *out = Walk{q + l.step / l.denominator, l.step % l.denominator, l.denominator, l.remainder0,
                l.count};
    return true;
}

template <size_t Bytes>
void copy_pixels(const ScanLine &l, const Walk &w, bool backward, bool in_place) {
    const uint8_t *src = l.source;
    uint8_t *dst = l.dest;
    if (in_place) {
        // memmove: in place a pixel may be copied onto itself.
        auto move = [&](int32_t k, int64_t p) {
            std::memmove(dst + size_t(k) * Bytes, src + size_t(p) * Bytes, Bytes);
        };
        return backward ? walk_backward(w, move) : walk_forward(w, move);
    }
    auto copy = [&](int32_t k, int64_t p) {
        uint8_t px[Bytes];
        std::memcpy(px, src + size_t(p) * Bytes, Bytes);
        std::memcpy(dst + size_t(k) * Bytes, px, Bytes);
    };
    walk_forward(w, copy);
}

void copy_byte_pixels(const ScanLine &l, const Walk &w, bool backward, bool in_place) {
    switch (l.bpp) {
        case 8:
            return copy_pixels<1>(l, w, backward, in_place);
        case 16:
            return copy_pixels<2>(l, w, backward, in_place);
        case 24:
            return copy_pixels<3>(l, w, backward, in_place);
        case 32:
            return copy_pixels<4>(l, w, backward, in_place);
        case 48:
            return copy_pixels<6>(l, w, backward, in_place);
        default:
            return copy_pixels<8>(l, w, backward, in_place);
    }
}

// A bpp-bit field at an arbitrary bit position, MSB first; the second byte is read only when
// the field reaches into it.
uint32_t read_field(const uint8_t *row, uint64_t bit, uint32_t bpp) {
    const uint8_t *p = row + (bit >> 3);
    const auto off = static_cast<uint32_t>(bit & 7);
    uint32_t word = uint32_t{p[0]} << 8;
    if (off + bpp > 8) word |= p[1];
    return (word >> (16 - off - bpp)) & ((1u << bpp) - 1u);
}

void or_bits(uint8_t *row, uint32_t i, uint32_t bpp, uint32_t value) {
    const uint64_t bit = uint64_t{i} * bpp;
    uint8_t *p = row + (bit >> 3);
    const auto off = static_cast<uint32_t>(bit & 7);
    const uint32_t bits = value << (16 - off - bpp);
    p[0] = static_cast<uint8_t>(p[0] | (bits >> 8));
    if (off + bpp > 8) p[1] = static_cast<uint8_t>(p[1] | bits);
}

void or_gray12(uint8_t *row, uint32_t i, uint32_t v) {
    uint8_t *p = row + size_t{i >> 1} * 3;
    if ((i & 1) == 0) {
        p[0] = static_cast<uint8_t>(p[0] | v);
        p[1] = static_cast<uint8_t>(p[1] | ((v >> 8) & 0x0F));
    } else {
        p[1] = static_cast<uint8_t>(p[1] | ((v & 0x0F) << 4));
        p[2] = static_cast<uint8_t>(p[2] | (v >> 4));
    }
}

// Packed pixels: `in_place` writes each field (clearing its bits), otherwise fields are ORed
// into a line cleared beforehand.
void copy_packed_pixels(const ScanLine &l, const Walk &w, bool backward, bool in_place) {
    const uint8_t *src = l.source;
    uint8_t *dst = l.dest;
    const auto bpp = static_cast<uint32_t>(l.bpp);
    if (bpp == 12) {
        const uint32_t first = static_cast<uint32_t>(l.start) & 1;
        auto copy = [&](int32_t k, int64_t p) {
            const uint32_t v = color::read_gray12(src, first + static_cast<uint32_t>(p));
            if (in_place) {
                color::write_gray12(dst, static_cast<uint32_t>(k), v);
            } else {
                or_gray12(dst, static_cast<uint32_t>(k), v);
            }
        };
        return backward ? walk_backward(w, copy) : walk_forward(w, copy);
    }
    const uint64_t first = (uint64_t{static_cast<uint32_t>(l.start)} * bpp) & 7;
    auto copy = [&](int32_t k, int64_t p) {
        const uint32_t v = read_field(src, first + static_cast<uint64_t>(p) * bpp, bpp);
        if (in_place) {
            color::write_bits(dst, static_cast<uint32_t>(k), bpp, v);
        } else {
            or_bits(dst, static_cast<uint32_t>(k), bpp, v);
        }
    };
    return backward ? walk_backward(w, copy) : walk_forward(w, copy);
}

// Clears what follows pixel count - 1 within the destination bytes, so that writing in place
// leaves the line as clearing it first would.
void clear_after(const ScanLine &l) {
    const uint64_t n = static_cast<uint64_t>(l.count);
    uint64_t whole;  // first byte that holds no written pixel
    if (l.bpp == 12) {
        whole = (n + 1) / 2 * 3;
        if (n & 1) {
            const uint64_t pair = n / 2 * 3;
            if (pair + 1 < l.dest_bytes) l.dest[pair + 1] &= 0x0F;
            if (pair + 2 < l.dest_bytes) l.dest[pair + 2] = 0;
        }
    } else {
        const uint64_t bit = n * static_cast<uint64_t>(l.bpp);
        whole = (bit + 7) / 8;
        if ((bit & 7) != 0 && bit / 8 < l.dest_bytes) {
            l.dest[bit / 8] &= static_cast<uint8_t>(0xFF00u >> (bit & 7));
        }
    }
    if (whole < l.dest_bytes) std::memset(l.dest + whole, 0, l.dest_bytes - whole);
}

}  // namespace

void resized_scan_line(const ScanLine &line) {
    Walk w;
    if (!make_walk(line, &w)) return;
    if (!sub_byte(line.bpp)) return copy_byte_pixels(line, w, false, false);
    std::memset(line.dest, 0, line.dest_bytes);
    copy_packed_pixels(line, w, false, false);
}

void reverse_resized_scan_line(const ScanLine &line) {
    Walk w;
    if (!make_walk(line, &w)) return;
    if (!sub_byte(line.bpp)) return copy_byte_pixels(line, w, line.grow, true);
    copy_packed_pixels(line, w, line.grow, true);
    clear_after(line);
}

}  // namespace z::geometry
