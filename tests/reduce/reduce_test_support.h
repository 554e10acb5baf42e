// Helpers shared by the colour-reduction tests: records for dithering runs, palettes, and an
// independent reference for error diffusion over a whole picture.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "orvakit.h"

namespace reduce_test {

inline PaletteEntry rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t reserved = 0) {
    return PaletteEntry{b, g, r, reserved};
}

// A record for a dithering run (the engine reads only its description, never its storage).
inline BitmapHandle run_record(int32_t width, int32_t bpp, uint32_t method,
                               uint32_t order = Z_ORDER_BGR) {
    BitmapHandle bm;
    std::memset(&bm, 0, sizeof bm);
    Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, width, 1, bpp);
    bm.Order = order;
    bm.DitheringMethod = method;
    return bm;
}

// A conventional bitmap that frees itself.
struct Bitmap {
    BitmapHandle bm{};
    Z_STATUS status;

    Bitmap(int32_t width, int32_t height, int32_t bpp, uint32_t order = Z_ORDER_BGR,
           const PaletteEntry *palette = nullptr, uint32_t memory = Z_MEM_CONVENTIONAL) {
        status = Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, memory, width, height, bpp, order,
                                palette, 1, nullptr, 0);
    }
    ~Bitmap() { Z_FreeBitmap(&bm); }
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;
    BitmapHandle *get() { return &bm; }
};

// One error-diffusion weight: dx columns right, dy rows down.
struct Weight {
    int dx, dy, w;
};

struct KernelSpec {
    uint32_t method;
    int divisor;
    std::vector<Weight> weights;
};

// The six kernels written out again from their published tables, for the reference below.
inline const std::vector<KernelSpec> &kernels() {
    static const std::vector<KernelSpec> k = {
        {Z_DITHER_FLOYD_STEINBERG, 16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
        {Z_DITHER_STUCKI,
         42,
         {{1, 0, 8},
          {2, 0, 4},
          {-2, 1, 2},
          {-1, 1, 4},
          {0, 1, 8},
          {1, 1, 4},
          {2, 1, 2},
          {-2, 2, 1},
          {-1, 2, 2},
          {0, 2, 4},
          {1, 2, 2},
          {2, 2, 1}}},
        {Z_DITHER_BURKES,
         32,
         {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}},
        {Z_DITHER_SIERRA,
         32,
         {{1, 0, 5},
          {2, 0, 3},
          {-2, 1, 2},
          {-1, 1, 4},
          {0, 1, 5},
          {1, 1, 4},
          {2, 1, 2},
          {-1, 2, 2},
          {0, 2, 3},
          {1, 2, 2}}},
        {Z_DITHER_STEVENSON_ARCE,
         200,
         {{2, 0, 32},
          {-3, 1, 12},
          {-1, 1, 26},
          {1, 1, 30},
          {3, 1, 16},
          {-2, 2, 12},
          {0, 2, 26},
          {2, 2, 12},
          {-3, 3, 5},
          {-1, 3, 12},
          {1, 3, 12},
          {3, 3, 5}}},
        {Z_DITHER_JARVIS,
         48,
         {{1, 0, 7},
          {2, 0, 5},
          {-2, 1, 3},
          {-1, 1, 5},
          {0, 1, 7},
          {1, 1, 5},
          {2, 1, 3},
          {-2, 2, 1},
          {-1, 2, 3},
          {0, 2, 5},
          {1, 2, 3},
          {2, 2, 1}}},
    };
    return k;
}

// Error diffusion over a whole picture of R, G, B bytes (width * height * 3), with full-size
// accumulators: the plainest form of "sum every contribution, divide once, truncate toward
// zero". `match` maps a clamped colour to an index, `palette` gives the index's colour.
template <class Match>
std::vector<uint8_t> reference_diffusion(const std::vector<uint8_t> &rgb, int width, int height,
                                         const KernelSpec &k, const PaletteEntry *palette,
                                         Match match) {
    std::vector<int64_t> acc(size_t(width) * height * 3, 0);
    std::vector<uint8_t> out(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * width + x) * 3;
            int v[3];
            for (int c = 0; c < 3; ++c) {
                const int64_t in = acc[at + c] / k.divisor;
                const int64_t s = rgb[at + c] + in;
                v[c] = s < 0 ? 0 : s > 255 ? 255 : int(s);
            }
            const uint32_t index = match(v[0], v[1], v[2]);
            out[size_t(y) * width + x] = uint8_t(index);
            const int e[3] = {v[0] - palette[index].Red, v[1] - palette[index].Green,
                              v[2] - palette[index].Blue};
            for (const Weight &w : k.weights) {
                const int xx = x + w.dx, yy = y + w.dy;
                if (xx < 0 || xx >= width || yy >= height) continue;
                for (int c = 0; c < 3; ++c) acc[(size_t(yy) * width + xx) * 3 + c] += w.w * e[c];
            }
        }
    }
    return out;
}

inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = uint8_t(gen());
    return v;
}

}  // namespace reduce_test
