// Test support for the overlay tests: small bitmaps and 1-bit pixel access.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "orvakit.h"

namespace overlay_test {

// Depths above 8 other than 12 are created in BGR order, the rest with order 0. The function
// returns a value, so it can only use EXPECT: after a failed creation the handle is still
// returned. The caller frees the bitmap.
inline BitmapHandle make(int32_t w, int32_t h, int32_t bpp, int32_t view = Z_VIEW_TOP_LEFT,
                         const PaletteEntry *palette = nullptr) {
    BitmapHandle bm;
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, bpp,
                             bpp > 8 && bpp != 12 ? Z_ORDER_BGR : 0, palette,
                             static_cast<uint32_t>(view), nullptr, 0),
              Z_SUCCESS);
    return bm;
}

// Rows are in stored order, so under a bottom-up perspective row 0 is the lowest displayed one.
// The result includes any padding up to BytesPerLine.
inline std::vector<uint8_t> row_of(BitmapHandle &bm, int32_t y) {
    std::vector<uint8_t> row(bm.BytesPerLine);
    EXPECT_EQ(Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
              static_cast<int32_t>(bm.BytesPerLine));
    return row;
}

// The leftmost pixel is the highest bit: x = 10 is byte 1 shifted right by 5.
inline int bit_at(const std::vector<uint8_t> &row, int32_t x) {
    return (row[static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

// Stored 1-bit pixel (x, y).
inline int pixel1(BitmapHandle &bm, int32_t x, int32_t y) {
    return bit_at(row_of(bm, y), x);
}

// Rows are written whole, so the row is read, one bit changed and the row put back; the other
// pixels survive.
inline void set_pixel1(BitmapHandle &bm, int32_t x, int32_t y, int v) {
    auto row = row_of(bm, y);
    uint8_t &b = row[static_cast<size_t>(x) / 8];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
    b = static_cast<uint8_t>(v ? b | m : b & ~m);
    ASSERT_EQ(Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
              static_cast<int32_t>(bm.BytesPerLine));
}

// Everything but the structure size is zero, so callers fill in only the fields they name in the
// flags of Z_SetOverlayAttributes.
inline OverlayAttributes attributes() {
    OverlayAttributes a{};
    a.StructSize = Z_OVERLAYATTRIBUTES_SIZE;
    return a;
}

}  // namespace overlay_test
