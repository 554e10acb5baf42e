// Row kernels of the conversion fast paths: raw rows, converted in place, no records or plans.
//
// Each kernel is exact: it produces the bytes the general path produces for its pair. Growing
// kernels run from the last pixel to the first, shrinking and same-size ones from the first.
// `swap` exchanges red and blue between the two layouts; `red_first` says the colour layout stores
// red in byte 0 (order 0).
#pragma once

#include <cstdint>

#include "orvakit/types.h"

namespace z::color {

void swap_rb_24(uint8_t *row, int32_t width);
void swap_rb_32(uint8_t *row, int32_t width);
void convert_bgr24_to_bgra32(uint8_t *row, int32_t width, bool swap, uint8_t alpha);
void convert_bgra32_to_bgr24(uint8_t *row, int32_t width, bool swap);
void convert_bgr24_to_gray8(uint8_t *row, int32_t width, bool red_first);
// The same from one row into another (`dst` may be `src`).
void convert_bgr24_to_gray8(const uint8_t *src, uint8_t *dst, int32_t width, bool red_first);
void convert_bgra32_to_gray8(uint8_t *row, int32_t width, bool red_first);
void convert_bgr24_to_bgr48(uint8_t *row, int32_t width, bool swap);
void convert_bgr48_to_bgr24(uint8_t *row, int32_t width, bool swap);
void convert_x555_to_bgr24(uint8_t *row, int32_t width, bool src_red_first, bool dst_red_first);
void convert_bgr24_to_x555(uint8_t *row, int32_t width, bool src_red_first, bool dst_red_first);

// Palette rows (1, 2, 4 or 8 bits) through a table of the destination pixels of every index, as
// little-endian words (c0, c1, c2, alpha); 24-bit rows take the first three bytes of each.
void convert_index_to_bgr24(uint8_t *row, int32_t width, int32_t bits, const uint32_t *table);
void convert_index_to_bgra32(uint8_t *row, int32_t width, int32_t bits, const uint32_t *table);

namespace simd {

// Vector parts of the kernels above, used on the vector path chosen at load (platform/cpu.h).
// Shrinking and same-size kernels convert a leading run of pixels and return its length; growing
// kernels convert a run ending at `end`, from the top down, and return where it starts. The scalar
// kernel does the rest.
bool have_avx2();
int32_t bgr24_to_gray8(const uint8_t *src, uint8_t *dst, int32_t width, bool red_first);
int32_t bgra32_to_bgr24(uint8_t *row, int32_t width, bool swap);
int32_t bgr24_to_bgra32(uint8_t *row, int32_t end, bool swap, uint8_t alpha);
int32_t swap_rb_24(uint8_t *row, int32_t width);
int32_t bgr24_to_bgr48(uint8_t *row, int32_t end);
int32_t bgr48_to_bgr24(uint8_t *row, int32_t width);
// 8-bit indexes through a table of little-endian words (c0, c1, c2, alpha or 0).
int32_t index8_to_bgra32(uint8_t *row, int32_t end, const uint32_t *table);
int32_t index8_to_bgr24(uint8_t *row, int32_t end, const uint32_t *table);
// The same with AVX-512 (convert_fast_avx512.cpp), when platform::use_avx512().
int32_t index8_to_bgra32_avx512(uint8_t *row, int32_t end, const uint32_t *table);
int32_t index8_to_bgr24_avx512(uint8_t *row, int32_t end, const uint32_t *table);
int32_t x555_to_bgr24(uint8_t *row, int32_t end, bool src_red_first, bool dst_red_first);
int32_t bgr24_to_x555(uint8_t *row, int32_t width, bool src_red_first, bool dst_red_first);

}  // namespace simd

}  // namespace z::color
