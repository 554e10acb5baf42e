// Mirroring one packed line in place: the row kernel of reverse, the half turn and the buffer
// half turn.
#pragma once

#include <cstdint>

namespace z::geometry {

// Whether `bpp` is a depth the geometry kernels handle: 1..8, 12, 16, 24, 32, 48, 64.
constexpr bool turnable_bpp(int32_t bpp) {
    return (bpp >= 1 && bpp <= 8) || bpp == 12 || bpp == 16 || bpp == 24 || bpp == 32 ||
           bpp == 48 || bpp == 64;
}

// Reverses the order of the first `width` pixels of `line`. The pixels start at the most
// significant bit of line[0] before and after. Depths 1, 2 and 4 rewrite the whole bytes that hold
// the pixels, so the pad bits of the last of them become 0; every other depth touches only the
// pixels' own bits. Other depths, and widths below 1, leave the line untouched.
void mirror_line(uint8_t *line, int32_t width, int32_t bpp);

// Byte depths (8, 16, 24, 32, 48, 64) only: exchanges pixel i of `a` with pixel width - 1 - i of
// `b` for every i, so that each line ends up holding the other one mirrored (two rows of a half
// turn in one pass). `a` and `b` are distinct lines.
void exchange_mirrored(uint8_t *a, uint8_t *b, int32_t width, int32_t bpp);

}  // namespace z::geometry
