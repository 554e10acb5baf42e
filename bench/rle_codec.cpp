// Run-length row codec over a synthetic text page: 4960 x 7016 1-bit pixels (A4 at 600 dpi),
// white margins, lines of glyph-like short black runs, fixed seed. Each benchmark handles every row
// of the page once per iteration; items are pages, bytes are packed page bytes.
// With Leptonica present, pixFindHorizontalRuns over the same rows runs beside ours.
#include "rows/rle_codec.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#ifdef ORVA_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

constexpr uint32_t kWidth = 4960;
constexpr uint32_t kHeight = 7016;
constexpr uint32_t kStride = (kWidth + 31) / 32 * 4;

struct Page {
    std::vector<uint8_t> bits;  // kHeight rows of kStride bytes
    std::vector<uint16_t> runs;
    std::vector<uint32_t> run_start;  // index of each row's runs
    std::vector<uint32_t> run_count;
};

void set_black(std::vector<uint8_t> &bits, uint32_t y, uint32_t x0, uint32_t len) {
    for (uint32_t x = x0; x < x0 + len && x < kWidth; ++x) {
        bits[size_t{y} * kStride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
}

// Text lines of 70 rows pitch, glyphs 24..40 pixels wide and 44 rows tall, each glyph row one to
// three strokes of 3..9 pixels; words of 2..9 glyphs separated by 30-pixel spaces.
Page make_page() {
    Page page;
    page.bits.assign(size_t{kStride} * kHeight, 0);
    std::mt19937 rng(20240607);
    const uint32_t margin = 400;
    for (uint32_t top = margin; top + 60 < kHeight - margin; top += 70) {
        uint32_t x = margin;
        while (x + 60 < kWidth - margin) {
            const uint32_t glyphs = 2 + rng() % 8;
            for (uint32_t g = 0; g < glyphs && x + 40 < kWidth - margin; ++g) {
                const uint32_t w = 24 + rng() % 17;
                const uint32_t shape = rng();
                for (uint32_t dy = 0; dy < 44; ++dy) {
                    const uint32_t strokes = 1 + (shape >> (dy % 16)) % 3;
                    for (uint32_t s = 0; s < strokes; ++s) {
                        const uint32_t off = (shape * (s + 1) + dy * 7) % (w - 9);
                        set_black(page.bits, top + dy, x + off, 3 + (shape >> (s * 4)) % 7);
                    }
                }
                x += w + 4;
            }
            x += 30;
        }
    }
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
