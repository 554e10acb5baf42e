// Shared helpers of the fuzz targets: a reader that takes values from the fuzzer's bytes (zeros
// once they run out) and the check that turns a broken property into a crash libFuzzer records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/codec_modules.h"

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzz {

// Loads both codec modules once and keeps them for the life of the process. libFuzzer keeps the
// coverage counters of every instrumented object it has seen, so a module must not be unloaded
// while a fuzzer runs (its load and unload are exercised by the tests instead).
inline void hold_codec_modules() {
    static const bool held = [] {
        for (uint32_t i = 0; i < z::store::kCodecModuleCount; ++i) {
            z::store::CodecEntryPoints entry{};
            (void)z::store::acquire_codec_module(i, &entry);
        }
        return true;
    }();
    (void)held;
}

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    size_t left() const { return size_ - pos_; }

    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return u16() | (uint32_t{u16()} << 16); }
    int32_t i32() { return static_cast<int32_t>(u32()); }

    // A value in [0, n) (0 when n is 0).
    uint32_t below(uint32_t n) { return n == 0 ? 0 : u32() % n; }
    // One of the values of a table.
    template <class T, size_t N>
    T pick(const T (&values)[N]) {
        return values[u8() % N];
    }

    // Up to `n` bytes; the rest of the output is zero when the input runs out.
    void bytes(void *out, size_t n) {
        const size_t take = n < left() ? n : left();
        if (take != 0) std::memcpy(out, data_ + pos_, take);
        if (n == take) return;
        std::memset(static_cast<uint8_t *>(out) + take, 0, n - take);
        pos_ += take;
    }

    std::vector<uint8_t> vector(size_t n) {
        std::vector<uint8_t> v(n);
        bytes(v.data(), n);
        return v;
    }

    // Numbers callers pass: small ones mostly, the edges of int32 often.
    int32_t edgy_i32() {
        static constexpr int32_t kEdges[] = {
            0,     1,     -1,         2,           7,          8,          31,        32,
            65535, 65536, 0x7FFFFFFF, -0x7FFFFFFF, 0x40000000, 0x10000001, 0x7FFFFFF8};
        switch (u8() % 4) {
            case 0:
                return pick(kEdges);
            case 1:
                return i32();
            default:
                return static_cast<int32_t>(u8() % 64) - 8;
        }
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace fuzz
