// Row kernels of the alpha channel on plain buffers: extraction into a mask row and insertion
// from one, per depth.
#pragma once

#include <cstdint>

namespace z::composite {

// Writes the alpha of `width` pixels of a `bpp`-bit row into an 8-bit mask row (16-bit for a
// 64-bit source): 32 bits the fourth byte, 64 bits the fourth word, 16 bits 255 where bit 15 is
// set; any other depth gives zeros.
void extract_alpha_row(const uint8_t *src, int32_t bpp, uint32_t width, uint8_t *mask);

// Sets the alpha of `width` pixels of a `bpp`-bit row (16, 32 or 64) from a mask row of
// `mask_bpp` bits: 64 <- 16-bit words, 32 <- bytes, 16 <- bytes (bit 15 set from 128 up) or bits.
void insert_alpha_row(uint8_t *dst, int32_t bpp, uint32_t width, const uint8_t *mask,
                      int32_t mask_bpp);

}  // namespace z::composite
