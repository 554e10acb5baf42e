// Gray row converters, one template over (source bits, destination bits) instantiated for the six
// pairs; the table/no-table choice is made once per row, outside the pixel loop.
#include "color/grayscale_rows.h"

#include "color/channel_math.h"
#include "color/packed.h"

namespace z::color {
namespace {

// Shifts of 32 or more (a window high bit far above the sample) give 0 instead of undefined
// behaviour.
inline uint32_t shift_right(uint32_t v, int32_t shift) {
    // Only the upper bound needs a test here: gray_params returns a shift no lower than the
    // window's low bit, which it clamps to 0.
    return shift < 32 ? v >> shift : 0;
}

// The index counts pixels, not bytes, because two 12-bit samples share three bytes and the packed
// reader has to work out the position itself.
template <int Src>
inline uint32_t read_sample(const uint8_t *src, uint32_t i) {
    if constexpr (Src == 12) {
        return read_gray12(src, i);
    } else {
        return read_le16(src + size_t{i} * 2);
    }
}

// The value must already fit the destination depth. The 8-bit branch would silently drop higher
// bits.
template <int Dst>
inline void write_level(uint8_t *dst, uint32_t i, uint32_t v) {
    if constexpr (Dst == 8) {
        dst[i] = static_cast<uint8_t>(v);
    } else if constexpr (Dst == 12) {
        write_gray12(dst, i, v);
    } else {
        write_le16(dst + size_t{i} * 2, v);
    }
}

// Spreads a windowed value over the destination range. A 10-bit window has mask 1023, so v = 512
// written to 12 bits becomes 512 * 4095 / 1023 = 2049.
template <int Dst>
inline uint32_t stretch(uint32_t v, uint32_t mask) {
    if constexpr (Dst == 8) {
        return scale_to_8(v, mask);
    } else if constexpr (Dst == 12) {
        // Masks above 4095 pass v through unchanged, so the caller must limit the window to 12
        // bits; plan_gray does this when no table is in use.
        return scale_to_12(v, mask);
    } else {
        return scale_to_16(v, mask);
    }
}

// Table levels already span 0..255, so the window mask plays no part: 128 becomes 2055 in 12 bits
// and 32896 in 16.
template <int Dst>
inline uint32_t from_level8(uint32_t g) {
    if constexpr (Dst == 8) {
        return g;
    } else if constexpr (Dst == 12) {
        return level8_to_12(g);
    } else {
        return widen_8_to_16(g);
    }
}

template <int Src, int Dst>
void gray_row(int32_t count, const PaletteEntry *lut, uint32_t lut_length, const uint8_t *src,
              uint8_t *dst, uint32_t mask, int32_t shift) {
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned loop bound.
    const auto n = static_cast<uint32_t>(count > 0 ? count : 0);
    if (lut == nullptr) {
        for (uint32_t i = 0; i < n; ++i) {
            // Shifting comes first because the mask is aligned to bit 0. For window bits 4..11,
            // sample 0xABCD gives 0xABC, then 0xBC.
            const uint32_t v = shift_right(read_sample<Src>(src, i), shift) & mask;
            write_level<Dst>(dst, i, stretch<Dst>(v, mask));
        }
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t v = shift_right(read_sample<Src>(src, i), shift) & mask;
        uint32_t g = 0;
        // The bound check keeps the read inside the table, since a window can reach further than
        // the table's length. Skipped indexes keep g = 0.
        if (v < lut_length) g = gray8(lut[v].Red, lut[v].Green, lut[v].Blue);
        write_level<Dst>(dst, i, from_level8<Dst>(g));
    }
}

}  // namespace

void gray_row_12_to_8(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                      const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift) {
    gray_row<12, 8>(count, lut, lut_length, src, dst, mask, shift);
}
void gray_row_12_to_12(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                       const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift) {
    gray_row<12, 12>(count, lut, lut_length, src, dst, mask, shift);
}
void gray_row_12_to_16(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                       const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift) {
    gray_row<12, 16>(count, lut, lut_length, src, dst, mask, shift);
}
void gray_row_16_to_8(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                      const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift) {
    gray_row<16, 8>(count, lut, lut_length, src, dst, mask, shift);
}
void gray_row_16_to_12(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                       const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift) {
    gray_row<16, 12>(count, lut, lut_length, src, dst, mask, shift);
}
void gray_row_16_to_16(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                       const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift) {
    gray_row<16, 16>(count, lut, lut_length, src, dst, mask, shift);
}

// convert_row calls the result without a null test, relying on validate and source_kind to admit
// only supported pairs.
GrayRowFn gray_row_converter(int32_t src_bits, int32_t dst_bits) {
    if (src_bits == 12) {
        if (dst_bits == 8) return gray_row_12_to_8;
        if (dst_bits == 12) return gray_row_12_to_12;
        if (dst_bits == 16) return gray_row_12_to_16;
    } else if (src_bits == 16) {
        if (dst_bits == 8) return gray_row_16_to_8;
        if (dst_bits == 12) return gray_row_16_to_12;
        if (dst_bits == 16) return gray_row_16_to_16;
    }
    return nullptr;
}

// The signed loop writes nothing for a zero or negative count. Level 200 becomes 3200 + 11 = 3211.
void gray_row_8_to_12(int32_t count, const uint8_t *src, uint8_t *dst) {
    for (int32_t i = 0; i < count; ++i) {
        write_gray12(dst, static_cast<uint32_t>(i), level8_to_12(src[i]));
    }
}

}  // namespace z::color
