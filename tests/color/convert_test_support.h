// Row builders for the conversion tests: pixels written by the test's own packing code, so
// expectations do not come from the library's.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvakit.h"

namespace convert_test {

struct Layout {
    int32_t bits;
    int32_t order;
};

inline int32_t stored_bits(int32_t bits) {
    return bits == 0 ? 8 : bits;
}

inline std::string name(const Layout &l) {
    return std::to_string(l.bits) + "/" + std::to_string(l.order);
}

// Writes `value` as pixel i of `bits` bits: MSB-first bit stream below 8 bits, 12-bit pairs,
// little-endian words above.
inline void put_pixel(std::vector<uint8_t> &row, int32_t bits, size_t i, uint64_t value) {
    if (bits >= 1 && bits <= 7) {
        for (int32_t k = 0; k < bits; ++k) {
            const size_t bit = i * bits + k;
            const uint8_t m = uint8_t(0x80u >> (bit & 7));
            const bool on = (value >> (bits - 1 - k)) & 1;
            row[bit / 8] = on ? (row[bit / 8] | m) : (row[bit / 8] & ~m);
        }
    } else if (bits == 12) {
        uint8_t *p = &row[(i / 2) * 3];
        if (i % 2 == 0) {
            p[0] = uint8_t(value);
            p[1] = uint8_t((p[1] & 0xF0) | ((value >> 8) & 0x0F));
        } else {
            p[1] = uint8_t((p[1] & 0x0F) | ((value & 0x0F) << 4));
            p[2] = uint8_t(value >> 4);
        }
    } else {
        const size_t bytes = size_t(stored_bits(bits) / 8);
        for (size_t k = 0; k < bytes; ++k) row[i * bytes + k] = uint8_t(value >> (8 * k));
    }
}

// Room for `width` pixels of the larger layout plus guard bytes, pre-filled with a pattern.
inline std::vector<uint8_t> make_row(int32_t width, int32_t a_bits, int32_t b_bits) {
    const int32_t bits = std::max(stored_bits(a_bits), stored_bits(b_bits));
    std::vector<uint8_t> row((size_t(width) * bits + 7) / 8 + 8);
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(0xA5 ^ (i * 29));
    return row;
}

inline std::string hex(const std::vector<uint8_t> &v) {
    static const char *d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : v) {
        s += d[b >> 4];
        s += d[b & 15];
        s += ' ';
    }
    return s;
}

}  // namespace convert_test
