// A slow, obviously right model of which stored bits belong to a pixel, for checking the row
// kernels: pixel x of a row owns a list of (byte, mask) pairs.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "orvakit.h"

namespace orva_test {

struct OwnedBits {
    uint64_t byte;
    uint8_t mask;
};

// Every depth the record accepts.
inline constexpr int32_t kAllDepths[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64};

// The bits of pixel x at `bpp`: sub-byte pixels bit by bit from the most significant bit; 12-bit
// pairs as even pixel = byte 0 + low nibble of byte 1, odd pixel = high nibble of byte 1 + byte 2;
// wider pixels whole bytes.
inline std::vector<OwnedBits> pixel_bits(int32_t bpp, uint64_t x) {
    std::vector<OwnedBits> out;
    if (bpp < 8) {
        for (uint64_t k = x * bpp; k < (x + 1) * bpp; ++k) {
            out.push_back({k / 8, static_cast<uint8_t>(0x80u >> (k % 8))});
        }
    } else if (bpp == 12) {
        const uint64_t base = x / 2 * 3;
        if (x % 2 == 0) {
            out = {{base, 0xFF}, {base + 1, 0x0F}};
        } else {
            out = {{base + 1, 0xF0}, {base + 2, 0xFF}};
        }
    } else {
        const uint64_t n = bpp / 8;
        for (uint64_t i = 0; i < n; ++i) out.push_back({x * n + i, 0xFF});
    }
    return out;
}

// The bits a segment write of pixel x takes from the buffer under PreserveAlpha.
inline std::vector<OwnedBits> written_bits(int32_t bpp, uint32_t order, bool preserve, uint64_t x) {
    std::vector<OwnedBits> bits = pixel_bits(bpp, x);
    if (!preserve) return bits;
    const uint64_t first = bits.front().byte;
    for (OwnedBits &b : bits) {
        const uint64_t i = b.byte - first;
        if (bpp == 16 && order != Z_ORDER_GRAY && i == 1) b.mask = 0x7F;
        if (bpp == 32 && i == 3) b.mask = 0;
        if (bpp == 64 && i >= 6) b.mask = 0;
    }
    return bits;
}

inline std::vector<uint8_t> random_bytes(size_t n, std::mt19937 &rng) {
    std::vector<uint8_t> out(n);
    for (uint8_t &b : out) b = static_cast<uint8_t>(rng());
    return out;
}

}  // namespace orva_test
