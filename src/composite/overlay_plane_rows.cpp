// Bit-plane row kernels: each depth locates the plane bit of pixel i as one byte and one mask, so
// the loops set, clear or test single bits and never rewrite a whole pixel.
#include "composite/overlay_plane_rows.h"

#include <cstddef>

namespace z::composite {
namespace {

struct BitRef {
    size_t byte;
    uint8_t mask;
};

template <int Bpp>
BitRef plane_bit(uint32_t bit, uint32_t i) {
    if constexpr (Bpp == 8) {
        return {i, static_cast<uint8_t>(1u << bit)};
    } else if constexpr (Bpp == 16) {
        return {size_t{i} * 2 + bit / 8, static_cast<uint8_t>(1u << (bit % 8))};
    } else {
        const size_t pair = size_t{i / 2} * 3;
        if ((i & 1) == 0) {
            return bit < 8 ? BitRef{pair, static_cast<uint8_t>(1u << bit)}
                           : BitRef{pair + 1, static_cast<uint8_t>(1u << (bit - 8))};
        }
        return bit < 4 ? BitRef{pair + 1, static_cast<uint8_t>(1u << (bit + 4))}
                       : BitRef{pair + 2, static_cast<uint8_t>(1u << (bit - 4))};
    }
}

template <int Bpp>
void merge(uint8_t *row, uint32_t bit, int32_t col, const uint8_t *ov, int32_t ov_col,
           int32_t count) {
    const uint8_t *src = ov + ov_col / 8;
    uint8_t mask = static_cast<uint8_t>(0x80u >> (ov_col % 8));
    for (int32_t k = 0; k < count; ++k) {
        const BitRef p = plane_bit<Bpp>(bit, static_cast<uint32_t>(col + k));
        if (*src & mask) {
            row[p.byte] |= p.mask;
        } else {
            row[p.byte] &= static_cast<uint8_t>(~p.mask);
        }
        mask >>= 1;
        if (mask == 0) {
            mask = 0x80;
            ++src;
        }
    }
}

template <int Bpp>
void extract(const uint8_t *row, uint32_t bit, int32_t col, uint8_t *ov, int32_t ov_col,
             int32_t count) {
    uint8_t *dst = ov + ov_col / 8;
    uint8_t mask = static_cast<uint8_t>(0x80u >> (ov_col % 8));
    for (int32_t k = 0; k < count; ++k) {
        const BitRef p = plane_bit<Bpp>(bit, static_cast<uint32_t>(col + k));
        if (row[p.byte] & p.mask) {
            *dst |= mask;
        } else {
            *dst &= static_cast<uint8_t>(~mask);
        }
        mask >>= 1;
        if (mask == 0) {
            mask = 0x80;
            ++dst;
        }
    }
}

template <int Bpp>
void clear(uint8_t *row, uint32_t bit, int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        const BitRef p = plane_bit<Bpp>(bit, static_cast<uint32_t>(i));
        row[p.byte] &= static_cast<uint8_t>(~p.mask);
    }
}

// Runs body.template operator()<Bpp>() for the row's depth: the kernel is chosen once per row.
template <class F>
void by_depth(int32_t bpp, F &&body) {
    switch (bpp) {
        case 8:
            body.template operator()<8>();
            break;
        case 12:
            body.template operator()<12>();
            break;
        case 16:
            body.template operator()<16>();
            break;
        default:
            break;
    }
}

}  // namespace

void merge_overlay_row(uint8_t *row, int32_t bpp, uint32_t bit, int32_t col, const uint8_t *overlay,
                       int32_t ov_col, int32_t count) {
    by_depth(bpp, [&]<int B>() { merge<B>(row, bit, col, overlay, ov_col, count); });
}

void extract_plane_row(const uint8_t *row, int32_t bpp, uint32_t bit, int32_t col, uint8_t *overlay,
                       int32_t ov_col, int32_t count) {
    by_depth(bpp, [&]<int B>() { extract<B>(row, bit, col, overlay, ov_col, count); });
}

void clear_plane_row(uint8_t *row, int32_t bpp, uint32_t bit, int32_t first, int32_t end) {
    by_depth(bpp, [&]<int B>() { clear<B>(row, bit, first, end); });
}

}  // namespace z::composite
