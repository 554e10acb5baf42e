// Codec-compressed storage against conventional storage: sequential row writes (the last strip
// flushed, so every row is compressed) and sequential row reads of three synthetic pictures
// (fixed seeds):
//   photo24  2048 x 1536 at 24 bits: smooth shading, soft-edged shapes, sensor noise
//   gray8    the same scene at 8 bits gray
//   text1    an A4 page at 600 dpi (4960 x 7016) at 1 bit: lines of glyph-like strokes
// Reports bytes of uncompressed rows per second; for codec storage the counter `raw_per_stored` is
// the picture's size divided by the compressed strips' total (Size).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "orvakit.h"
#include "store/backends.h"

namespace {

// Rows lie one after another, bpl bytes apart, with bpl rounded up to a multiple of 4.
struct Picture {
    int32_t width;
    int32_t height;
    int32_t bpp;
    uint32_t bpl;
    std::vector<uint8_t> bytes;
};

// Paints shading, then blobs, then noise. The random draws are the same in number and order at
// either depth, so the 8-bit picture is the gray form of the 24-bit one. Drawing noise only for
// some depths would break that.
Picture make_scene(int32_t bpp) {
    constexpr int32_t kW = 2048, kH = 1536;
    Picture p{kW, kH, bpp, ((uint32_t(kW) * bpp + 31) >> 3) & ~3u, {}};
    p.bytes.assign(size_t{p.bpl} * kH, 0);
    std::mt19937 rng(42);
    struct Blob {
        double cx, cy, r;
        double c[3];
    };
    std::vector<Blob> blobs(24);
    for (Blob &b : blobs) {
        // Braced initialisers are evaluated left to right, which fixes the order of the draws and
        // so the scene for a given seed. Radii run from 60 to 359.
        b = {double(rng() % kW),
             double(rng() % kH),
             60.0 + rng() % 300,
             {double(rng() % 256), double(rng() % 256), double(rng() % 256)}};
    }
    std::normal_distribution<double> noise(0.0, 2.0);
    for (int32_t y = 0; y < kH; ++y) {
        uint8_t *row = p.bytes.data() + size_t(y) * p.bpl;
        for (int32_t x = 0; x < kW; ++x) {
            double c[3] = {90 + 60 * std::sin(x / 300.0) + y / 20.0,
                           110 + 50 * std::cos(y / 250.0) + x / 40.0,
                           140 + 40 * std::sin((x + y) / 400.0)};
            // Blobs are blended in list order, so a later one covers those before it. The weight
            // is 1 up to 8 pixels inside the radius and 0 from the radius outwards; 4 pixels
            // inside, it is 0.5.
            for (const Blob &b : blobs) {
                const double d = std::hypot(x - b.cx, y - b.cy);
                const double w = std::clamp((b.r - d) / 8.0, 0.0, 1.0);  // soft edge
                for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - w) + b.c[k] * w;
            }
            uint8_t v[3];
            for (int k = 0; k < 3; ++k) {
                // Shading plus noise can leave 0..255, and converting such a double to uint8_t is
                // undefined, so the clamp has to come before the cast.
                v[k] = static_cast<uint8_t>(std::clamp(c[k] + noise(rng), 0.0, 255.0));
            }
            if (bpp == 24) {
                std::memcpy(row + 3 * x, v, 3);
            } else {
                // Integer weights 2, 5 and 1 out of 8, with 4 added to round: v = {80, 120, 200}
                // gives 1084 >> 3 = 135. Three values of 255 give 255, so the sum can't overflow a
                // byte.
                row[x] = static_cast<uint8_t>((2 * v[2] + 5 * v[1] + v[0] + 4) >> 3);
            }
        }
    }
    return p;
}

// Text at about 11 points: lines 100 rows apart, glyph cells of 48 x 64 pixels made of vertical,
// horizontal and diagonal strokes 6 pixels thick, words of 2 to 9 glyphs, one-inch margins.
Picture make_page() {
    constexpr int32_t kW = 4960, kH = 7016, kMargin = 600;
    Picture p{kW, kH, 1, ((uint32_t(kW) + 31) >> 3) & ~3u, {}};
    p.bytes.assign(size_t{p.bpl} * kH, 0);
    std::mt19937 rng(7);
    // Sets one pixel, top bit first, without a bounds check. The loops below keep it inside the
    // page: a stroke reaches at most 44 pixels right of its cell's origin and 56 below it, well
    // within the 600-pixel margin.
    auto ink = [&](int32_t x, int32_t y) {
        p.bytes[size_t(y) * p.bpl + size_t(x >> 3)] |= static_cast<uint8_t>(0x80u >> (x & 7));
    };
    for (int32_t base = kMargin; base + 64 < kH - kMargin; base += 100) {
        int32_t x = kMargin;
        while (x + 48 < kW - kMargin) {
            const int glyphs = 2 + static_cast<int>(rng() % 8);
            // The margin is tested again for each glyph, so a word that would run past the right
            // margin is cut short.
            for (int g = 0; g < glyphs && x + 48 < kW - kMargin; ++g, x += 48) {
                const int strokes = 2 + static_cast<int>(rng() % 3);
                for (int s = 0; s < strokes; ++s) {
                    const int kind = static_cast<int>(rng() % 3);
                    const int32_t off = 6 + static_cast<int32_t>(rng() % 30);
                    for (int32_t t = 0; t < 56; ++t) {
                        for (int32_t k = 0; k < 6; ++k) {
                            // Kind 0 is a vertical bar, kind 1 a horizontal one and kind 2 a
                            // diagonal rising to the right. Scaling t by 40/56 or 36/56 visits
                            // some columns twice, which is harmless because ink only sets bits.
                            int32_t gx = kind == 0   ? off + k
                                         : kind == 1 ? t * 40 / 56 + k
                                                     : t * 36 / 56 + k;
                            int32_t gy = kind == 0 ? t : kind == 1 ? off + k : 56 - t;
                            ink(x + gx, base + gy);
                        }
                    }
                }
            }
            x += 30;  // word space
        }
    }
    return p;
}

// The first call builds all three pictures, whichever is asked for. Both callers make it before
// their timed loop, so that cost stays out of the figures.
const Picture &picture(int which) {
    static const Picture photo = make_scene(24);
    static const Picture gray = make_scene(8);
    static const Picture page = make_page();
    return which == 0 ? photo : which == 1 ? gray : page;
}

bool allocate(BitmapHandle &bm, const Picture &p, uint32_t type) {
    return Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, p.width, p.height, p.bpp) == Z_SUCCESS &&
           Z_AllocateBitmap(&bm, type) == Z_SUCCESS;
}

// Succeeds only if each row reports its full bpl bytes. The flush is part of the timed write, and
// it runs for conventional storage too, so it has to report success there as well.
bool write_all(BitmapHandle &bm, const Picture &p) {
    for (int32_t y = 0; y < p.height; ++y) {
        if (Z_PutBitmapRow(&bm, p.bytes.data() + size_t(y) * p.bpl, y, p.bpl) != int32_t(p.bpl)) {
            return false;
        }
    }
    return z::store::flush_codec(bm) == Z_SUCCESS;
}

// Has to run before the bitmap is freed, since it reads bm.Size. A photo24 picture of 9437184
// bytes stored in 3145728 would report 3.0, so higher means better compression.
void set_result(benchmark::State &state, const Picture &p, const BitmapHandle &bm, bool codec) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes.size()));
    if (codec) state.counters["raw_per_stored"] = double(p.bytes.size()) / double(bm.Size);
}

// Each pass writes into newly allocated storage, with freeing and allocating done while the clock
// is stopped. The bitmap of the last pass is kept until set_result has read its size.
void write_rows(benchmark::State &state, int which, uint32_t type) {
    const Picture &p = picture(which);
    BitmapHandle bm{};
    for (auto _ : state) {
        state.PauseTiming();
        Z_FreeBitmap(&bm);
        if (!allocate(bm, p, type)) {
            state.SkipWithError("allocation failed (codec module not built?)");
            return;
        }
        state.ResumeTiming();
        if (!write_all(bm, p)) {
            state.SkipWithError("row write failed");
            break;
        }
    }
    set_result(state, p, bm, type == Z_MEM_SUPER_COMPRESSED);
    Z_FreeBitmap(&bm);
}

// The bitmap is filled once, before timing starts, and each pass then reads it from the top row to
// the bottom through a single row buffer.
void read_rows(benchmark::State &state, int which, uint32_t type) {
    const Picture &p = picture(which);
    BitmapHandle bm{};
    if (!allocate(bm, p, type) || !write_all(bm, p)) {
        state.SkipWithError("allocation or write failed (codec module not built?)");
        Z_FreeBitmap(&bm);
        return;
    }
    std::vector<uint8_t> row(p.bpl);
    for (auto _ : state) {
        for (int32_t y = 0; y < p.height; ++y) {
            if (Z_GetBitmapRow(&bm, row.data(), y, p.bpl) != int32_t(p.bpl)) {
                state.SkipWithError("row read failed");
                break;
            }
        }
        benchmark::DoNotOptimize(row.data());
    }
    set_result(state, p, bm, type == Z_MEM_SUPER_COMPRESSED);
    Z_FreeBitmap(&bm);
}

void register_all() {
    const char *pictures[] = {"photo24", "gray8", "text1"};
    const struct {
        const char *name;
        uint32_t type;
    } kinds[] = {{"conventional", Z_MEM_CONVENTIONAL}, {"codec", Z_MEM_SUPER_COMPRESSED}};
    // The index which must follow the same order in pictures[] as in picture(), or results would
    // carry the wrong name. Names come out like write/photo24/codec.
    for (int which = 0; which < 3; ++which) {
        for (const auto &k : kinds) {
            const std::string suffix = std::string(pictures[which]) + "/" + k.name;
            benchmark::RegisterBenchmark(("write/" + suffix).c_str(), write_rows, which, k.type)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("read/" + suffix).c_str(), read_rows, which, k.type)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Registration comes first because RunSpecifiedBenchmarks chooses only among benchmarks
    // already registered.
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
