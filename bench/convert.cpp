// Row conversion over a 4000 x 3000 image, side by side with memcpy of the source bytes (and, when
// installed, a computer-vision library's colour conversion as a peer).
//
// Each conversion runs in place row by row, as the library's operations call it; the image is
// restored outside the timed region between iterations. The memcpy baseline copies the same
// source bytes of every row to a second image. Every fast path is checked bit-exact against the
// general path once before timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "color/convert.h"
#include "orvakit.h"

#ifdef ORVA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Measures in-place row conversions between pixel formats against plain copies of equal source
// size. A Pair describes one conversion; BM_Convert makes a random image for it, has verify
// compare two conversion routes on sample rows, and only then times the exported call over every
// row. Throughput is counted in source bytes for both conversions and copies, so results for the
// same source depth can be compared directly. Two smaller benchmarks set a single palette search
// beside the copy of one 24-bit row.
constexpr int32_t kWidth = 4000, kHeight = 3000;

struct Pair {
    int32_t src_bits, dst_bits, src_order, dst_order;
    uint32_t flags;
};

// A depth of 0 still occupies 8 bits per pixel in memory, so sizes must go through this function.
int32_t stored(int32_t bits) {
    return bits == 0 ? 8 : bits;
}
size_t row_bytes(int32_t bits) {
    // Rounds up to whole 32-bit words: 24 bits gives 96031 / 32 = 3000 words, or 12000 bytes.
    return (size_t(kWidth) * stored(bits) + 31) / 32 * 4;
}

struct Image {
    size_t stride;
    std::vector<uint8_t> pixels;
    uint8_t *row(int32_t y) { return pixels.data() + size_t(y) * stride; }
};

Image random_image(const Pair &p, uint32_t seed) {
    // Conversion happens in place, so the stride must hold the wider of the two formats. For 24 to
    // 48 bits the source needs 12000 bytes, but each row gets 24000; with the source stride alone,
    // the output would run into the next row.
    Image img{std::max(row_bytes(p.src_bits), row_bytes(p.dst_bits)), {}};
    img.pixels.resize(img.stride * kHeight);
    std::mt19937 rng(seed);
    for (auto &b : img.pixels) b = uint8_t(rng());
    return img;
}

// The fast path must agree with the general path on the benchmark data itself.
bool verify(const Pair &p, const Image &source) {
    // Checks seven rows, 0 to 2994 in steps of 499, to keep the check short.
    for (int32_t y = 0; y < kHeight; y += 499) {
        // Copies the full stride, so the comparison below also covers bytes past the converted
        // pixels, and a stray write there by one route alone is caught.
        std::vector<uint8_t> a(source.pixels.begin() + y * source.stride,
                               source.pixels.begin() + (y + 1) * source.stride);
        std::vector<uint8_t> b = a;
        const z::color::ConvertArgs fa{a.data(),    kWidth,      p.src_bits, p.dst_bits,
                                       p.src_order, p.dst_order, nullptr,    nullptr,
                                       p.flags,     -1,          -1};
        z::color::ConvertArgs fb = fa;
        // The copied arguments still point at a; without this both routes would convert the same
        // memory and the comparison would mean nothing.
        fb.buffer = b.data();
        if (z::color::convert_buffer(fa, true) != Z_SUCCESS) return false;
        if (z::color::convert_buffer(fb, false) != Z_SUCCESS) return false;
        if (a != b) return false;
    }
    return true;
}

// The pair is checked before timing, so a mismatch shows up as a skipped benchmark and not as a
// speed figure.
void BM_Convert(benchmark::State &state, Pair p) {
    const Image source = random_image(p, 7);
    if (!verify(p, source)) {
        state.SkipWithError("fast path differs from the general path");
        return;
    }
    Image work = source;
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            // Overwrites the row with its converted form. The null palettes and the trailing -1
            // values match those used in verify.
            Z_ConvertBufferExt(work.row(y), kWidth, p.src_bits, p.dst_bits, p.src_order,
                               p.dst_order, nullptr, nullptr, p.flags, -1, -1);
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        // Puts the source pixels back, since the next iteration would otherwise convert the
        // previous output.
        std::memcpy(work.pixels.data(), source.pixels.data(), source.pixels.size());
        state.ResumeTiming();
    }
    // Counts source bytes only, without the extra stride that a widening conversion needs.
    state.SetBytesProcessed(int64_t(state.iterations()) * kHeight * int64_t(row_bytes(p.src_bits)));
}

void BM_Memcpy(benchmark::State &state, int32_t src_bits) {
    // Filling with 1 touches the pages of a, and copying it touches those of b, so first-use page
    // faults stay out of the timing.
    Image a{row_bytes(src_bits), std::vector<uint8_t>(row_bytes(src_bits) * kHeight, 1)};
    Image b = a;
    // Pixel bytes without padding; at 4000 pixels this equals row_bytes for the depths registered
    // below, for example 24000 at 48 bits.
    const size_t n = size_t(kWidth) * stored(src_bits) / 8;
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) std::memcpy(b.row(y), a.row(y), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHeight * int64_t(n));
}

// A 256-colour nearest search against one pass over a 4000-pixel 24-bit row (memcpy).
void BM_NearestSearch256(benchmark::State &state) {
    const PaletteEntry *palette = Z_IntGetFixedPalette(8);
    std::mt19937 rng(3);
    uint32_t sink = 0;
    for (auto _ : state) {
        const uint32_t c = rng();
        // The low three bytes of one random number form the colour. Summing the results keeps the
        // searches from being optimised away; the sum may wrap without harm.
        sink += Z_FindPaletteIndex(palette, 256, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    benchmark::DoNotOptimize(sink);
}

void BM_MemcpyOneRow24(benchmark::State &state) {
    // One row is 4000 * 3 = 12000 bytes, the yardstick for the time of one search.
    std::vector<uint8_t> a(size_t(kWidth) * 3, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
}

#ifdef ORVA_HAVE_OPENCV
// The peer runs single-threaded, like the library.
void BM_Peer(benchmark::State &state, int src_type, int dst_type, int code) {
    cv::setNumThreads(1);
    // The destination already has the right size and type, so the conversion has no need to
    // allocate it inside the loop.
    cv::Mat src(kHeight, kWidth, src_type), dst(kHeight, kWidth, dst_type);
    cv::randu(src, 0, 255);
    for (auto _ : state) {
        if (code >= 0) {
            cv::cvtColor(src, dst, code);
        } else {
            // A negative code selects plain depth scaling. The factor 257 maps the full 8-bit
            // range onto 16 bits: 255 * 257 = 65535.
            src.convertTo(dst, dst_type, 257.0);
        }
        benchmark::ClobberMemory();
    }
}
#endif

// The fields are source bits, destination bits, source order, destination order and flags. The
// destination depth 0 here is sized as 8 bits by stored.
const Pair kBgr24ToGray{24, 0, 1, 0, 0};
// The source has no fourth channel, so this pair passes the alpha fill flag.
const Pair kBgr24ToBgra32{24, 32, 1, 1, Z_CONVERT_ALPHA_FILL};
const Pair kBgra32ToBgr24{32, 24, 1, 1, 0};
const Pair kRgb24ToBgr24{24, 24, 0, 1, 0};
const Pair kIndex8ToBgr24{8, 24, 0, 1, 0};
const Pair kIndex8ToBgra32{8, 32, 0, 1, Z_CONVERT_ALPHA_FILL};
const Pair kBgr24ToBgr48{24, 48, 1, 1, 0};
const Pair kBgr48ToBgr24{48, 24, 1, 1, 0};
const Pair k555ToBgr24{16, 24, 1, 1, 0};
const Pair kBgr24To555{24, 16, 1, 1, 0};
const Pair kBgr24ToIndex8{24, 8, 1, 0, 0};

}  // namespace

BENCHMARK_CAPTURE(BM_Memcpy, src8, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, src16, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, src24, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, src32, 32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, src48, 48)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, bgr24_to_gray8, kBgr24ToGray)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, bgr24_to_bgra32, kBgr24ToBgra32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, bgra32_to_bgr24, kBgra32ToBgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, rgb24_to_bgr24, kRgb24ToBgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, index8_to_bgr24, kIndex8ToBgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, index8_to_bgra32, kIndex8ToBgra32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, bgr24_to_bgr48, kBgr24ToBgr48)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, bgr48_to_bgr24, kBgr48ToBgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, x555_to_bgr24, k555ToBgr24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, bgr24_to_x555, kBgr24To555)->Unit(benchmark::kMillisecond);
// Fixed at one iteration: a single pass already converts 12 million pixels, and the library would
// otherwise choose the repeat count itself.
BENCHMARK_CAPTURE(BM_Convert, bgr24_to_index8_search, kBgr24ToIndex8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_NearestSearch256);
BENCHMARK(BM_MemcpyOneRow24);
#ifdef ORVA_HAVE_OPENCV
BENCHMARK_CAPTURE(BM_Peer, cv_bgr2gray, CV_8UC3, CV_8UC1, cv::COLOR_BGR2GRAY)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, cv_bgr2bgra, CV_8UC3, CV_8UC4, cv::COLOR_BGR2BGRA)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, cv_bgra2bgr, CV_8UC4, CV_8UC3, cv::COLOR_BGRA2BGR)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, cv_rgb2bgr, CV_8UC3, CV_8UC3, cv::COLOR_RGB2BGR)
    ->Unit(benchmark::kMillisecond);
// The -1 takes the convertTo branch of BM_Peer, because this case changes depth and not channel
// order.
BENCHMARK_CAPTURE(BM_Peer, cv_8u_to_16u, CV_8UC3, CV_16UC3, -1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
