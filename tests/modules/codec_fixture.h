// Shared helpers of the codec module tests: loading a module from the test binary's folder,
// making strip headers, and generating strips of typical content.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "../../modules/codec_module.h"

namespace z::modules::test {

struct Module {
    ZcSaveBufferFn save = nullptr;
    ZcLoadBufferFn load = nullptr;
    explicit operator bool() const { return save != nullptr && load != nullptr; }
};

// The modules are built into the folder of the test binary. Each is loaded once and kept for the
// life of the process; an empty Module when it was not built.
inline Module load_module(const std::string &name) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + "lib" + name + ".so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return {};
    Module m;
    m.save = reinterpret_cast<ZcSaveBufferFn>(dlsym(handle, ZC_SAVE_ENTRY));
    m.load = reinterpret_cast<ZcLoadBufferFn>(dlsym(handle, ZC_LOAD_ENTRY));
    return m;
}

inline const Module &contone_module() {
    static const Module m = load_module("nxzfqpk14nu");
    return m;
}

inline const Module &bitonal_module() {
    static const Module m = load_module("nxzffax14nu");
    return m;
}

// One depth as a caller uses it: which module, its format and option values.
struct Depth {
    const char *name;
    int32_t bpp;
    bool bitonal;
    const Module &module() const { return bitonal ? bitonal_module() : contone_module(); }
    int32_t format() const { return bitonal ? ZC_FORMAT_BITONAL : ZC_FORMAT_CONTONE; }
    int32_t option() const { return bitonal ? ZC_OPTION_BITONAL : ZC_OPTION_CONTONE; }
    // The values of the other module.
    int32_t other_format() const { return bitonal ? ZC_FORMAT_CONTONE : ZC_FORMAT_BITONAL; }
    int32_t other_option() const { return bitonal ? ZC_OPTION_CONTONE : ZC_OPTION_BITONAL; }
};

inline const Depth kDepths[] = {
    {"gray8", 8, false},
    {"bgr24", 24, false},
    {"bitonal1", 1, true},
};

inline void PrintTo(const Depth &d, std::ostream *os) { *os << d.name; }

// Skips the test when the module serving `depth` was not built.
#define ZC_REQUIRE_MODULE(depth)                                                       \
    do {                                                                               \
        if (!(depth).module()) {                                                       \
            GTEST_SKIP() << "codec module for " << (depth).name << " was not built"; \
        }                                                                              \
    } while (0)

inline size_t row_bytes(int32_t width, int32_t bpp) {
    return ((static_cast<size_t>(width) * static_cast<size_t>(bpp) + 31) >> 3) & ~size_t{3};
}

// The 40-byte header handed to fltSaveBuffer; a negative row count means top-down rows.
inline std::vector<uint8_t> strip_info(int32_t width, int32_t signed_rows, int32_t bpp) {
    std::vector<uint8_t> info(40, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(signed_rows));
    info[14] = static_cast<uint8_t>(bpp);
    info[15] = static_cast<uint8_t>(bpp >> 8);
    return info;
}

enum class Content { kRandom, kSmooth, kText };

inline const char *content_name(Content c) {
    switch (c) {
    case Content::kRandom: return "random";
    case Content::kSmooth: return "smooth";
    case Content::kText: return "text";
    }
    return "?";
}

inline void PrintTo(Content c, std::ostream *os) { *os << content_name(c); }

// Sets pixel x of a 1-bit row (most significant bit first).
inline void set_bit(uint8_t *row, int32_t x) {
    row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
}

// A strip of `rows` rows BytesPerLine apart. Random strips have random pad bytes as well, so that
// a round trip shows they are kept; the others keep pad bytes zero as a bitmap would.
inline std::vector<uint8_t> make_strip(Content content, int32_t width, int32_t rows, int32_t bpp,
                                       uint32_t seed) {
    const size_t stride = row_bytes(width, bpp);
    std::vector<uint8_t> strip(stride * static_cast<size_t>(rows), 0);
    std::mt19937 rng(seed);
    if (content == Content::kRandom) {
        for (auto &b : strip) b = static_cast<uint8_t>(rng());
        return strip;
    }
    const int channels = bpp == 24 ? 3 : 1;
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t *row = strip.data() + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            if (content == Content::kSmooth) {
                // A diagonal gradient with sensor-like noise; halftoned at 1 bit per pixel.
                int base = (x * 3 + y * 5) % 512;
                if (base > 255) base = 511 - base;
                int noise = static_cast<int>(rng() % 5) - 2;
                if (bpp == 1) {
                    static const uint8_t kBayer[4][4] = {
                        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
                    if (base < kBayer[y & 3][x & 3] * 16 + 8) set_bit(row, x);
                    continue;
                }
                for (int c = 0; c < channels; ++c) {
                    int v = base + noise + c * 20;
                    row[x * channels + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                }
            } else {
                // Dark strokes on a light page: glyph-sized blocks with gaps between them.
                bool ink = (x / 6 + y / 4) % 3 == 0 && x % 6 < 4 && (x / 48) % 4 != 3;
                if (bpp == 1) {
                    if (ink) set_bit(row, x);
                    continue;
                }
                for (int c = 0; c < channels; ++c) row[x * channels + c] = ink ? 16 : 240;
            }
        }
    }
    return strip;
}

// Compresses `strip` with the capacity the storage gives a strip (32 rows' worth) or more.
inline std::vector<uint8_t> compress(const Depth &d, const std::vector<uint8_t> &strip,
                                       int32_t width, int32_t rows, int32_t *result) {
    std::vector<uint8_t> info = strip_info(width, -rows, d.bpp);
    size_t capacity = std::max<size_t>(32 * row_bytes(width, d.bpp), strip.size() + 64);
    std::vector<uint8_t> out(capacity);
    uint32_t length = static_cast<uint32_t>(capacity);
    *result = d.module().save(strip.data(), info.data(), out.data(), &length, d.option(), 0,
                              d.format(), 0, 0);
    out.resize(*result == ZC_OK ? length : 0);
    return out;
}

}  // namespace z::modules::test
