// Quarter and half turns of packed pixel blocks held in plain buffers: the row kernels of the
// bitmap turns and the buffer turns behind Z_RotateBuffer90 / Z_RotateBuffer180.
//
// A block is `height` rows of `width` pixels, each row starting at the most significant bit of
// its first byte, rows `stride` bytes apart. Turned clockwise, source pixel (x, y) lands at
// (height - 1 - y, x) of a block of `height` pixels by `width` rows; counterclockwise at
// (y, width - 1 - x).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

namespace z::geometry {

// Scratch bytes turn_block needs for a source of `width` pixels (the gather buffer of the 1- and
// 4-bit paths; 0 for the other depths).
uint64_t turn_scratch_bytes(uint32_t width, int32_t bpp);

// Turns a block by a quarter. Destination rows are written as whole bytes from byte 0 up to the
// byte holding their last pixel: for depths 1 and 4 the pad bits of that byte become 0, other
// depths leave bits behind the last pixel as they were. `scratch` holds turn_scratch_bytes.
// Source and destination must not overlap. Depths outside 1..8, 12, 16, 24, 32, 48, 64 are not
// handled (nothing is written).
//
// Byte depths are turned in square tiles, so that the source rows of a tile and the destination
// rows it writes stay in the first-level cache; 1-bit blocks gather eight source rows into one
// byte per column through a nibble table (4-bit: two rows, one per nibble) and write the gathered
// bytes to eight destination rows' worth at a time.
void turn_block(const uint8_t *src, size_t src_stride, uint8_t *dst, size_t dst_stride,
                uint32_t width, uint32_t height, int32_t bpp, bool clockwise, uint8_t *scratch);

// The exports' behaviour (pointers already checked): packed buffers with rows padded to 4 bytes.
// Z_ERR_INVALID_PARAMETER for a negative size, an unsupported depth or a size the address space
// cannot hold; Z_ERR_NO_MEMORY when scratch cannot be had.
[[nodiscard]] Status rotate_buffer_90(const uint8_t *src, uint8_t *dst, bool clockwise,
                                      int32_t width, int32_t height, int32_t bpp);
// `src` may equal `dst` (the rows are then exchanged in place).
[[nodiscard]] Status rotate_buffer_180(const uint8_t *src, uint8_t *dst, int32_t width,
                                       int32_t height, int32_t bpp);

}  // namespace z::geometry
