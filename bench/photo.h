// The 4000 x 3000 pictures of the colour-reduction benchmarks: a 24-bit photo-like picture
// (smooth gradients in each channel plus +-12 of noise, millions of distinct colours) and an
// 8-bit gray picture made the same way.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "orvakit.h"

namespace orva_bench {

constexpr int32_t kPhotoWidth = 4000, kPhotoHeight = 3000;

// R, G, B of pixel (x, y); the same values every run.
inline std::vector<uint8_t> photo_rgb() {
    std::vector<uint8_t> rgb(size_t(kPhotoWidth) * kPhotoHeight * 3);
    std::mt19937 rng(42);
    auto noisy = [&](int v) { return uint8_t(std::clamp(v + int(rng() % 25) - 12, 0, 255)); };
    size_t at = 0;
    for (int32_t y = 0; y < kPhotoHeight; ++y) {
        for (int32_t x = 0; x < kPhotoWidth; ++x) {
            rgb[at + 2] = noisy(x * 255 / kPhotoWidth);
            rgb[at + 1] = noisy(y * 255 / kPhotoHeight);
            rgb[at + 0] = noisy(128 + (x - y) * 127 / kPhotoWidth);
            at += 3;
        }
    }
    return rgb;
}

// A conventional 24-bit BGR bitmap of photo_rgb(), or 8-bit gray levels (2R + 5G + B + 4) >> 3
// with a gray palette. Null when it cannot be made.
inline BitmapHandle *photo_bitmap(bool gray) {
    static BitmapHandle colour{}, levels{};
    BitmapHandle &bm = gray ? levels : colour;
    if (bm.Flags & Z_FLAG_ALLOCATED) return &bm;
    PaletteEntry ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    if (Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, kPhotoWidth, kPhotoHeight,
                       gray ? 8 : 24, Z_ORDER_BGR, gray ? ramp : nullptr, 1, nullptr,
                       0) != Z_SUCCESS) {
        return nullptr;
    }
    const std::vector<uint8_t> rgb = photo_rgb();
    std::vector<uint8_t> row(bm.BytesPerLine, 0);
    for (int32_t y = 0; y < kPhotoHeight; ++y) {
        const uint8_t *p = &rgb[size_t(y) * kPhotoWidth * 3];
        for (int32_t x = 0; x < kPhotoWidth; ++x, p += 3) {
            if (gray) {
                row[x] = uint8_t((2 * p[0] + 5 * p[1] + p[2] + 4) >> 3);
            } else {
                row[3 * x] = p[2];
                row[3 * x + 1] = p[1];
                row[3 * x + 2] = p[0];
            }
        }
        Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
    }
    return &bm;
}

}  // namespace orva_bench
