// Run-length row codec over a synthetic text page: 4960 x 7016 1-bit pixels (A4 at 600 dpi),
// white margins, lines of glyph-like short black runs, fixed seed. Each benchmark handles every row
// of the page once per iteration; items are pages, bytes are packed page bytes. The internal row
// encoder and decoder are timed as well as the export Z_CompressRows.
// With Leptonica present, pixFindHorizontalRuns over the same rows runs beside ours.
#include "rows/rle_codec.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "orvakit.h"
#include "text_page.h"

#ifdef ORVA_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

constexpr uint32_t kWidth = bench::kPageWidth;
constexpr uint32_t kHeight = bench::kPageHeight;
constexpr uint32_t kStride = bench::kPageStride;

struct Page {
    std::vector<uint8_t> bits;  // kHeight rows of kStride bytes
    std::vector<uint16_t> runs;
    std::vector<uint32_t> run_start;  // index of each row's runs
    std::vector<uint32_t> run_count;
};

Page make_page() {
    Page page;
    page.bits = bench::make_text_page();
    page.runs.resize(size_t{kHeight} * z::rows::max_run_count(kWidth));
    uint32_t at = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        const uint32_t n =
            z::rows::encode_row(&page.bits[size_t{y} * kStride], 0, kWidth, &page.runs[at]);
        page.run_start.push_back(at);
        page.run_count.push_back(n);
        at += n;
    }
    page.runs.resize(at);
    return page;
}

const Page &page() {
    static const Page p = make_page();
    return p;
}

void report(benchmark::State &state) {
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t{kStride} * kHeight);
}

void BM_EncodePage(benchmark::State &state) {
    const Page &p = page();
    std::vector<uint16_t> runs(z::rows::max_run_count(kWidth));
    for (auto _ : state) {
        uint64_t total = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            total += z::rows::encode_row(&p.bits[size_t{y} * kStride], 0, kWidth, runs.data());
        }
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    state.counters["runs_per_page"] = static_cast<double>(p.runs.size());
    report(state);
}
BENCHMARK(BM_EncodePage);

void BM_DecodePage(benchmark::State &state) {
    const Page &p = page();
    std::vector<uint8_t> row(kStride);
    for (auto _ : state) {
        for (uint32_t y = 0; y < kHeight; ++y) {
            z::rows::decode_row(&p.runs[p.run_start[y]], p.run_count[y], 0, kWidth, row.data());
            benchmark::DoNotOptimize(row.data());
        }
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_DecodePage);

// The export over the whole page, into a buffer whose pages were touched before.
void BM_CompressRowsPage(benchmark::State &state) {
    const Page &p = page();
    std::vector<uint8_t> dest(size_t{kHeight} * (4 + 2 * (kWidth + 1)), 1);
    for (auto _ : state) {
        if (Z_CompressRows(dest.data(), p.bits.data(), int32_t(kWidth), int32_t(kHeight)) !=
            Z_SUCCESS) {
            state.SkipWithError("compression failed");
        }
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_CompressRowsPage);

#ifdef ORVA_HAVE_LEPTONICA
void BM_LeptonicaFindHorizontalRuns(benchmark::State &state) {
    const Page &p = page();
    setMsgSeverity(L_SEVERITY_NONE);
    PIX *pix = pixCreate(kWidth, kHeight, 1);
    l_uint32 *data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    // Its words hold pixels from the most significant bit of a host-order 32-bit word.
    for (uint32_t y = 0; y < kHeight; ++y) {
        const uint8_t *src = &p.bits[size_t{y} * kStride];
        for (int32_t w = 0; w < wpl; ++w) {
            data[size_t{y} * wpl + w] = (uint32_t{src[4 * w]} << 24) |
                                        (uint32_t{src[4 * w + 1]} << 16) |
                                        (uint32_t{src[4 * w + 2]} << 8) | src[4 * w + 3];
        }
    }
    std::vector<l_int32> xstart(kWidth + 1);
    std::vector<l_int32> xend(kWidth + 1);
    for (auto _ : state) {
        int64_t total = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            l_int32 n = 0;
            pixFindHorizontalRuns(pix, static_cast<l_int32>(y), xstart.data(), xend.data(), &n);
            total += n;
        }
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    pixDestroy(&pix);
    report(state);
}
BENCHMARK(BM_LeptonicaFindHorizontalRuns);
#endif

}  // namespace

BENCHMARK_MAIN();
