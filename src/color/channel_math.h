// Channel formulas the whole library agrees on. Every conversion, pixel access and reduction uses
// these, so a value converted anywhere is bit-identical.
//
//   gray        gray8, gray16            (2R + 5G + B + 4) >> 3
//   widening    widen_8_to_16 (c * 257), widen_5_to_8 ((c << 3) | (c >> 2))
//   narrowing   narrow_16_to_8 (high byte), narrow_8_to_5 (high five bits)
//   windows     scale_to_16, scale_to_8, fit_level8, fit_level16
//   order 5     order5_forward, order5_inverse (3x3 integer matrices, 13-bit fixed point)
#pragma once

#include <cstdint>

namespace z::color {

// Gray level from colour: the same weights for 8-bit and 16-bit channels. The result never exceeds
// the channel maximum: (8 * max + 4) >> 3 == max.
constexpr uint32_t gray_level(uint32_t r, uint32_t g, uint32_t b) {
    return (2 * r + 5 * g + b + 4) >> 3;
}
constexpr uint8_t gray8(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint8_t>(gray_level(r, g, b));
}
constexpr uint16_t gray16(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>(gray_level(r, g, b));
}

constexpr uint16_t widen_8_to_16(uint32_t c) {
    return static_cast<uint16_t>(c * 257u);
}
constexpr uint8_t widen_5_to_8(uint32_t c) {
    return static_cast<uint8_t>((c << 3) | (c >> 2));
}
constexpr uint8_t narrow_16_to_8(uint32_t c) {
    return static_cast<uint8_t>(c >> 8);
}
constexpr uint32_t narrow_8_to_5(uint32_t c) {
    return c >> 3;
}

// A windowed gray value v of mask = 2^count - 1 stretched to 16 bits: v * 65535 / mask, truncated.
// A 16-bit window is already full scale; an empty window (mask 0) gives 0.
constexpr uint32_t scale_to_16(uint32_t v, uint32_t mask) {
    if (mask == 0) return 0;
    if (mask >= 65535) return v;
    return static_cast<uint32_t>(uint64_t{v} * 65535u / mask);
}

// The same to 8 bits for windows of at most 8 bits: v * 255 / mask when mask < 255.
constexpr uint32_t scale_to_8(uint32_t v, uint32_t mask) {
    if (mask == 0) return 0;
    if (mask >= 255) return v;
    return v * 255u / mask;
}

// An 8-bit level fitted into a window of `count` bits (before the window's shift):
// (g * (2^count - 1)) / 255 above 8 bits, the top bits below 8.
constexpr uint32_t fit_level8(uint32_t g, int32_t count) {
    if (count <= 0) return 0;
    if (count > 8) return g * ((1u << count) - 1u) / 255u;
    return g >> (8 - count);
}

// A 16-bit level fitted into a window of `count` (<= 16) bits: its top bits.
constexpr uint32_t fit_level16(uint32_t level, int32_t count) {
    if (count <= 0) return 0;
    return level >> (16 - count);
}

// Order 5 stores a pixel in a transformed colour space. c0, c1, c2 are the channels in memory
// order (blue, green, red in plain order 1); `max` is 255 or 65535.
struct Channels3 {
    uint32_t c0, c1, c2;
};

constexpr uint32_t clamp_channel(int64_t v, uint32_t max) {
    return v < 0 ? 0u : v > max ? max : static_cast<uint32_t>(v);
}

// Order 1 to order 5. The first row's coefficients add up to 8193, hence the clamp.
constexpr Channels3 order5_forward(Channels3 p, uint32_t max) {
    const int64_t c0 = p.c0, c1 = p.c1, c2 = p.c2;
    return {clamp_channel((7151 * c0 + 897 * c1 + 145 * c2 + 4095) >> 13, max),
            clamp_channel((394 * c0 + 7067 * c1 + 731 * c2 + 4095) >> 13, max),
            clamp_channel((1067 * c0 + 2841 * c1 + 4284 * c2 + 4095) >> 13, max)};
}

// Order 5 to order 1; the division truncates toward zero (C++ semantics), then clamps.
constexpr Channels3 order5_inverse(Channels3 p, uint32_t max) {
    const int64_t c0 = p.c0, c1 = p.c1, c2 = p.c2;
    return {clamp_channel((9467 * c0 - 1151 * c1 - 125 * c2 + 4095) / 8192, max),
            clamp_channel((-305 * c0 + 10232 * c1 - 1735 * c2 + 4095) / 8192, max),
            clamp_channel((-2156 * c0 - 6498 * c1 + 16846 * c2 + 4095) / 8192, max)};
}

static_assert(gray8(255, 255, 255) == 255 && gray8(0, 0, 0) == 0);
static_assert(gray16(65535, 65535, 65535) == 65535);
static_assert(widen_8_to_16(0x80) == 0x8080 && widen_5_to_8(31) == 255 && widen_5_to_8(1) == 8);
static_assert(scale_to_16(4095, 4095) == 65535 && scale_to_16(1, 4095) == 16);
static_assert(order5_forward({65535, 65535, 65535}, 65535).c0 == 65535);

}  // namespace z::color
