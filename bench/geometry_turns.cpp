// Flip, reverse and quarter and half turns of a 4000 x 3000 24-bit picture and of a 600-dpi 1-bit
// text page, side by side with memcpy of the picture and, when installed, a computer-vision
// library's flip and rotate and a document-image library's 1-bit flips and quarter turn (one
// thread each).
//
// First-touch page faults: a quarter turn gives the bitmap new storage, so the export's figure
// ("fresh") includes allocating and first touching the turned picture. The "steady" figure times
// the turn itself into a destination that was touched before, as a peer that reuses its output
// buffer runs. Peers are measured both ways too: "fresh" makes a new output each iteration.
//
// The compressed page: the export (which expands pictures of up to 18,000,000 bytes through an
// uncompressed duplicate) and the run-list turn that keeps the storage compressed, each with the
// peak of resident memory it added (peak_MiB) beside the compressed size of the page
// (compressed_MiB), of the turned result (turned_MiB) and of the expanded page (expanded_MiB).
// Text strokes run across the page, so the turned page needs several times the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "geometry/span_progress.h"
#include "geometry/turn.h"
#include "orvakit.h"
#include "store/duplicate.h"
#include "text_page.h"

#ifdef ORVA_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif
#ifdef ORVA_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;
constexpr size_t kPictureBytes = size_t(kWidth) * kHeight * 3;

// ---- Pictures -----------------------------------------------------------------------------------

struct Bitmap {
    BitmapHandle bm{};
    Bitmap(int32_t w, int32_t h, int32_t bpp, uint32_t type = Z_MEM_CONVENTIONAL) {
        Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, w, h, bpp);
        if (Z_AllocateBitmap(&bm, type) != Z_SUCCESS) std::abort();
        bm.ViewPerspective = Z_VIEW_TOP_LEFT;
    }
    ~Bitmap() { Z_FreeBitmap(&bm); }
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;
};

std::vector<uint8_t> random_bytes(size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(11);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint32_t r = rng();
        std::memcpy(&v[i], &r, 4);
    }
    return v;
}

void fill_picture(BitmapHandle &bm) {
    const std::vector<uint8_t> bytes = random_bytes(size_t(bm.BytesPerLine) * bm.Height);
    for (int32_t y = 0; y < bm.Height; ++y) {
        Z_PutBitmapRow(&bm, bytes.data() + size_t(y) * bm.BytesPerLine, y, bm.BytesPerLine);
    }
}

void fill_page(BitmapHandle &bm) {
    const std::vector<uint8_t> page = bench::make_text_page();
    for (int32_t y = 0; y < bm.Height; ++y) {
        Z_PutBitmapRow(&bm, page.data() + size_t(y) * bench::kPageStride, y, bench::kPageStride);
    }
}

// A turned destination made as Z_RotateBitmap90 makes it, first touched once.
struct TurnTarget {
    BitmapHandle bm{};
    explicit TurnTarget(BitmapHandle &src) {
        if (z::store::dup_new_dim(&bm, &src, Z_BITMAPHANDLE_SIZE, src.Height, src.Width,
                                  src.BitsPerPixel, Z_DUP_ALLOCATE) != Z_SUCCESS) {
            std::abort();
        }
        std::vector<uint8_t> zero(bm.BytesPerLine, 0);
        for (int32_t y = 0; y < bm.Height; ++y)
            Z_PutBitmapRow(&bm, zero.data(), y, bm.BytesPerLine);
    }
    ~TurnTarget() { (void)z::store::free_duplicate(&bm, Z_DUP_ALLOCATE); }
};

// ---- Resident memory ----------------------------------------------------------------------------

// Resident and peak-resident kB of this process (VmRSS, VmHWM).
long status_kb(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// Resets the peak to the current resident size (Linux 4.0 and later).
void reset_peak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// ---- 24-bit picture -----------------------------------------------------------------------------

void BM_Memcpy24(benchmark::State &state) {
    std::vector<uint8_t> a = random_bytes(kPictureBytes), b(kPictureBytes, 1);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kPictureBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPictureBytes));
}

template <class Op>
void run_in_place(benchmark::State &state, int32_t w, int32_t h, int32_t bpp, bool page, Op op) {
    Bitmap pic(w, h, bpp);
    if (page) {
        fill_page(pic.bm);
    } else {
        fill_picture(pic.bm);
    }
    for (auto _ : state) {
        if (op(&pic.bm) != Z_SUCCESS) state.SkipWithError("operation failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * pic.bm.BytesPerLine * pic.bm.Height);
}

Z_STATUS half_turn(BitmapHandle *bm) {
    return z::geometry::rotate_bitmap_180(bm, 0, 100);
}

void BM_Flip24(benchmark::State &state) {
    run_in_place(state, kWidth, kHeight, 24, false, Z_FlipBitmap);
}
void BM_Reverse24(benchmark::State &state) {
    run_in_place(state, kWidth, kHeight, 24, false, Z_ReverseBitmap);
}
void BM_HalfTurn24(benchmark::State &state) {
    run_in_place(state, kWidth, kHeight, 24, false, half_turn);
}

// The export: new storage every time (fresh memory).
void turn_export(benchmark::State &state, int32_t w, int32_t h, int32_t bpp, bool page,
                 int32_t cw) {
    Bitmap pic(w, h, bpp);
    if (page) {
        fill_page(pic.bm);
    } else {
        fill_picture(pic.bm);
    }
    for (auto _ : state) {
        if (Z_RotateBitmap90(&pic.bm, cw, 0, 100) != Z_SUCCESS) state.SkipWithError("turn failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * pic.bm.BytesPerLine * pic.bm.Height);
}

// The turn alone into a destination touched before (steady state).
void turn_steady(benchmark::State &state, int32_t w, int32_t h, int32_t bpp, bool page, bool cw) {
    Bitmap pic(w, h, bpp);
    if (page) {
        fill_page(pic.bm);
    } else {
        fill_picture(pic.bm);
    }
    TurnTarget dst(pic.bm);
    for (auto _ : state) {
        z::geometry::SpanProgress progress(0, 100, pic.bm.Height);
        if (z::geometry::turn_rows(pic.bm, dst.bm, cw, progress) != Z_SUCCESS) {
            state.SkipWithError("turn failed");
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * pic.bm.BytesPerLine * pic.bm.Height);
}

void BM_Turn24(benchmark::State &state, int32_t cw, bool fresh) {
    if (fresh) {
        turn_export(state, kWidth, kHeight, 24, false, cw);
    } else {
        turn_steady(state, kWidth, kHeight, 24, false, cw != 0);
    }
}

#ifdef ORVA_HAVE_OPENCV
cv::Mat random_mat() {
    cv::setNumThreads(1);
    cv::Mat m(kHeight, kWidth, CV_8UC3);
    const std::vector<uint8_t> bytes = random_bytes(kPictureBytes);
    std::memcpy(m.data, bytes.data(), kPictureBytes);
    return m;
}

void BM_CvFlip24(benchmark::State &state, int code) {
    cv::Mat src = random_mat(), dst;
    cv::flip(src, dst, code);
    for (auto _ : state) {
        cv::flip(src, dst, code);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPictureBytes));
}

void BM_CvRotate24(benchmark::State &state, int code, bool fresh) {
    cv::Mat src = random_mat(), dst;
    cv::rotate(src, dst, code);
    for (auto _ : state) {
        if (fresh) dst = cv::Mat();
        cv::rotate(src, dst, code);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPictureBytes));
}
#endif

// ---- 1-bit page ---------------------------------------------------------------------------------

void BM_Flip1(benchmark::State &state) {
    run_in_place(state, bench::kPageWidth, bench::kPageHeight, 1, true, Z_FlipBitmap);
}
void BM_Reverse1(benchmark::State &state) {
    run_in_place(state, bench::kPageWidth, bench::kPageHeight, 1, true, Z_ReverseBitmap);
}
void BM_Turn1(benchmark::State &state, bool fresh) {
    if (fresh) {
        turn_export(state, bench::kPageWidth, bench::kPageHeight, 1, true, 1);
    } else {
        turn_steady(state, bench::kPageWidth, bench::kPageHeight, 1, true, true);
    }
}

#ifdef ORVA_HAVE_LEPTONICA
// The page in the peer's layout: 32-bit words, pixel 0 in the most significant bit.
PIX *page_pix() {
    PIX *pix = pixCreate(bench::kPageWidth, bench::kPageHeight, 1);
    const std::vector<uint8_t> page = bench::make_text_page();
    l_uint32 *data = pixGetData(pix);
    const size_t words = page.size() / 4;
    for (size_t i = 0; i < words; ++i) {
        data[i] = (l_uint32(page[4 * i]) << 24) | (l_uint32(page[4 * i + 1]) << 16) |
                  (l_uint32(page[4 * i + 2]) << 8) | page[4 * i + 3];
    }
    return pix;
}

// In place, as the peer allows with the same image as source and destination.
void BM_LeptFlip(benchmark::State &state, PIX *(*flip)(PIX *, PIX *)) {
    PIX *pix = page_pix();
    for (auto _ : state) {
        flip(pix, pix);
        benchmark::ClobberMemory();
    }
    pixDestroy(&pix);
}

void BM_LeptRotate90(benchmark::State &state) {
    PIX *pix = page_pix();
    for (auto _ : state) {
        PIX *turned = pixRotate90(pix, 1);
        benchmark::DoNotOptimize(turned);
        pixDestroy(&turned);
    }
    pixDestroy(&pix);
}
#endif

// ---- Compressed page ----------------------------------------------------------------------------

void BM_CompressedTurn1(benchmark::State &state, bool keep_compressed) {
    Bitmap pic(bench::kPageWidth, bench::kPageHeight, 1, Z_MEM_COMPRESSED);
    fill_page(pic.bm);
    Z_TrimBitmapHeap(&pic.bm);
    const double compressed = pic.bm.Size;
    double peak = 0, turned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BitmapHandle src;
        Z_CopyBitmap(&src, &pic.bm, Z_BITMAPHANDLE_SIZE);
        reset_peak();
        const long before = status_kb("VmRSS:");
        state.ResumeTiming();
        if (keep_compressed) {
            BitmapHandle dst{};
            if (z::store::dup_new_dim(&dst, &src, Z_BITMAPHANDLE_SIZE, src.Height, src.Width, 1,
                                      Z_DUP_ALLOCATE) != Z_SUCCESS) {
                state.SkipWithError("no destination");
                break;
            }
            z::geometry::SpanProgress progress(0, 100, 1);
            if (z::geometry::turn_compressed_rows(src, dst, true, progress) != Z_SUCCESS) {
                state.SkipWithError("turn failed");
            }
            state.PauseTiming();
            peak = std::max(peak, double(status_kb("VmHWM:") - before) / 1024);
            turned = double(dst.Size) / (1 << 20);
            (void)z::store::free_duplicate(&dst, Z_DUP_ALLOCATE);
        } else {
            if (Z_RotateBitmap90(&src, 1, 0, 100) != Z_SUCCESS) state.SkipWithError("turn failed");
            state.PauseTiming();
            peak = std::max(peak, double(status_kb("VmHWM:") - before) / 1024);
            turned = double(src.Size) / (1 << 20);
        }
        Z_FreeBitmap(&src);
        state.ResumeTiming();
    }
    state.counters["compressed_MiB"] = compressed / (1 << 20);
    state.counters["expanded_MiB"] = double(bench::kPageStride) * bench::kPageHeight / (1 << 20);
    state.counters["peak_MiB"] = peak;
    state.counters["turned_MiB"] = turned;
}

}  // namespace

BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Flip24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reverse24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HalfTurn24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Turn24, cw_steady, 1, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Turn24, ccw_steady, 0, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Turn24, cw_fresh, 1, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Turn24, ccw_fresh, 0, true)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef ORVA_HAVE_OPENCV
BENCHMARK_CAPTURE(BM_CvFlip24, rows, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CvFlip24, columns, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CvRotate24, cw_steady, cv::ROTATE_90_CLOCKWISE, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CvRotate24, ccw_steady, cv::ROTATE_90_COUNTERCLOCKWISE, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CvRotate24, cw_fresh, cv::ROTATE_90_CLOCKWISE, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CvRotate24, ccw_fresh, cv::ROTATE_90_COUNTERCLOCKWISE, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CvRotate24, half_steady, cv::ROTATE_180, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif
BENCHMARK(BM_Flip1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reverse1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Turn1, cw_steady, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Turn1, cw_fresh, true)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef ORVA_HAVE_LEPTONICA
BENCHMARK_CAPTURE(BM_LeptFlip, TB, pixFlipTB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LeptFlip, LR, pixFlipLR)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LeptRotate90)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK_CAPTURE(BM_CompressedTurn1, run_lists, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CompressedTurn1, export, false)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
