// Row conversion of a 4000 x 3000 picture through the export Z_ConvertBufferExt, side by side
// with a memcpy of the bytes the conversion writes and with the colour conversions of three
// widely used image libraries (when installed).
//
// Every case is cold: before each pass the picture is restored and the caches are evicted with
// the clock stopped (cold.h). The library converts in place row by row, as its operations call
// it; the memcpy yardstick writes the same destination bytes into the same kind of picture from a
// second one; the peers convert out of place into a buffer they own, their usual form. Every fast
// path is checked bit-exact against the general path on the benchmark data before timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "cold.h"
#include "color/convert.h"
#include "orvakit.h"

#ifdef ORVA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef ORVA_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif
#ifdef ORVA_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

// Every depth used below gives a row of whole 32-bit words at this width, so row_bytes and
// pixel_bytes agree: 24 bits makes 12000 bytes either way.
constexpr int32_t kWidth = 4000, kHeight = 3000;

// One conversion case, in the terms the converter takes. A dst_bits of 0 is passed on as 0, and
// only the size helpers below read it as one byte per pixel.
struct Pair {
    int32_t src_bits, dst_bits, src_order, dst_order;
    uint32_t flags;
};

// Maps the depth 0 to the 8 bits it occupies in memory. It must be applied before any size is
// computed, or a gray destination would count as zero bytes.
int32_t stored(int32_t bits) {
    return bits == 0 ? 8 : bits;
}
// Rounds the row up to whole 32-bit words: 4000 pixels at 24 bits are 96000 bits, which gives 3000
// words or 12000 bytes.
size_t row_bytes(int32_t bits) {
    return (size_t(kWidth) * stored(bits) + 31) / 32 * 4;
}
// Bytes of pixel data without row padding, which is what the throughput figures count.
size_t pixel_bytes(int32_t bits) {
    return size_t(kWidth) * stored(bits) / 8;
}

// Rows lie stride bytes apart in one block. row() does not check y, so callers keep it below
// kHeight.
struct Image {
    size_t stride;
    std::vector<uint8_t> pixels;
    uint8_t *row(int32_t y) { return pixels.data() + size_t(y) * stride; }
};

Image random_image(const Pair &p, uint32_t seed) {
    // The conversion runs in place, so the stride has to fit the wider side. For 24 to 48 bits
    // that is 24000 bytes, of which the source fills the first 12000.
    Image img{std::max(row_bytes(p.src_bits), row_bytes(p.dst_bits)), {}};
    img.pixels.resize(img.stride * kHeight);
    // A fixed seed gives the same picture on every run, so timings can be compared between runs.
    std::mt19937 rng(seed);
    for (auto &b : img.pixels) b = uint8_t(rng());
    return img;
}

// The fast path must agree with the general path on the benchmark data itself.
bool verify(const Pair &p, const Image &source) {
    // Samples seven rows, 0, 499 and so on up to 2994, which keeps the check short beside the
    // timed work.
    for (int32_t y = 0; y < kHeight; y += 499) {
        std::vector<uint8_t> a(source.pixels.begin() + y * source.stride,
                               source.pixels.begin() + (y + 1) * source.stride);
        // Each path needs its own copy because it overwrites its input. The comparison below
        // covers the whole stride, so both paths must also leave the same bytes behind the
        // converted pixels.
        std::vector<uint8_t> b = a;
        const z::color::ConvertArgs fa{a.data(),    kWidth,      p.src_bits, p.dst_bits,
                                       p.src_order, p.dst_order, nullptr,    nullptr,
                                       p.flags,     -1,          -1};
        // Only the buffer differs between the two calls, so a mismatch can come only from the
        // second argument, which selects the path.
        z::color::ConvertArgs fb = fa;
        fb.buffer = b.data();
        if (z::color::convert_buffer(fa, true) != Z_SUCCESS) return false;
        if (z::color::convert_buffer(fb, false) != Z_SUCCESS) return false;
        if (a != b) return false;
    }
    return true;
}

void set_bytes(benchmark::State &state, size_t row) {
    // The product is formed in 64 bits. A 48-bit destination counts 72,000,000 bytes per pass, and
    // a 32-bit count would overflow at the 30th pass.
    state.SetBytesProcessed(int64_t(state.iterations()) * kHeight * int64_t(row));
}

void BM_Convert(benchmark::State &state, Pair p) {
    const Image source = random_image(p, 7);
    // A mismatch ends the case before the timed loop, so no speed is reported for a result that
    // differs.
    if (!verify(p, source)) {
        state.SkipWithError("fast path differs from the general path");
        return;
    }
    Image work = source;
    for (auto _ : state) {
        // The previous pass left converted pixels in work. Without this copy the next pass would
        // read them as source pixels.
        bench::untimed(state, [&] {
            std::memcpy(work.pixels.data(), source.pixels.data(), source.pixels.size());
        });
        for (int32_t y = 0; y < kHeight; ++y) {
            Z_ConvertBufferExt(work.row(y), kWidth, p.src_bits, p.dst_bits, p.src_order,
                               p.dst_order, nullptr, nullptr, p.flags, -1, -1);
        }
        benchmark::ClobberMemory();
    }
    // Counts destination bytes, as BM_MemcpyWritten does, so cases of equal destination depth
    // compare directly. Gray counts 4000 bytes per row although 12000 are read.
    set_bytes(state, pixel_bytes(p.dst_bits));
}

// The bytes a conversion to `dst_bits` writes, copied row by row from one cold picture to another.
void BM_MemcpyWritten(benchmark::State &state, int32_t dst_bits) {
    const size_t n = pixel_bytes(dst_bits), stride = row_bytes(dst_bits);
    // Filling both pictures touches their pages here, so first-touch page faults stay out of the
    // timed loop.
    Image a{stride, std::vector<uint8_t>(stride * kHeight, 1)};
    Image b{stride, std::vector<uint8_t>(stride * kHeight, 2)};
    for (auto _ : state) {
        // Nothing has to be restored, since the source is never written. The call remains for the
        // cache eviction between passes.
        bench::untimed(state, [] {});
        for (int32_t y = 0; y < kHeight; ++y) std::memcpy(b.row(y), a.row(y), n);
        benchmark::ClobberMemory();
    }
    set_bytes(state, n);
}

// A 256-colour nearest search.
void BM_NearestSearch256(benchmark::State &state) {
    const PaletteEntry *palette = Z_IntGetFixedPalette(8);
    std::mt19937 rng(3);
    uint32_t sink = 0;
    for (auto _ : state) {
        // One random number supplies all three components from its low 24 bits. Drawing it is part
        // of the measured time.
        const uint32_t c = rng();
        sink += Z_FindPaletteIndex(palette, 256, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    // Using the sum keeps the compiler from dropping the searches as dead code.
    benchmark::DoNotOptimize(sink);
}

#ifdef ORVA_HAVE_OPENCV
// Single-threaded, like the library.
void BM_OpenCV(benchmark::State &state, int src_type, int dst_type, int code) {
    cv::setNumThreads(1);
    // The destination already has the size and type the operation produces, so OpenCV reuses its
    // buffer and the loop times no allocation.
    cv::Mat src(kHeight, kWidth, src_type), dst(kHeight, kWidth, dst_type);
    cv::randu(src, 0, 255);
    for (auto _ : state) {
        bench::untimed(state, [] {});
        if (code >= 0) {
            cv::cvtColor(src, dst, code);
        } else {
            // The factor 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 0x12
            // becomes 0x1212.
            src.convertTo(dst, dst_type, 257.0);
        }
        benchmark::ClobberMemory();
    }
    set_bytes(state, size_t(kWidth) * dst.elemSize());
}
#endif

#ifdef ORVA_HAVE_LEPTONICA
// Its 24-bit colour is 32 bits per pixel; a colour-mapped 8-bit picture becomes full colour.
PIX *leptonica_picture(bool colormapped) {
    std::mt19937 rng(5);
    PIX *pix = pixCreate(kWidth, kHeight, colormapped ? 8 : 32);
    l_uint32 *data = pixGetData(pix);
    const size_t words = size_t(pixGetWpl(pix)) * kHeight;
    // Fills whole words, row padding included. In the colour-mapped picture each random byte is a
    // palette index.
    for (size_t i = 0; i < words; ++i) data[i] = rng();
    if (colormapped) {
        PIXCMAP *map = pixcmapCreate(8);
        // All 256 entries are defined, so every random index is valid. Entry 100, for example, is
        // (100, 155, 188).
        for (int i = 0; i < 256; ++i) pixcmapAddColor(map, i, 255 - i, (i * 7) & 255);
        // The picture takes ownership of the map, so it is not destroyed separately.
        pixSetColormap(pix, map);
    }
    return pix;
}

// A which of 1 expands the colour map, any other value converts to gray. The output is allocated
// inside the timing and destroyed outside it.
void BM_Leptonica(benchmark::State &state, int which) {
    setMsgSeverity(L_SEVERITY_NONE);
    PIX *src = leptonica_picture(which == 1);
    for (auto _ : state) {
        bench::untimed(state, [] {});
        // Three zero weights make Leptonica use its default gray weights.
        PIX *out = which == 1 ? pixRemoveColormap(src, REMOVE_CMAP_TO_FULL_COLOR)
                              : pixConvertRGBToGray(src, 0.0f, 0.0f, 0.0f);
        benchmark::DoNotOptimize(out);
        state.PauseTiming();
        pixDestroy(&out);
        state.ResumeTiming();
    }
    pixDestroy(&src);
}
#endif

#ifdef ORVA_HAVE_VIPS
// The operation on a picture in memory, evaluated by one thread into one region of the whole
// picture (reused between passes, so its pages are warm like the library's row buffer).
enum class VipsOp { Gray, AddAlpha, DropAlpha, MapLut };

// Only builds the operation: libvips computes pixels when a region is prepared. The result stays
// null if the call fails, and the trailing nullptr ends each optional argument list.
VipsImage *vips_operation(VipsOp op, VipsImage *in, VipsImage *lut) {
    VipsImage *out = nullptr;
    switch (op) {
        case VipsOp::Gray:
            vips_colourspace(in, &out, VIPS_INTERPRETATION_B_W, nullptr);
            break;
        case VipsOp::AddAlpha:
            vips_bandjoin_const1(in, &out, 255.0, nullptr);
            break;
        case VipsOp::DropAlpha:
            vips_extract_band(in, &out, 0, "n", 3, nullptr);
            break;
        case VipsOp::MapLut:
            vips_maplut(in, &out, lut, nullptr);
            break;
    }
    return out;
}

void BM_Vips(benchmark::State &state, VipsOp op) {
    if (VIPS_INIT("bench_convert") != 0) {
        state.SkipWithError("vips did not start");
        return;
    }
    vips_concurrency_set(1);
    // With the operation cache on, a repeated identical call could return the earlier result
    // instead of working again.
    vips_cache_set_max(0);
    const int bands = op == VipsOp::DropAlpha ? 4 : op == VipsOp::MapLut ? 1 : 3;
    // libvips does not copy memory handed to vips_image_new_from_memory, so pixels and table must
    // outlive the images made from them.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * bands);
    std::mt19937 rng(9);
    for (auto &b : pixels) b = uint8_t(rng());
    std::vector<uint8_t> table(256 * 3);
    for (auto &b : table) b = uint8_t(rng());
    VipsImage *in = vips_image_new_from_memory(pixels.data(), pixels.size(), kWidth, kHeight, bands,
                                               VIPS_FORMAT_UCHAR);
    VipsImage *lut =
        vips_image_new_from_memory(table.data(), table.size(), 256, 1, 3, VIPS_FORMAT_UCHAR);
    // Raw memory carries no colour interpretation, and the conversion to gray needs to know what
    // it starts from.
    if (bands >= 3) in->Type = VIPS_INTERPRETATION_sRGB;
    const VipsRect all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        bench::untimed(state, [] {});
        VipsImage *out = vips_operation(op, in, lut);
        VipsRegion *region = out != nullptr ? vips_region_new(out) : nullptr;
        // Preparing the region over the whole picture is where the pixels are computed, so it has
        // to stay inside the timing.
        if (region == nullptr || vips_region_prepare(region, &all) != 0) {
            state.SkipWithError("vips failed");
            break;
        }
        benchmark::DoNotOptimize(VIPS_REGION_ADDR(region, 0, 0));
        state.PauseTiming();
        g_object_unref(region);
        g_object_unref(out);
        state.ResumeTiming();
    }
    g_object_unref(lut);
    g_object_unref(in);
}
#endif

// The destination depth 0 selects gray output, stored as one byte per pixel.
const Pair kBgr24ToGray{24, 0, 1, 0, 0};
const Pair kBgr24ToBgra32{24, 32, 1, 1, Z_CONVERT_ALPHA_FILL};
const Pair kBgra32ToBgr24{32, 24, 1, 1, 0};
// Equal depths with different orders, so the case measures component reordering alone.
const Pair kRgb24ToBgr24{24, 24, 0, 1, 0};
const Pair kIndex8ToBgr24{8, 24, 0, 1, 0};
const Pair kIndex8ToBgra32{8, 32, 0, 1, Z_CONVERT_ALPHA_FILL};
const Pair kBgr24ToBgr48{24, 48, 1, 1, 0};
const Pair kBgr48ToBgr24{48, 24, 1, 1, 0};
const Pair k555ToBgr24{16, 24, 1, 1, 0};
const Pair kBgr24To555{24, 16, 1, 1, 0};
const Pair kBgr24ToIndex8{24, 8, 1, 0, 0};

}  // namespace

// One yardstick for each destination depth that occurs among the conversions below.
BENCHMARK_CAPTURE(BM_MemcpyWritten, dst8, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemcpyWritten, dst16, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemcpyWritten, dst24, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemcpyWritten, dst32, 32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemcpyWritten, dst48, 48)->Unit(benchmark::kMillisecond);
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
// Limited to one pass over 12,000,000 pixels, so the framework does not repeat this case to settle
// on an iteration count.
BENCHMARK_CAPTURE(BM_Convert, bgr24_to_index8_search, kBgr24ToIndex8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_NearestSearch256);
#ifdef ORVA_HAVE_OPENCV
BENCHMARK_CAPTURE(BM_OpenCV, bgr2gray, CV_8UC3, CV_8UC1, cv::COLOR_BGR2GRAY)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCV, bgr2bgra, CV_8UC3, CV_8UC4, cv::COLOR_BGR2BGRA)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCV, bgra2bgr, CV_8UC4, CV_8UC3, cv::COLOR_BGRA2BGR)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCV, rgb2bgr, CV_8UC3, CV_8UC3, cv::COLOR_RGB2BGR)
    ->Unit(benchmark::kMillisecond);
// The code -1 selects the depth change in BM_OpenCV instead of a colour conversion.
BENCHMARK_CAPTURE(BM_OpenCV, u8_to_u16, CV_8UC3, CV_16UC3, -1)->Unit(benchmark::kMillisecond);
#endif
#ifdef ORVA_HAVE_LEPTONICA
BENCHMARK_CAPTURE(BM_Leptonica, rgb_to_gray8, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Leptonica, cmap8_to_rgb, 1)->Unit(benchmark::kMillisecond);
#endif
#ifdef ORVA_HAVE_VIPS
BENCHMARK_CAPTURE(BM_Vips, bgr2gray, VipsOp::Gray)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Vips, bgr2bgra, VipsOp::AddAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Vips, bgra2bgr, VipsOp::DropAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Vips, maplut8_to_rgb, VipsOp::MapLut)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
