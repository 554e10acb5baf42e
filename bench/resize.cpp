// Resizing a 4000 x 3000 picture (24-bit colour, 16-bit gray) down to 1000 x 750 and up to
// 8000 x 6000 with each method, a 600-dpi 1-bit page shrunk by 4 keeping black, and the
// row-streaming resize against the whole-bitmap path; peers (one thread) in the same run when
// installed. Destinations are allocated once, outside the timed loop, for ours and the peers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "orvakit.h"
#include "text_page.h"

#ifdef ORVA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef ORVA_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

// Each picture is built once, on first use, in a function-local static that the cases share, and
// is only read afterwards. A case makes its own destination, repeats one resize in the timed loop
// and releases the destination at the end. The named benchmarks are thin wrappers that pass depth,
// size and method to a shared case function. The peers get the same pixels: one wraps the bitmap's
// memory in place, the other has the page repacked into its own word layout.
constexpr int32_t kWidth = 4000, kHeight = 3000;

// A smooth picture with some texture, so that no method meets only flat areas.
std::vector<uint8_t> photo_bytes(int32_t bpp) {
    // Rows are padded to whole 32-bit words: 4000 pixels of 24 bits give 12000 bytes, of 16 bits
    // 8000. source() copies the buffer in one piece, so this must equal the bitmap's BytesPerLine.
    const size_t stride = (size_t(kWidth) * bpp + 31) / 32 * 4;
    std::vector<uint8_t> px(stride * kHeight);
    std::mt19937 rng(7);
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t *row = px.data() + stride * y;
        for (int32_t x = 0; x < kWidth; ++x) {
            // One draw per pixel, shared by the three channels, so the texture varies brightness
            // rather than hue.
            const uint32_t n = rng() & 15;
            if (bpp == 24) {
                // The gradients reach 249 in each channel and the noise adds up to 15, so the sum
                // can pass 255 and wrap: 264 becomes 8.
                row[3 * x] = uint8_t((x / 16 + n) & 255);
                row[3 * x + 1] = uint8_t((y / 12 + n) & 255);
                row[3 * x + 2] = uint8_t(((x + y) / 28 + n) & 255);
            } else {
                // The sum can reach 146920, so the cast wraps it modulo 65536 and the gradient has
                // sharp steps as well as slopes.
                const uint16_t v = uint16_t((x * 13 + y * 7) * 2 + n * 64);
                std::memcpy(row + 2 * x, &v, 2);
            }
        }
    }
    return px;
}

// No palette is passed, so a 1-bit caller sets the colours itself. The caller owns the storage;
// the timed cases free theirs, the static pictures stay for the whole run.
BitmapHandle make_bitmap(int32_t w, int32_t h, int32_t bpp, uint32_t order) {
    BitmapHandle bm{};
    Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, bpp, order, nullptr,
                   Z_VIEW_TOP_LEFT, nullptr, 0);
    return bm;
}

// The first call builds both pictures, whichever depth is asked for. Callers fetch the picture
// before their timed loop, which keeps that work out of the figures. A depth other than 24 selects
// the gray one.
BitmapHandle &source(int32_t bpp) {
    static BitmapHandle b24 = [] {
        BitmapHandle bm = make_bitmap(kWidth, kHeight, 24, Z_ORDER_BGR);
        const auto px = photo_bytes(24);
        std::memcpy(bm.Data, px.data(), px.size());
        return bm;
    }();
    static BitmapHandle g16 = [] {
        BitmapHandle bm = make_bitmap(kWidth, kHeight, 16, Z_ORDER_GRAY);
        const auto px = photo_bytes(16);
        std::memcpy(bm.Data, px.data(), px.size());
        return bm;
    }();
    return bpp == 24 ? b24 : g16;
}

void resize_case(benchmark::State &state, int32_t bpp, int32_t w, int32_t h, uint32_t flags) {
    BitmapHandle &src = source(bpp);
    BitmapHandle dst = make_bitmap(w, h, bpp, src.Order);
    for (auto _ : state) {
        if (Z_ResizeBitmap(&src, &dst, flags) != Z_SUCCESS) state.SkipWithError("resize failed");
        // Makes the compiler treat the written pixels as observed, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    Z_FreeBitmap(&dst);
}

void BM_Resize_Average24_Shrink(benchmark::State &s) {
    resize_case(s, 24, 1000, 750, Z_SIZE_AVERAGE);
}
void BM_Resize_Nearest24_Shrink(benchmark::State &s) {
    resize_case(s, 24, 1000, 750, Z_SIZE_NEAREST);
}
void BM_Resize_Average24_Grow(benchmark::State &s) {
    resize_case(s, 24, 8000, 6000, Z_SIZE_AVERAGE);
}
void BM_Resize_Spline24_Grow(benchmark::State &s) {
    resize_case(s, 24, 8000, 6000, Z_SIZE_SPLINE);
}
void BM_Resize_AverageGray16_Shrink(benchmark::State &s) {
    resize_case(s, 16, 1000, 750, Z_SIZE_AVERAGE);
}
BENCHMARK(BM_Resize_Average24_Shrink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resize_Nearest24_Shrink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resize_Average24_Grow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resize_Spline24_Grow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resize_AverageGray16_Shrink)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every row of the 1000 x 750 picture through the row-streaming resize.
void BM_StreamResize_Average24_Shrink(benchmark::State &state) {
    BitmapHandle &src = source(24);
    // 1000 pixels of 24 bits are 24000 bits, which gives 3000 bytes with no padding.
    const uint32_t stride = (1000 * 24 + 31) / 32 * 4;
    std::vector<uint8_t> row(stride);
    for (auto _ : state) {
        // A context is started and stopped in every iteration, so its setup counts in the time.
        // All rows land in the same small buffer; no full-size destination is written.
        ResizeBitmapContext *ctx = nullptr;
        if (Z_StartResizeBitmap(&src, 1000, 750, 24, nullptr, 0,
                                Z_RESIZE_LINEAR | Z_RESIZE_ORDER_BGR, nullptr, nullptr,
                                &ctx) != Z_SUCCESS) {
            state.SkipWithError("start failed");
            break;
        }
        for (int32_t y = 0; y < 750; ++y) Z_GetResizedRowCol(ctx, row.data(), y, 0, stride);
        Z_StopResizeBitmap(ctx);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StreamResize_Average24_Shrink)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 600-dpi page (1 = black) shrunk by 4 keeping black.
BitmapHandle &page_bitmap() {
    static BitmapHandle bm = [] {
        BitmapHandle b =
            make_bitmap(int32_t(bench::kPageWidth), int32_t(bench::kPageHeight), 1, Z_ORDER_BGR);
        const auto bits = bench::make_text_page();
        std::memcpy(b.Data, bits.data(), bits.size());
        // Index 0 is white and 1 is black, matching the page's bits.
        const PaletteEntry white_black[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        Z_PutBitmapColors(&b, 0, 2, white_black);
        return b;
    }();
    return bm;
}

void BM_Resize_KeepBlack1_Page(benchmark::State &state) {
    BitmapHandle &src = page_bitmap();
    BitmapHandle dst = make_bitmap(src.Width / 4, src.Height / 4, 1, Z_ORDER_BGR);
    // The destination was made without colours; copying them makes index 1 mean black on both
    // sides before the first resize.
    Z_CopyBitmapPalette(&dst, &src);
    for (auto _ : state) {
        if (Z_ResizeBitmap(&src, &dst, Z_SIZE_KEEP_BLACK) != Z_SUCCESS) {
            state.SkipWithError("resize failed");
        }
        benchmark::ClobberMemory();
    }
    Z_FreeBitmap(&dst);
}
BENCHMARK(BM_Resize_KeepBlack1_Page)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORVA_HAVE_OPENCV
void opencv_case(benchmark::State &state, int32_t bpp, int32_t w, int32_t h, int interpolation) {
    cv::setNumThreads(1);
    BitmapHandle &src = source(bpp);
    // The Mat only points at the bitmap's pixels, with BytesPerLine as its step. The bitmap is
    // static, so it outlives the Mat.
    const cv::Mat in(kHeight, kWidth, bpp == 24 ? CV_8UC3 : CV_16UC1, src.Data, src.BytesPerLine);
    cv::Mat out(h, w, in.type());
    for (auto _ : state) {
        // `out` already has the requested size and type, so its storage is reused instead of being
        // allocated again.
        cv::resize(in, out, out.size(), 0, 0, interpolation);
        benchmark::ClobberMemory();
    }
}

void BM_OpenCV_Area24_Shrink(benchmark::State &s) {
    opencv_case(s, 24, 1000, 750, cv::INTER_AREA);
}
void BM_OpenCV_Nearest24_Shrink(benchmark::State &s) {
    opencv_case(s, 24, 1000, 750, cv::INTER_NEAREST);
}
void BM_OpenCV_Linear24_Grow(benchmark::State &s) {
    opencv_case(s, 24, 8000, 6000, cv::INTER_LINEAR);
}
void BM_OpenCV_Cubic24_Grow(benchmark::State &s) {
    opencv_case(s, 24, 8000, 6000, cv::INTER_CUBIC);
}
void BM_OpenCV_AreaGray16_Shrink(benchmark::State &s) {
    opencv_case(s, 16, 1000, 750, cv::INTER_AREA);
}
BENCHMARK(BM_OpenCV_Area24_Shrink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_Nearest24_Shrink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_Linear24_Grow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_Cubic24_Grow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_AreaGray16_Shrink)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef ORVA_HAVE_LEPTONICA
void BM_Leptonica_RankCascade1_Page(benchmark::State &state) {
    setMsgSeverity(L_SEVERITY_NONE);
    const auto bits = bench::make_text_page();
    PIX *pix = pixCreate(int32_t(bench::kPageWidth), int32_t(bench::kPageHeight), 1);
    l_uint32 *data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    // Its words hold pixels from the most significant bit of a host-order 32-bit word.
    for (uint32_t y = 0; y < bench::kPageHeight; ++y) {
        const uint8_t *src = &bits[size_t{y} * bench::kPageStride];
        for (int32_t w = 0; w < wpl; ++w) {
            // Assembling the word by shifts gives the same value on any host: bytes 80 00 00 01
            // (hex) become 0x80000001, with the leftmost pixel in the top bit.
            data[size_t{y} * wpl + w] = (uint32_t{src[4 * w]} << 24) |
                                        (uint32_t{src[4 * w + 1]} << 16) |
                                        (uint32_t{src[4 * w + 2]} << 8) | src[4 * w + 3];
        }
    }
    for (auto _ : state) {
        // Two halvings at rank 1 make a factor of 4, and the zeros end the cascade. Rank 1 turns a
        // pixel black if at least one of its four is, so one black pixel in a 4 x 4 block is
        // enough. Each call returns a new PIX that is destroyed in the same iteration, so its
        // allocation is part of the time.
        PIX *out = pixReduceRankBinaryCascade(pix, 1, 1, 0, 0);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
    pixDestroy(&pix);
}
BENCHMARK(BM_Leptonica_RankCascade1_Page)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
