// Colour counting (Z_GetBitmapColorCountExt) for code inside the library and its tests.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::color {

// The export's work. `batch` false adds every pixel one at a time even without an output array
// (the straightforward path the batch path is tested against); the results are the same.
[[nodiscard]] Status count_colors(BitmapHandle *bm, uint32_t *count, PaletteEntry *colors,
                                  bool batch = true);

namespace simd {

// Keys (c0 | c1 << 8 | c2 << 16) of pixels first .. first + n - 1 of a row of `width` 24-bit
// (step 3) or 32-bit (step 4) pixels, eight at a time with AVX2; returns how many it gave (a
// multiple of 8, never reading past pixel width - 1). Only on the AVX2 path.
uint32_t byte_channel_keys(const uint8_t *row, uint32_t step, uint32_t first, uint32_t n,
                           uint32_t width, uint32_t *keys);

}  // namespace simd

}  // namespace z::color
