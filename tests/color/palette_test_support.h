// Small helpers shared by the palette tests.
#pragma once

#include <cstring>
#include <vector>

#include "orvakit.h"

namespace color_test {

inline PaletteEntry rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t reserved = 0) {
    return PaletteEntry{b, g, r, reserved};
}

inline bool same_entry(const PaletteEntry &a, const PaletteEntry &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::vector<PaletteEntry> gray_ramp(uint32_t n) {
    std::vector<PaletteEntry> p(n);
    for (uint32_t i = 0; i < n; ++i) {
        const auto v = static_cast<uint8_t>(255u * i / (n - 1));
        p[i] = rgb(v, v, v);
    }
    return p;
}

// A record as Z_InitBitmap would leave it for a palette depth, marked allocated (no pixels are
// touched by the palette calls).
inline BitmapHandle palette_record(int32_t bpp, uint32_t colors) {
    BitmapHandle bm;
    std::memset(&bm, 0, sizeof bm);
    bm.StructSize = Z_BITMAPHANDLE_SIZE;
    bm.Width = 4;
    bm.Height = 1;
    bm.BitsPerPixel = bpp;
    bm.Colors = colors;
    bm.Flags = Z_FLAG_ALLOCATED;
    return bm;
}

}  // namespace color_test
