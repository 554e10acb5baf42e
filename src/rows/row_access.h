// Row access for code inside the library: the C++ forms of the row exports, the single-pixel
// reader and the row address for in-place work. Every function validates its request (null
// pointers, StructSize, the request against the picture) and dispatches once to the storage
// kind's back end (store/backend.h).
//
// Requests outside the picture are refused with Z_ERR_INVALID_PARAMETER before anything is
// touched: a row outside 0 .. Height - 1, a column outside 0 .. Width - 1, a count running past
// the end of the last row (the picture taken as Height rows of BytesPerLine bytes) or above
// INT32_MAX.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::rows {

// Z_GetBitmapRow (col 0, column false) and Z_GetBitmapRowCol (column true): `count` bytes from the
// byte holding pixel `col` of `row`, continuing into the next rows. Bytes delivered or a status.
int32_t get_row(BitmapHandle *bm, void *buffer, int32_t row, int32_t col, uint32_t count,
                bool column);

// Z_PutBitmapRow / Z_PutBitmapRowCol: the same direction reversed. Bytes stored or a status.
int32_t put_row(BitmapHandle *bm, const void *buffer, int32_t row, int32_t col, uint32_t count,
                bool column);

// Z_PutBitmapRowSegments: writes buffer pixels S <= p < E of each pair in `segments`
// (`entries` values, an odd last value ignored) to columns col + p of `row`. Besides the common
// checks: S > E, col + E > Width, or a `col` that does not start a byte of the row
// (rows/segments.h) is refused with Z_ERR_INVALID_PARAMETER before any segment is written.
Status put_row_segments(BitmapHandle *bm, const void *buffer, int32_t row, int32_t col,
                        const uint32_t *segments, uint32_t entries, uint32_t preserve_alpha);

// Bytes that hold pixel `col` at `bpp`: 1 for 1, 2, 4, 8 bits; 1 or 2 for 3, 5, 6, 7 bits (2 when
// the pixel crosses a byte boundary); 2 for 12 and 16; 3, 4, 6, 8 for 24, 32, 48, 64.
uint32_t pixel_byte_count(int32_t bpp, int32_t col);

// Copies the stored bytes holding pixel (row, col) into `dest` (room for 8 bytes; only
// pixel_byte_count bytes are written). Compressed storage gives the 8 pixels from col & ~7 in
// dest[0]. The bytes are raw: for sub-byte depths the pixel starts at bit (col * bpp) mod 8,
// counted from the most significant bit. Z_SUCCESS or a status.
Status read_pixel_bytes(BitmapHandle *bm, void *dest, int32_t row, int32_t col);

// Address of byte 0 of `row` for in-place work on that row, valid until the next access to the
// bitmap. `for_write` marks the row changed. Storage without addressable rows (disk, compressed)
// gives Z_ERR_INVALID_PARAMETER, a tile that cannot be mapped now Z_ERR_NO_MEMORY: callers then
// use get_row / put_row.
Status row_address(BitmapHandle *bm, int32_t row, bool for_write, uint8_t **out_row);

// Status of a row transfer that had to move `expected` bytes and returned `moved`: its own failure,
// Z_ERR_FILE_WRITE or Z_ERR_FILE_READ when fewer bytes moved, else Z_SUCCESS.
inline Status transfer_status(int32_t moved, uint32_t expected, bool write) {
    if (moved < 0) return moved;
    if (static_cast<uint32_t>(moved) != expected) return write ? Z_ERR_FILE_WRITE : Z_ERR_FILE_READ;
    return Z_SUCCESS;
}

}  // namespace z::rows
