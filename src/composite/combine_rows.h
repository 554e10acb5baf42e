// Row kernels of Z_CombineBitmap on plain buffers: the sixteen truth tables on bytes, the
// arithmetic operations on value arrays, and the moves between packed pixels and values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "composite/combine_plan.h"

namespace z::composite {

// d[i] = table(s[i], d[i]) for n bytes. `s` may be null when the table does not depend on the
// source; `d` is not read when the table does not depend on the destination.
void combine_bytes(uint8_t table, const uint8_t *s, uint8_t *d, size_t n);

// The arithmetic of `plan` on n values with maximum `max`: inversions of both operands, the
// operation, the inversion of the result. `s` is modified in place when it is inverted.
void combine_values8(const CombinePlan &plan, uint8_t *s, uint8_t *d, size_t n);
void combine_values16(const CombinePlan &plan, uint16_t *s, uint16_t *d, size_t n, uint32_t max);

// Copies `bits` bits from `src` starting at bit `src_bit` (counted from the most significant bit
// of src[0]) to `dst` starting at bit `dst_bit`; bits of `dst` outside the range are left as they
// are.
void copy_bits(const uint8_t *src, uint64_t src_bit, uint8_t *dst, uint64_t dst_bit, uint64_t bits);

// Pixels of a packed row as 16-bit values and back, from buffer pixel `first` on, n pixels:
//   sub-byte depths: one value per pixel (big-endian bit stream);
//   12 bits: one value per pixel, the two-pixels-in-three-bytes layout;
//   16 bits: one value per pixel (the little-endian word);
//   16-bit colour: three 5-bit fields per pixel in storage order (3n values).
// Gray samples take (sample >> shift) & mask and are put back as (v & mask) << shift, replacing
// the whole sample.
void unpack_values(const uint8_t *row, int32_t bpp, bool colour16, size_t first, size_t n,
                   uint32_t shift, uint32_t mask, uint16_t *out);
void pack_values(const uint16_t *values, int32_t bpp, bool colour16, size_t first, size_t n,
                 uint32_t shift, uint32_t mask, uint8_t *row);

}  // namespace z::composite
