// Gray row converters: 12- or 16-bit gray samples, through their window and optionally a lookup
// table, to 8-, 12- or 16-bit gray rows; and 8-bit levels to 12-bit pairs.
//
// A windowed value is v = (sample >> shift) & mask. Without a table v is stretched to the
// destination's full scale: v * max / mask, truncated (unchanged when mask is the destination's
// own maximum; 0 for an empty window). With a table the level is the 8-bit gray level g of
// lut[v], written as g (8 bits), g * 4095 / 255 (12 bits) or g * 257 (16 bits); values past the
// end of the table read as black. 12-bit pairs follow the packed layout (pixel 2k in the low 12
// bits of the word at byte 3k, pixel 2k+1 in the high 12 bits of the word at byte 3k+1); writing
// one keeps the nibble it shares with its neighbour.
#pragma once

#include <cstdint>

#include "orvakit/types.h"

namespace z::color {

// A windowed value v of mask = 2^count - 1 stretched to 12 bits: v * 4095 / mask, truncated.
constexpr uint32_t scale_to_12(uint32_t v, uint32_t mask) {
    if (mask == 0) return 0;
    if (mask >= 4095) return v;
    return v * 4095u / mask;
}

// An 8-bit level in 12 bits: g * 16 + g / 17, which equals g * 4095 / 255 truncated.
constexpr uint32_t level8_to_12(uint32_t g) {
    return g * 16u + g / 17u;
}

static_assert(level8_to_12(255) == 4095 && level8_to_12(128) == 128u * 4095u / 255u);

// Every converter: (count pixels, lut or null, lut entries, source row, destination row, mask,
// shift). Source and destination must not overlap.
using GrayRowFn = void (*)(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                           const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift);

void gray_row_12_to_8(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                      const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift);
void gray_row_12_to_12(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                       const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift);
void gray_row_12_to_16(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                       const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift);
void gray_row_16_to_8(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                      const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift);
void gray_row_16_to_12(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                       const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift);
void gray_row_16_to_16(int32_t count, const PaletteEntry *lut, uint32_t lut_length,
                       const uint8_t *src, uint8_t *dst, uint32_t mask, int32_t shift);

// The converter of a (source bits, destination bits) pair: source 12 or 16, destination 8, 12 or
// 16; null for any other pair.
GrayRowFn gray_row_converter(int32_t src_bits, int32_t dst_bits);

// 8-bit levels to 12-bit pairs by level8_to_12.
void gray_row_8_to_12(int32_t count, const uint8_t *src, uint8_t *dst);

}  // namespace z::color
