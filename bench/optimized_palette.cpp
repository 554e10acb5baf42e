// Optimized palette computation alone on a 4000 x 3000 24-bit photo-like picture (gradients plus
// noise, millions of distinct colours): histogram, dominant colours, median cut, sort and match
// table, as colour-resolution conversion asks for them. Report-only; the conversion with
// dithering is measured against its peers elsewhere.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "orvakit.h"
#include "reduce/optimized_palette.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;

// Smooth gradients in each channel plus +-12 of noise.
BitmapHandle *photo() {
    static BitmapHandle bm{};
    if (bm.Flags & Z_FLAG_ALLOCATED) return &bm;
    if (Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, kWidth, kHeight, 24,
                       Z_ORDER_BGR, nullptr, 0, nullptr, 0) != Z_SUCCESS) {
        return nullptr;
    }
    std::mt19937 rng(42);
    std::vector<uint8_t> row(bm.BytesPerLine, 0);
    auto noisy = [&](int v) { return uint8_t(std::clamp(v + int(rng() % 25) - 12, 0, 255)); };
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            row[size_t(x) * 3 + 0] = noisy(x * 255 / kWidth);
            row[size_t(x) * 3 + 1] = noisy(y * 255 / kHeight);
            row[size_t(x) * 3 + 2] = noisy(128 + (x - y) * 127 / kWidth);
        }
        Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
    }
    return &bm;
}

void BM_OptimizedPalette_Photo24(benchmark::State &state) {
    BitmapHandle *bm = photo();
    if (bm == nullptr) {
        state.SkipWithError("no picture");
        return;
    }
    PaletteEntry palette[256];
    for (auto _ : state) {
        uint32_t colors = 256, computed = 0;
        uint32_t *table = nullptr;
        const Z_STATUS s =
            z::reduce::optimized_palette(bm, palette, &colors, &table, &computed, false);
        if (s != Z_SUCCESS || computed != 1) state.SkipWithError("palette failed");
        benchmark::DoNotOptimize(palette);
        Z_Free(table);
    }
    state.counters["Mpix/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OptimizedPalette_Photo24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
