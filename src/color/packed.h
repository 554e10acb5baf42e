// Reading and writing pixels of packed rows: 1..8-bit indexes as an MSB-first bit stream, 12-bit
// gray pairs in 3 bytes, little-endian 16-bit words.
//
// Writers modify only the bits of the pixel they write (read-modify-write), so pad bits after the
// last pixel and neighbouring pixels keep their values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace z::color {

// Pixel i of an MSB-first stream of `bpp` (1..8) bit pixels. Reads the second byte only when the
// pixel straddles into it.
inline uint32_t read_bits(const uint8_t *row, uint32_t i, uint32_t bpp) {
    const uint64_t bit = uint64_t{i} * bpp;
    const uint8_t *p = row + static_cast<size_t>(bit >> 3);
    const uint32_t off = static_cast<uint32_t>(bit & 7);
    uint32_t word = uint32_t{p[0]} << 8;
    if (off + bpp > 8) word |= p[1];
    return (word >> (16 - off - bpp)) & ((1u << bpp) - 1u);
}

inline void write_bits(uint8_t *row, uint32_t i, uint32_t bpp, uint32_t value) {
    const uint64_t bit = uint64_t{i} * bpp;
    uint8_t *p = row + static_cast<size_t>(bit >> 3);
    const uint32_t off = static_cast<uint32_t>(bit & 7);
    const uint32_t shift = 16 - off - bpp;
    const uint32_t mask = ((1u << bpp) - 1u) << shift;
    const uint32_t bits = (value << shift) & mask;
    p[0] = static_cast<uint8_t>((p[0] & ~(mask >> 8)) | (bits >> 8));
    if (off + bpp > 8) p[1] = static_cast<uint8_t>((p[1] & ~mask) | bits);
}

// Pixel 2k = byte[3k] + (byte[3k+1] & 0x0F) * 256; pixel 2k+1 = (byte[3k+1] >> 4) + byte[3k+2]
// * 16.
inline uint32_t read_gray12(const uint8_t *row, uint32_t i) {
    const uint8_t *p = row + size_t{i >> 1} * 3;
    if ((i & 1) == 0) return p[0] | ((p[1] & 0x0Fu) << 8);
    return (p[1] >> 4) | (uint32_t{p[2]} << 4);
}

inline void write_gray12(uint8_t *row, uint32_t i, uint32_t v) {
    uint8_t *p = row + size_t{i >> 1} * 3;
    if ((i & 1) == 0) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>((p[1] & 0xF0u) | ((v >> 8) & 0x0Fu));
    } else {
        p[1] = static_cast<uint8_t>((p[1] & 0x0Fu) | ((v & 0x0Fu) << 4));
        p[2] = static_cast<uint8_t>(v >> 4);
    }
}

inline uint32_t read_le16(const uint8_t *p) {
    return p[0] | (uint32_t{p[1]} << 8);
}

inline void write_le16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace z::color
