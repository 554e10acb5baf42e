// Row kernel of Z_ScrambleBitmap: gathers the pixels of one destination row from a plain copy of
// the rectangle through the permutation, replacing only the pixels of the rectangle's columns.
#pragma once

#include <cstdint>

namespace z::composite {

// The rectangle's pixels as rows of `stride` bytes, pixel 0 of each row at bit 0 of its row.
struct ScrambleSource {
    const uint8_t *pixels;
    uint32_t stride;
    uint32_t width;  // pixels per rectangle row
};

// Writes pixel c (left <= c < left + width) of `row` (depth `bpp`) with the source pixel
// perm[c - left], where perm points at the row's slice of the permutation (entries index the
// source in row-major order). Other pixels and the pad bits of `row` are kept.
void scramble_row(uint8_t *row, int32_t bpp, uint32_t left, const uint32_t *perm,
                  const ScrambleSource &src);

}  // namespace z::composite
