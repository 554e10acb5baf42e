// Row kernels of the overlay bit-plane copies, on plain buffers: one bit (the plane) of each
// 8-, 12- or 16-bit pixel against one MSB-first 1-bit overlay row. Only the plane bit of each
// pixel is touched; 12-bit pixels are the packed pairs of the library's layout (pixel 2k: byte 3k
// and the low half of byte 3k + 1; pixel 2k + 1: the high half of byte 3k + 1 and byte 3k + 2).
#pragma once

#include <cstdint>

namespace z::composite {

// Pixels col .. col + count - 1 take overlay pixels ov_col .. : 1 sets bit `bit`, 0 clears it.
void merge_overlay_row(uint8_t *row, int32_t bpp, uint32_t bit, int32_t col, const uint8_t *overlay,
                       int32_t ov_col, int32_t count);

// Overlay pixels ov_col .. ov_col + count - 1 become bit `bit` of pixels col .. (other overlay
// bits keep their values).
void extract_plane_row(const uint8_t *row, int32_t bpp, uint32_t bit, int32_t col, uint8_t *overlay,
                       int32_t ov_col, int32_t count);

// Clears bit `bit` of pixels first .. end - 1.
void clear_plane_row(uint8_t *row, int32_t bpp, uint32_t bit, int32_t first, int32_t end);

}  // namespace z::composite
