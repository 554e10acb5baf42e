// Whole-bitmap operations on a 4000 x 3000 24-bit conventional bitmap, through the exports,
// beside yardsticks that move the same bytes the same way.
//
//   gray scale   Z_GrayScaleBitmap (new storage) / the in-place row kernel on the same rows /
//                the kernel into fresh pages / rows copied out, converted and put back /
//                a peer's cvtColor
//   copies       Z_CopyBitmap (new storage), Z_CopyBitmapData (existing storage), Z_CopyBitmapRect2
//                of 2000 x 1500 (new storage) / memcpy of the same rows into touched pages
//                (steady) and into fresh pages (fresh)
//   colours      Z_GetBitmapColorCountExt / a plain bit-set loop over the same pixels
//
// Every pass starts cold (cold.h). "fresh" cases make new storage in each pass, as callers do;
// "steady" cases write into storage whose pages were touched before.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "cold.h"
#include "color/convert_fast_rows.h"
#include "orvakit.h"

#ifdef ORVA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;
constexpr int32_t kRectWidth = 2000, kRectHeight = 1500;

// A conventional 24-bit bitmap of random pixels, made once.
struct Picture {
    BitmapHandle bm{};
    bool ok = false;
    Picture() {
        ok = Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, kWidth, kHeight, 24,
                            Z_ORDER_BGR, nullptr, 0, nullptr, 0) == Z_SUCCESS &&
             bm.Data != nullptr;
        if (!ok) return;
        std::mt19937 rng(11);
        auto *p = static_cast<uint8_t *>(bm.Data);
        for (size_t i = 0; i < size_t(bm.BytesPerLine) * kHeight; i += 4) {
            const uint32_t v = rng();
            std::memcpy(p + i, &v, 4);
        }
    }
    ~Picture() { Z_FreeBitmap(&bm); }
    uint8_t *row(int32_t y) const {
        return static_cast<uint8_t *>(bm.Data) + size_t(y) * bm.BytesPerLine;
    }
};

Picture &picture() {
    static Picture p;
    return p;
}

bool ready(benchmark::State &state) {
    if (picture().ok) return true;
    state.SkipWithError("the picture could not be made");
    return false;
}

void set_bytes(benchmark::State &state, int64_t per_pass) {
    state.SetBytesProcessed(int64_t(state.iterations()) * per_pass);
}

// ---- Gray scale ---------------------------------------------------------------------------------

void BM_GrayScaleBitmap_fresh(benchmark::State &state) {
    if (!ready(state)) return;
    BitmapHandle work{};
    for (auto _ : state) {
        bench::untimed(state,
                       [&] { (void)Z_CopyBitmap(&work, &picture().bm, Z_BITMAPHANDLE_SIZE); });
        if (Z_GrayScaleBitmap(&work, 8) != Z_SUCCESS) state.SkipWithError("gray scale failed");
        state.PauseTiming();
        Z_FreeBitmap(&work);
        state.ResumeTiming();
    }
    set_bytes(state, int64_t(kWidth) * kHeight);
}

// The in-place kernel over the rows of a conventional bitmap, as an operation on row addresses
// would call it.
void BM_GrayKernel_in_place(benchmark::State &state) {
    if (!ready(state)) return;
    BitmapHandle work{};
    (void)Z_CopyBitmap(&work, &picture().bm, Z_BITMAPHANDLE_SIZE);
    for (auto _ : state) {
        bench::untimed(state, [&] { (void)Z_CopyBitmapData(&work, &picture().bm); });
        for (int32_t y = 0; y < kHeight; ++y) {
            auto *row = static_cast<uint8_t *>(work.Data) + size_t(y) * work.BytesPerLine;
            Z_ConvertBufferExt(row, kWidth, 24, 0, Z_ORDER_BGR, 0, nullptr, nullptr, 0, -1, -1);
        }
        benchmark::ClobberMemory();
    }
    Z_FreeBitmap(&work);
    set_bytes(state, int64_t(kWidth) * kHeight);
}

// The kernel from the picture's rows into a new 12 MB block on 2 MiB pages advised for huge pages,
// as a new gray bitmap's storage is made: what making new storage adds to the in-place kernel.
void BM_GrayKernel_into_fresh(benchmark::State &state) {
    if (!ready(state)) return;
    const size_t bytes = size_t(kWidth) * kHeight;
    for (auto _ : state) {
        bench::untimed(state, [] {});
        bench::FreshPages pages(bytes, true);
        for (int32_t y = 0; y < kHeight; ++y) {
            z::color::convert_bgr24_to_gray8(picture().row(y), pages.data + size_t(y) * kWidth,
                                             kWidth, false);
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        pages.release();
        state.ResumeTiming();
    }
    set_bytes(state, int64_t(bytes));
}

// Each row copied out with Z_GetBitmapRow, converted, and put into an 8-bit bitmap.
void BM_GrayThroughRows(benchmark::State &state) {
    if (!ready(state)) return;
    BitmapHandle gray{};
    (void)Z_CreateBitmap(&gray, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, kWidth, kHeight, 8,
                         Z_ORDER_RGB, nullptr, 0, nullptr, 0);
    std::vector<uint8_t> row(picture().bm.BytesPerLine);
    for (auto _ : state) {
        bench::untimed(state, [] {});
        for (int32_t y = 0; y < kHeight; ++y) {
            Z_GetBitmapRow(&picture().bm, row.data(), y, picture().bm.BytesPerLine);
            Z_ConvertBufferExt(row.data(), kWidth, 24, 0, Z_ORDER_BGR, 0, nullptr, nullptr, 0, -1,
                               -1);
            Z_PutBitmapRow(&gray, row.data(), y, gray.BytesPerLine);
        }
        benchmark::ClobberMemory();
    }
    Z_FreeBitmap(&gray);
    set_bytes(state, int64_t(kWidth) * kHeight);
}

#ifdef ORVA_HAVE_OPENCV
// Out of place into a matrix it keeps between passes (steady pages), one thread.
void BM_OpenCV_bgr2gray(benchmark::State &state) {
    if (!ready(state)) return;
    cv::setNumThreads(1);
    const cv::Mat src(kHeight, kWidth, CV_8UC3, picture().bm.Data, picture().bm.BytesPerLine);
    cv::Mat dst(kHeight, kWidth, CV_8UC1);
    for (auto _ : state) {
        bench::untimed(state, [] {});
        cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY);
        benchmark::ClobberMemory();
    }
    set_bytes(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_OpenCV_bgr2gray)->Unit(benchmark::kMillisecond);
#endif

// ---- Copies -----------------------------------------------------------------------------------

void BM_CopyBitmap_fresh(benchmark::State &state) {
    if (!ready(state)) return;
    BitmapHandle copy{};
    for (auto _ : state) {
        bench::untimed(state, [] {});
        if (Z_CopyBitmap(&copy, &picture().bm, Z_BITMAPHANDLE_SIZE) != Z_SUCCESS) {
            state.SkipWithError("copy failed");
        }
        state.PauseTiming();
        Z_FreeBitmap(&copy);
        state.ResumeTiming();
    }
    set_bytes(state, int64_t(picture().bm.BytesPerLine) * kHeight);
}

void BM_CopyBitmapData_steady(benchmark::State &state) {
    if (!ready(state)) return;
    BitmapHandle copy{};
    (void)Z_CopyBitmap(&copy, &picture().bm, Z_BITMAPHANDLE_SIZE);
    for (auto _ : state) {
        bench::untimed(state, [] {});
        (void)Z_CopyBitmapData(&copy, &picture().bm);
        benchmark::ClobberMemory();
    }
    Z_FreeBitmap(&copy);
    set_bytes(state, int64_t(picture().bm.BytesPerLine) * kHeight);
}

void BM_CopyBitmapRect2_fresh(benchmark::State &state) {
    if (!ready(state)) return;
    BitmapHandle copy{};
    for (auto _ : state) {
        bench::untimed(state, [] {});
        if (Z_CopyBitmapRect2(&copy, &picture().bm, Z_BITMAPHANDLE_SIZE, 1000, 750, kRectWidth,
                              kRectHeight, Z_MEM_CONVENTIONAL) != Z_SUCCESS) {
            state.SkipWithError("rectangle copy failed");
        }
        state.PauseTiming();
        Z_FreeBitmap(&copy);
        state.ResumeTiming();
    }
    set_bytes(state, int64_t(kRectWidth) * 3 * kRectHeight);
}

// memcpy of `rows` rows of `bytes` bytes from the picture (from column `left`) into a buffer
// whose pages were touched (steady) or into fresh pages mapped in the pass (fresh).
void memcpy_rows(benchmark::State &state, int32_t left, int32_t top, int32_t rows, size_t bytes,
                 bool fresh) {
    if (!ready(state)) return;
    const size_t stride = (bytes + 3) / 4 * 4;
    bench::Buffer steady = bench::touched_buffer(stride * size_t(rows), 0);
    for (auto _ : state) {
        bench::untimed(state, [] {});
        std::unique_ptr<bench::FreshPages> pages;
        if (fresh) pages = std::make_unique<bench::FreshPages>(stride * size_t(rows));
        uint8_t *dst = fresh ? pages->data : steady.get();
        for (int32_t y = 0; y < rows; ++y) {
            std::memcpy(dst + size_t(y) * stride, picture().row(top + y) + size_t(left) * 3, bytes);
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        pages.reset();
        state.ResumeTiming();
    }
    set_bytes(state, int64_t(bytes) * rows);
}

void BM_Memcpy_picture_steady(benchmark::State &state) {
    memcpy_rows(state, 0, 0, kHeight, picture().bm.BytesPerLine, false);
}
void BM_Memcpy_picture_fresh(benchmark::State &state) {
    memcpy_rows(state, 0, 0, kHeight, picture().bm.BytesPerLine, true);
}
void BM_Memcpy_rect_steady(benchmark::State &state) {
    memcpy_rows(state, 1000, 750, kRectHeight, size_t(kRectWidth) * 3, false);
}

// ---- Colour counting ----------------------------------------------------------------------------

void BM_ColorCount(benchmark::State &state) {
    if (!ready(state)) return;
    uint32_t count = 0;
    for (auto _ : state) {
        bench::untimed(state, [] {});
        if (Z_GetBitmapColorCountExt(&picture().bm, &count, nullptr) != Z_SUCCESS) {
            state.SkipWithError("colour count failed");
        }
    }
    state.counters["colours"] = count;
    set_bytes(state, int64_t(kWidth) * 3 * kHeight);
}

// The straightforward loop: one bit per 24-bit colour, a branch-free test-and-set per pixel.
void BM_BitSetLoop(benchmark::State &state) {
    if (!ready(state)) return;
    std::vector<uint64_t> bits(size_t{1} << 18);
    uint32_t count = 0;
    for (auto _ : state) {
        bench::untimed(state, [] {});
        std::fill(bits.begin(), bits.end(), 0);
        count = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t *p = picture().row(y);
            for (int32_t x = 0; x < kWidth; ++x, p += 3) {
                const uint32_t key = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
                uint64_t &w = bits[key >> 6];
                count += uint32_t((~w >> (key & 63)) & 1);
                w |= uint64_t{1} << (key & 63);
            }
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["colours"] = count;
    set_bytes(state, int64_t(kWidth) * 3 * kHeight);
}

}  // namespace

BENCHMARK(BM_GrayScaleBitmap_fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayKernel_in_place)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayKernel_into_fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayThroughRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBitmap_fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBitmapData_steady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBitmapRect2_fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_picture_steady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_picture_fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_rect_steady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitSetLoop)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
