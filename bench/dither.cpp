// Colour reduction of a 4000 x 3000 photo-like picture: the full conversion to 8 bits with an
// optimized 256-colour palette (palette computation included), with and without Floyd-Steinberg;
// the dithering engine alone for every method over that palette; the fixed 16-colour and web
// (colour cube) palettes; 8-bit gray to 1 bit with Floyd-Steinberg. When installed, a widely
// used image library's median-cut quantizer and binary dithering run on the same pictures.
#include <benchmark/benchmark.h>

#include <vector>

#include "orvakit.h"
#include "photo.h"
#include "reduce/optimized_palette.h"

#ifdef ORVA_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

using orva_bench::kPhotoHeight;
using orva_bench::kPhotoWidth;

// The counter is given per pass, and the framework multiplies it by the iterations and divides by
// the elapsed time. A picture counts 12 Mpix, so 60 ms per pass reads as 200 Mpix/s.
void set_rate(benchmark::State &state) {
    state.counters["Mpix/s"] = benchmark::Counter(double(kPhotoWidth) * kPhotoHeight / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Z_ColorResBitmap into a new bitmap, freed outside the timing.
void color_res(benchmark::State &state, bool gray, int32_t bpp, uint32_t flags) {
    // The source is borrowed from photo_bitmap and is not freed here.
    BitmapHandle *src = orva_bench::photo_bitmap(gray);
    if (src == nullptr) {
        state.SkipWithError("no picture");
        return;
    }
    for (auto _ : state) {
        // Each pass starts from an empty handle, so creating the destination's storage is part of
        // the measured time.
        BitmapHandle dst{};
        const Z_STATUS s = Z_ColorResBitmap(src, &dst, Z_BITMAPHANDLE_SIZE, bpp, flags, nullptr,
                                            nullptr, 0, nullptr, nullptr);
        if (s != Z_SUCCESS) state.SkipWithError("conversion failed");
        state.PauseTiming();
        Z_FreeBitmap(&dst);
        state.ResumeTiming();
    }
    set_rate(state);
}

// Moves a method number into its bit field in the conversion flags, so that it can be combined
// with a palette flag by OR.
constexpr uint32_t method(uint32_t m) {
    return m << Z_COLORRES_DITHER_SHIFT;
}

// With no palette flag and no palette passed in, the palette is computed within each timed call.
void BM_ColorRes_OptPal256_FloydSteinberg(benchmark::State &state) {
    color_res(state, false, 8, method(Z_DITHER_FLOYD_STEINBERG));
}
void BM_ColorRes_OptPal256_NoDither(benchmark::State &state) {
    color_res(state, false, 8, method(Z_DITHER_NONE));
}
void BM_ColorRes_Fixed16_FloydSteinberg(benchmark::State &state) {
    color_res(state, false, 4, Z_COLORRES_FIXED_PALETTE | method(Z_DITHER_FLOYD_STEINBERG));
}
void BM_ColorRes_Fixed16_Ordered(benchmark::State &state) {
    color_res(state, false, 4, Z_COLORRES_FIXED_PALETTE | method(Z_DITHER_ORDERED));
}
void BM_ColorRes_Web_FloydSteinberg(benchmark::State &state) {
    color_res(state, false, 8, Z_COLORRES_CUBE_PALETTE | method(Z_DITHER_FLOYD_STEINBERG));
}
void BM_ColorRes_Web_Ordered(benchmark::State &state) {
    color_res(state, false, 8, Z_COLORRES_CUBE_PALETTE | method(Z_DITHER_ORDERED));
}
// The only case that starts from the gray picture. It is also the closest match to
// BM_Lept_DitherToBinary.
void BM_ColorRes_Gray8To1_FloydSteinberg(benchmark::State &state) {
    color_res(state, true, 1, Z_COLORRES_FIXED_PALETTE | method(Z_DITHER_FLOYD_STEINBERG));
}
// Wall-clock time drives both the iteration count and the Mpix/s rate in all these cases.
BENCHMARK(BM_ColorRes_OptPal256_FloydSteinberg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorRes_OptPal256_NoDither)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorRes_Fixed16_FloydSteinberg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorRes_Fixed16_Ordered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorRes_Web_FloydSteinberg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorRes_Web_Ordered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorRes_Gray8To1_FloydSteinberg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dithering engine alone over the photo's rows, to its optimized palette through the
// palette's match table: what each method costs per pixel.
void BM_Dither_OptPal256(benchmark::State &state) {
    BitmapHandle *src = orva_bench::photo_bitmap(false);
    PaletteEntry palette[256];
    // colors goes in as the limit of 256, and the value left there by the palette call is what the
    // dithering engine receives.
    uint32_t colors = 256, computed = 0, *table = nullptr;
    // The null test comes first, so no palette is computed without a picture.
    if (src == nullptr || z::reduce::optimized_palette(src, palette, &colors, &table, &computed,
                                                       false) != Z_SUCCESS) {
        state.SkipWithError("no palette");
        return;
    }
    // One source row in and one byte per pixel out, as the engine is started for 8-bit output.
    std::vector<uint8_t> in(src->BytesPerLine), out(src->Width);
    // The start call has no parameter for the method, so it is set on the bitmap itself. The old
    // value is put back below, also after a failed start, because break leads there.
    const uint32_t saved = src->DitheringMethod;
    src->DitheringMethod = uint32_t(state.range(0));
    for (auto _ : state) {
        // Start and stop enclose each pass, so their cost is included and every pass begins with a
        // new dithering run.
        if (Z_StartDitheringExt(src, palette, colors, 8, table) != Z_SUCCESS) {
            state.SkipWithError("start failed");
            break;
        }
        // Rows go through in order from the first, since error diffusion carries the error of one
        // row into the next. Reading the row is timed too.
        for (int32_t y = 0; y < src->Height; ++y) {
            Z_GetBitmapRow(src, in.data(), y, src->BytesPerLine);
            Z_DitherLine(src, in.data(), out.data());
        }
        Z_StopDithering(src);
        benchmark::DoNotOptimize(out.data());
    }
    src->DitheringMethod = saved;
    // The table serves every pass, so it can be released only after the loop.
    Z_FreeUserMatchTable(table);
    set_rate(state);
}
// DenseRange includes both ends, so this registers nine runs, for methods 0 to 8.
BENCHMARK(BM_Dither_OptPal256)
    ->ArgName("method")
    ->DenseRange(0, 8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef ORVA_HAVE_LEPTONICA
// The same pictures as 32-bit RGB and 8-bit gray pixes.
PIX *lept_photo(bool gray) {
    // Each picture is built once and kept for later calls. Callers share it and must not destroy
    // it.
    static PIX *colour = nullptr, *levels = nullptr;
    // A reference, so the assignment below fills the static pointer that was chosen and the next
    // call finds it.
    PIX *&pix = gray ? levels : colour;
    if (pix != nullptr) return pix;
    const std::vector<uint8_t> rgb = orva_bench::photo_rgb();
    pix = pixCreate(kPhotoWidth, kPhotoHeight, gray ? 8 : 32);
    l_uint32 *data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (int32_t y = 0; y < kPhotoHeight; ++y) {
        // Leptonica counts its row length in 32-bit words, while the photo bytes are packed three
        // to a pixel without padding.
        l_uint32 *line = data + size_t(y) * wpl;
        const uint8_t *p = &rgb[size_t(y) * kPhotoWidth * 3];
        for (int32_t x = 0; x < kPhotoWidth; ++x, p += 3) {
            if (gray) {
                // The weights 2, 5 and 1 add up to 8, and the 4 rounds before the shift: (200,
                // 100, 40) gives 944 >> 3 = 118, and white stays 255.
                SET_DATA_BYTE(line, x, (2 * p[0] + 5 * p[1] + p[2] + 4) >> 3);
            } else {
                l_uint32 v;
                composeRGBPixel(p[0], p[1], p[2], &v);
                line[x] = v;
            }
        }
    }
    return pix;
}

// Full-resolution histogram (no subsampling), 8-bit output, 256 colours, default significant
// bits, no black-and-white check.
void median_cut(benchmark::State &state, int dither) {
    PIX *pix = lept_photo(false);
    for (auto _ : state) {
        PIX *out = pixMedianCutQuantGeneral(pix, dither, 8, 256, 0, 1, 0);
        if (out == nullptr) state.SkipWithError("peer failed");
        // Only the output is destroyed, with the clock stopped. The input belongs to lept_photo
        // and serves the next pass.
        state.PauseTiming();
        pixDestroy(&out);
        state.ResumeTiming();
    }
    set_rate(state);
}
void BM_Lept_MedianCut256_Dither(benchmark::State &state) {
    median_cut(state, 1);
}
void BM_Lept_MedianCut256_NoDither(benchmark::State &state) {
    median_cut(state, 0);
}

void BM_Lept_DitherToBinary(benchmark::State &state) {
    // Asks for the gray version because pixDitherToBinary takes 8-bit input.
    PIX *pix = lept_photo(true);
    for (auto _ : state) {
        PIX *out = pixDitherToBinary(pix);
        if (out == nullptr) state.SkipWithError("peer failed");
        state.PauseTiming();
        pixDestroy(&out);
        state.ResumeTiming();
    }
    set_rate(state);
}
BENCHMARK(BM_Lept_MedianCut256_Dither)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lept_MedianCut256_NoDither)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lept_DitherToBinary)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
