// Test helper: packed DIBs built byte by byte, as another program would write them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "orvakit.h"

namespace orva_test {

struct DibSpec {
    uint32_t header_size = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bpp = 24;
    uint32_t compression = 0;
    uint32_t size_image = 0;
    int32_t x_ppm = 3780;
    int32_t y_ppm = 3780;
    uint32_t colors_used = 0;
    std::vector<PaletteEntry> palette;  // 4-byte entries (3-byte for a 12-byte header)
    std::vector<uint32_t> masks;        // behind a 40-byte header, inside larger ones
    std::vector<uint8_t> pixels;
};

inline void put_le(std::vector<uint8_t> &v, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Header, masks, colour table and pixels in one buffer; `pixel_offset` receives where the pixels
// start.
inline std::vector<uint8_t> build_dib(const DibSpec &s, size_t *pixel_offset = nullptr) {
    // Room for the 40-byte fields even when the header claims less (odd headers are cut below).
    std::vector<uint8_t> v(s.header_size < 40 ? 40 : s.header_size, 0);
    put_le(v, 0, s.header_size, 4);
    if (s.header_size == 12) {
        v.resize(12);
        put_le(v, 4, static_cast<uint16_t>(s.width), 2);
        put_le(v, 6, static_cast<uint16_t>(s.height), 2);
        put_le(v, 8, s.planes, 2);
        put_le(v, 10, s.bpp, 2);
        for (const PaletteEntry &e : s.palette) v.insert(v.end(), {e.Blue, e.Green, e.Red});
    } else {
        put_le(v, 4, static_cast<uint32_t>(s.width), 4);
        put_le(v, 8, static_cast<uint32_t>(s.height), 4);
        put_le(v, 12, s.planes, 2);
        put_le(v, 14, s.bpp, 2);
        put_le(v, 16, s.compression, 4);
        put_le(v, 20, s.size_image, 4);
        put_le(v, 24, static_cast<uint32_t>(s.x_ppm), 4);
        put_le(v, 28, static_cast<uint32_t>(s.y_ppm), 4);
        put_le(v, 32, s.colors_used, 4);
        if (s.header_size < 40) v.resize(s.header_size);
        if (!s.masks.empty()) {
            if (s.header_size == 40) v.resize(v.size() + 4 * s.masks.size());
            for (size_t i = 0; i < s.masks.size(); ++i) put_le(v, 40 + 4 * i, s.masks[i], 4);
        }
        for (const PaletteEntry &e : s.palette) v.insert(v.end(), {e.Blue, e.Green, e.Red, 0});
    }
    if (pixel_offset != nullptr) *pixel_offset = v.size();
    v.insert(v.end(), s.pixels.begin(), s.pixels.end());
    return v;
}

// A movable block holding `bytes`.
inline Z_HANDLE block_of(const std::vector<uint8_t> &bytes) {
    Z_HANDLE h = Z_OsBlockAlloc(0, static_cast<uint32_t>(bytes.size()));
    if (h == 0) return 0;
    std::memcpy(Z_OsBlockLock(h), bytes.data(), bytes.size());
    Z_OsBlockUnlock(h);
    return h;
}

// Stored row `row` of a bitmap (BytesPerLine bytes).
inline std::vector<uint8_t> stored_row(BitmapHandle *bm, int32_t row) {
    std::vector<uint8_t> out(bm->BytesPerLine);
    const int32_t locked = Z_LockBitmap(bm);  // movable-block storage is reachable only locked
    Z_GetBitmapRow(bm, out.data(), row, bm->BytesPerLine);
    Z_UnlockBitmap(bm, locked);
    return out;
}

}  // namespace orva_test
