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

inline bool bit(const uint8_t *row, uint64_t i) {
    return (row[i / 8] >> (7 - i % 8)) & 1;
}

// n pixels of a packed row from pixel `first`, moved to start at bit 7 of byte 0; the bits past
// them are 0. Works a byte at a time, which keeps coverage tracing of the loop cheap.
inline std::vector<uint8_t> aligned_bits(const uint8_t *row, uint64_t first, uint64_t n) {
    std::vector<uint8_t> out((n + 7) / 8);
    const uint8_t *p = row + first / 8;
    const unsigned shift = first % 8;
    const uint64_t source_bytes = (first % 8 + n + 7) / 8;
    for (size_t j = 0; j < out.size(); ++j) {
        const unsigned hi = p[j];
        const unsigned lo = j + 1 < source_bytes ? p[j + 1] : 0;
        out[j] = static_cast<uint8_t>(shift == 0 ? hi : (hi << shift) | (lo >> (8 - shift)));
    }
    if (n % 8 != 0) out.back() &= static_cast<uint8_t>(0xFF << (8 - n % 8));
    return out;
}

inline uint8_t reverse_byte(uint8_t v) {
    v = static_cast<uint8_t>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
    v = static_cast<uint8_t>((v & 0xCC) >> 2 | (v & 0x33) << 2);
    return static_cast<uint8_t>((v & 0xAA) >> 1 | (v & 0x55) << 1);
}

// Pixels a[a_first ..] and b[b_first ..] of two packed rows agree for n pixels; with `mirrored`,
// pixel i of a is compared with pixel n - 1 - i of b.
inline bool same_bits(const uint8_t *a, uint64_t a_first, const uint8_t *b, uint64_t b_first,
                      uint64_t n, bool mirrored = false) {
    const std::vector<uint8_t> x = aligned_bits(a, a_first, n);
    std::vector<uint8_t> y = aligned_bits(b, b_first, n);
    if (mirrored && n != 0) {
        std::vector<uint8_t> reversed(y.size());
        for (size_t j = 0; j < y.size(); ++j) reversed[j] = reverse_byte(y[y.size() - 1 - j]);
        // The reversed bytes hold the mirror behind (8 - n % 8) % 8 leading zero bits.
        y = aligned_bits(reversed.data(), (8 - n % 8) % 8, n);
    }
    return x == y;
}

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
        pos_ += take;
        if (n != take) std::memset(static_cast<uint8_t *>(out) + take, 0, n - take);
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
