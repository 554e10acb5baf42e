// Throughput of the codec modules on one 16-row strip of an A4 page at 600 dpi (4960 pixels wide):
// a noisy gradient at 8 and 24 bits per pixel, halftone and page-like rows at 1 bit per pixel.
// Reports bytes of uncompressed rows per second and the compressed share of them.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../modules/codec_module.h"

namespace {

constexpr int32_t kWidth = 4960;
constexpr int32_t kRows = 16;

// Both pointers stay null when the module can't be loaded, and run() tests them before any call,
// so an absent module skips its cases instead of crashing the program.
struct Module {
    ZcSaveBufferFn save = nullptr;
    ZcLoadBufferFn load = nullptr;
};

// Modules are built beside the benchmark binary.
Module load_module(const char *name) {
    char exe[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + "lib" + name + ".so";
    // Both modules export the same entry names. RTLD_LOCAL keeps them apart, and dlsym on each
    // handle finds that module's own functions. The handle is never closed, so the pointers stay
    // valid until exit.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return {};
    return {reinterpret_cast<ZcSaveBufferFn>(dlsym(handle, ZC_SAVE_ENTRY)),
            reinterpret_cast<ZcLoadBufferFn>(dlsym(handle, ZC_LOAD_ENTRY))};
}

// Rounds a row up to whole 32-bit words: 4960 pixels give 620 bytes at 1 bit, 4960 at 8 and 14880
// at 24.
size_t row_bytes(int32_t bpp) { return ((size_t{kWidth} * bpp + 31) >> 3) & ~size_t{3}; }

std::vector<uint8_t> make_rows(int32_t bpp, bool text) {
    const size_t stride = row_bytes(bpp);
    std::vector<uint8_t> rows(stride * kRows, 0);
    std::mt19937 rng(1);
    for (int32_t y = 0; y < kRows; ++y) {
        uint8_t *row = rows.data() + y * stride;
        for (int32_t x = 0; x < kWidth; ++x) {
            int v = (x * 3 + y * 5) % 256 + static_cast<int>(rng() % 5) - 2;
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            if (bpp == 1) {
                // Text inks the first 4 of 6 columns in every third cell, shifted by one cell each
                // 4 rows. Halftone compares the shade with a random threshold, so v = 64 is inked
                // for 191 of 256 thresholds.
                bool ink = text ? (x / 6 + y / 4) % 3 == 0 && x % 6 < 4 : v < int(rng() % 256);
                // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
                if (ink) row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            } else {
                for (int c = 0; c < bpp / 8; ++c) row[x * (bpp / 8) + c] = static_cast<uint8_t>(v);
            }
        }
    }
    return rows;
}

// Builds a header laid out like a Windows BITMAPINFOHEADER, little-endian. The negative height
// marks rows stored top down: -16 becomes the bytes F0 FF FF FF.
std::vector<uint8_t> strip_info(int32_t bpp) {
    std::vector<uint8_t> info(40, 0);
    const uint32_t fields[3] = {40, uint32_t(kWidth), uint32_t(-kRows)};
    for (int f = 0; f < 3; ++f) {
        for (int i = 0; i < 4; ++i) info[f * 4 + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
    }
    info[14] = static_cast<uint8_t>(bpp);
    return info;
}

void run(benchmark::State &state, const char *module_name, int32_t bpp, bool text, bool decode) {
    static const Module contone = load_module("nxzfqpk14nu");
    static const Module bitonal = load_module("nxzffax14nu");
    const Module &m = bpp == 1 ? bitonal : contone;
    if (m.save == nullptr || m.load == nullptr) {
        state.SkipWithError((std::string(module_name) + " not built").c_str());
        return;
    }
    const int32_t format = bpp == 1 ? ZC_FORMAT_BITONAL : ZC_FORMAT_CONTONE;
    const int32_t option = bpp == 1 ? ZC_OPTION_BITONAL : ZC_OPTION_CONTONE;
    std::vector<uint8_t> rows = make_rows(bpp, text);
    std::vector<uint8_t> info = strip_info(bpp);
    // Room for 32 rows, twice the raw strip, because noisy rows can grow when compressed.
    std::vector<uint8_t> packed(32 * row_bytes(bpp));
    uint32_t length = static_cast<uint32_t>(packed.size());
    // This untimed save supplies the input for the load cases and the size for the ratio. It turns
    // length from the buffer's capacity into the packed size.
    if (m.save(rows.data(), info.data(), packed.data(), &length, option, 0, format, 0, 0) != 1) {
        state.SkipWithError("save failed");
        return;
    }
    std::vector<uint8_t> back(rows.size());
    for (auto _ : state) {
        int32_t rc;
        if (decode) {
            rc = m.load(packed.data(), length, back.data(), format, kWidth, kRows, bpp, 0, 0);
        } else {
            // The capacity is set again for each pass because save overwrites it; length keeps the
            // size from the first save.
            uint32_t n = static_cast<uint32_t>(packed.size());
            rc = m.save(rows.data(), info.data(), packed.data(), &n, option, 0, format, 0, 0);
        }
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
    state.counters["stored_per_raw"] = double(length) / double(rows.size());
}

}  // namespace

BENCHMARK_CAPTURE(run, save_gray8, "continuous-tone module", 8, false, false);
BENCHMARK_CAPTURE(run, load_gray8, "continuous-tone module", 8, false, true);
BENCHMARK_CAPTURE(run, save_bgr24, "continuous-tone module", 24, false, false);
BENCHMARK_CAPTURE(run, load_bgr24, "continuous-tone module", 24, false, true);
BENCHMARK_CAPTURE(run, save_halftone1, "bitonal module", 1, false, false);
BENCHMARK_CAPTURE(run, load_halftone1, "bitonal module", 1, false, true);
BENCHMARK_CAPTURE(run, save_text1, "bitonal module", 1, true, false);
BENCHMARK_CAPTURE(run, load_text1, "bitonal module", 1, true, true);

BENCHMARK_MAIN();
