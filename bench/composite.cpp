// Compositing: combining two 4000 x 3000 24-bit pictures (XOR, saturating ADD, AVERAGE), XOR of
// two 600-dpi 1-bit text pages, and a bilinear warp of a 2000 x 1500 picture into a
// quadrilateral; beside the peers when installed. Every case works on conventional storage in
// place, as the peers do; pictures are larger than the last-level cache.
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

constexpr int32_t kWidth = 4000, kHeight = 3000;

// Owns a conventional bitmap of random bytes, the same for a given seed, and frees it when the
// benchmark function returns. Building it costs a pass over all rows, so instances are made before
// the timed loop.
struct Picture {
    BitmapHandle bm{};
    Picture(int32_t w, int32_t h, int32_t bpp, uint32_t seed) {
        Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, bpp,
                       bpp <= 8 ? 0 : Z_ORDER_BGR, nullptr, 0, nullptr, 0);
        std::mt19937 rng(seed);
        std::vector<uint8_t> row(bm.BytesPerLine);
        for (int32_t y = 0; y < h; ++y) {
            for (auto &b : row) b = static_cast<uint8_t>(rng());
            Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
        }
    }
    ~Picture() { Z_FreeBitmap(&bm); }
};

// The result stays in dst and is the input of the next pass, so the data changes as the loop runs.
// XOR swaps between two states, ADD climbs to its limit (50 plus 100 gives 150, 250, then 255) and
// AVERAGE moves towards src. The amount of work asked for is the same each time.
void BM_Combine24(benchmark::State &state, uint32_t flags) {
    Picture src(kWidth, kHeight, 24, 1), dst(kWidth, kHeight, 24, 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Z_CombineBitmap(&dst.bm, 0, 0, kWidth, kHeight, &src.bm, 0, 0, flags));
    }
    // Counts the bytes of one picture, 36000000 a pass, though two are read. BM_OpenCV24 counts
    // the same way, so the rates can be compared.
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}
BENCHMARK_CAPTURE(BM_Combine24, xor, Z_CB_OP_XOR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Combine24, add, Z_CB_OP_ADD)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Combine24, average, Z_CB_OP_AVERAGE)->Unit(benchmark::kMillisecond);

// Both bitmaps hold the same page, so the first XOR clears b, the second brings the page back, and
// so on. No byte rate is set, so the case is compared by time.
void BM_CombinePages(benchmark::State &state) {
    const std::vector<uint8_t> page = bench::make_text_page();
    BitmapHandle a{}, b{};
    for (BitmapHandle *bm : {&a, &b}) {
        Z_CreateBitmap(bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, bench::kPageWidth,
                       bench::kPageHeight, 1, 0, nullptr, 0, nullptr, 0);
        for (uint32_t y = 0; y < bench::kPageHeight; ++y) {
            Z_PutBitmapRow(bm, page.data() + size_t{y} * bench::kPageStride,
                           static_cast<int32_t>(y), bench::kPageStride);
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Z_CombineBitmap(&b, 0, 0, bench::kPageWidth, bench::kPageHeight,
                                                 &a, 0, 0, Z_CB_OP_XOR));
    }
    Z_FreeBitmap(&a);
    Z_FreeBitmap(&b);
}
BENCHMARK(BM_CombinePages)->Name("BM_CombinePages/xor")->Unit(benchmark::kMillisecond);

constexpr int32_t kWarpW = 2000, kWarpH = 1500;
// Corners as x, y pairs: top left, top right, bottom right, bottom left. All lie inside the 2000 x
// 1500 destination. BM_OpenCVWarp pairs them with its source corners in this same order, so a
// change of order has to be made in both.
const int32_t kQuad[8] = {120, 80, 1900, 200, 1750, 1420, 60, 1300};

// src is only read and the quadrilateral is the same in each pass, so unlike the combining cases
// the passes don't build on one another.
void BM_Warp(benchmark::State &state) {
    Picture src(kWarpW, kWarpH, 24, 3), dst(kWarpW, kWarpH, 24, 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Z_CombineBitmapWarp(&dst.bm, kQuad, &src.bm, 0, 0, kWarpW, kWarpH, 1));
    }
}
BENCHMARK(BM_Warp)->Name("BM_Warp/bilinear")->Unit(benchmark::kMillisecond);

#ifdef ORVA_HAVE_OPENCV
// op picks the operation: 0 XOR, 1 saturating add, 2 average. b is both an input and the output,
// so its contents evolve from pass to pass as dst does in BM_Combine24. OpenCV is held to one
// thread.
void BM_OpenCV24(benchmark::State &state, int op) {
    cv::setNumThreads(1);
    cv::Mat a(kHeight, kWidth, CV_8UC3), b(kHeight, kWidth, CV_8UC3);
    // The upper bound of randu is exclusive, so bytes cover 0..255.
    cv::randu(a, 0, 256);
    cv::randu(b, 0, 256);
    for (auto _ : state) {
        if (op == 0) cv::bitwise_xor(a, b, b);
        if (op == 1) cv::add(a, b, b);
        if (op == 2) cv::addWeighted(a, 0.5, b, 0.5, 0, b);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}
BENCHMARK_CAPTURE(BM_OpenCV24, xor, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCV24, add, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCV24, average, 2)->Unit(benchmark::kMillisecond);

void BM_OpenCVWarp(benchmark::State &state) {
    cv::setNumThreads(1);
    cv::Mat src(kWarpH, kWarpW, CV_8UC3), dst(kWarpH, kWarpW, CV_8UC3);
    cv::randu(src, 0, 256);
    cv::randu(dst, 0, 256);
    // The corners are the outermost pixels, so the far ones are at 1999 and 1499 rather than at
    // the width and height.
    const cv::Point2f from[4] = {
        {0, 0}, {kWarpW - 1.f, 0}, {kWarpW - 1.f, kWarpH - 1.f}, {0, kWarpH - 1.f}};
    const cv::Point2f to[4] = {{float(kQuad[0]), float(kQuad[1])},
                               {float(kQuad[2]), float(kQuad[3])},
                               {float(kQuad[4]), float(kQuad[5])},
                               {float(kQuad[6]), float(kQuad[7])}};
    // The matrix is worked out once, outside the timed loop, so the passes measure the warp alone.
    const cv::Mat m = cv::getPerspectiveTransform(from, to);
    for (auto _ : state) {
        // BORDER_TRANSPARENT leaves destination pixels outside the quadrilateral as they were, so
        // the warp is composited over dst instead of clearing around it.
        cv::warpPerspective(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCVWarp)->Name("BM_OpenCVWarp/bilinear")->Unit(benchmark::kMillisecond);
#endif

#ifdef ORVA_HAVE_LEPTONICA
void BM_LeptonicaPages(benchmark::State &state) {
    const std::vector<uint8_t> page = bench::make_text_page();
    PIX *a = pixCreate(bench::kPageWidth, bench::kPageHeight, 1);
    PIX *b = pixCreate(bench::kPageWidth, bench::kPageHeight, 1);
    for (PIX *p : {a, b}) {
        l_uint32 *data = pixGetData(p);
        const l_int32 wpl = pixGetWpl(p);
        for (uint32_t y = 0; y < bench::kPageHeight; ++y) {
            const uint8_t *row = page.data() + size_t{y} * bench::kPageStride;
            for (l_int32 w = 0; w < wpl; ++w) {
                // Leptonica keeps pixels in 32-bit words with the leftmost in the top bit, so each
                // word is put together from four page bytes, first byte highest: 80 00 00 01
                // becomes 0x80000001. This reads 4 * wpl bytes of a row, which kPageStride has to
                // cover.
                data[y * wpl + w] = (l_uint32{row[4 * w]} << 24) |
                                    (l_uint32{row[4 * w + 1]} << 16) |
                                    (l_uint32{row[4 * w + 2]} << 8) | row[4 * w + 3];
            }
        }
    }
    for (auto _ : state) {
        // b is the destination and is changed in place, so it alternates between blank and the
        // page, as in BM_CombinePages.
        pixRasterop(b, 0, 0, bench::kPageWidth, bench::kPageHeight, PIX_SRC ^ PIX_DST, a, 0, 0);
        benchmark::ClobberMemory();
    }
    pixDestroy(&a);
    pixDestroy(&b);
}
BENCHMARK(BM_LeptonicaPages)->Name("BM_LeptonicaPages/xor")->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
