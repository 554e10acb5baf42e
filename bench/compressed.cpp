// Compressed 1-bit storage against conventional storage on a synthetic text page: 4960 x 7016
// pixels (A4 at 600 dpi), white margins, lines of glyph-like short black runs, fixed seed.
//
// Each iteration moves every row of the page once: packed rows written into a fresh bitmap,
// packed rows read back, or the whole page read as run lists (Z_GetBitmapRowCompressed: moved
// without expansion from compressed storage, encoded on the way from conventional storage).
// Items are pages, bytes are packed page bytes. Counters report the memory each kind holds for
// the page: storage_bytes (heap or pixel block, plus the row table for compressed storage) and
// trimmed_bytes after Z_TrimBitmapHeap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "orvakit.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"
#include "text_page.h"

namespace {

constexpr int32_t kWidth = bench::kPageWidth;
constexpr int32_t kHeight = bench::kPageHeight;
constexpr uint32_t kStride = bench::kPageStride;
constexpr int64_t kPageBytes = int64_t{kStride} * kHeight;

std::vector<uint8_t> make_page() { return bench::make_text_page(); }

const std::vector<uint8_t> &page() {
    static const std::vector<uint8_t> p = make_page();
    return p;
}

struct PageBitmap {
    BitmapHandle bm{};
    bool ok = false;

    explicit PageBitmap(bool compressed) {
        ok = Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, kWidth, kHeight, 1) == Z_SUCCESS &&
             Z_AllocateBitmap(&bm, compressed ? Z_MEM_COMPRESSED : Z_MEM_CONVENTIONAL) == Z_SUCCESS;
    }
    ~PageBitmap() { Z_FreeBitmap(&bm); }

    bool write_page() {
        const std::vector<uint8_t> &p = page();
        for (int32_t y = 0; y < kHeight; ++y) {
            if (Z_PutBitmapRow(&bm, &p[size_t(y) * kStride], y, kStride) != int32_t{kStride}) {
                return false;
            }
        }
        return true;
    }

    // Bytes held for the pixels: the heap and the row table, or the pixel block.
    double storage_bytes() const {
        if (!(bm.Flags & Z_FLAG_COMPRESSED)) return static_cast<double>(bm.Size);
        const z::store::CompressedStore &d = z::store::compressed_store(bm);
        return static_cast<double>(z::store::heap_size(d.heap)) + sizeof(d) + 8.0 * kHeight +
               d.work_buffer_size;
    }
};

void report(benchmark::State &state, PageBitmap &b) {
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * kPageBytes);
    state.counters["storage_bytes"] = b.storage_bytes();
    if (b.bm.Flags & Z_FLAG_COMPRESSED) {
        (void)Z_TrimBitmapHeap(&b.bm);
        state.counters["trimmed_bytes"] = b.storage_bytes();
        uint32_t runs = 0;
        const z::store::CompressedStore &d = z::store::compressed_store(b.bm);
        for (int32_t y = 0; y < kHeight; ++y) runs += d.rows()[y].runs;
        state.counters["runs_per_page"] = runs;
    } else {
        state.counters["trimmed_bytes"] = b.storage_bytes();
    }
}

void BM_WritePage(benchmark::State &state) {
    const bool compressed = state.range(0) != 0;
    (void)page();
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<PageBitmap>(compressed);
        state.ResumeTiming();
        if (!b->ok || !b->write_page()) {
            state.SkipWithError("write failed");
            return;
        }
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
    PageBitmap last(compressed);
    if (!last.write_page()) return;
    report(state, last);
}

void BM_ReadPage(benchmark::State &state) {
    const bool compressed = state.range(0) != 0;
    PageBitmap b(compressed);
    if (!b.ok || !b.write_page()) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<uint8_t> row(kStride);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            if (Z_GetBitmapRow(&b.bm, row.data(), y, kStride) != int32_t{kStride}) {
                state.SkipWithError("read failed");
                return;
            }
        }
        benchmark::DoNotOptimize(row.data());
    }
    report(state, b);
}

void BM_ReadPageAsRuns(benchmark::State &state) {
    const bool compressed = state.range(0) != 0;
    PageBitmap b(compressed);
    if (!b.ok || !b.write_page()) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<uint8_t> runs(size_t{kHeight} * (4 + 2 * (size_t{kWidth} + 1)));
    std::vector<uint8_t> work(kStride);
    for (auto _ : state) {
        if (Z_GetBitmapRowCompressed(&b.bm, work.data(), runs.data(), 0, kHeight) != Z_SUCCESS) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(runs.data());
    }
    report(state, b);
}

}  // namespace

BENCHMARK(BM_WritePage)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPage)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPageAsRuns)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
