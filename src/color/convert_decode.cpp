// Source decoders of the general conversion path: one per source kind, each turning a chunk of
// pixels into Wide values. The kind is chosen once per chunk, never per pixel.
#include "color/channel_math.h"
#include "color/convert.h"
#include "color/packed.h"

namespace z::color {
namespace {

// Shifts of 32 or more (a window placed above the sample by the caller) read as 0.
inline uint32_t shift_right(uint32_t v, int32_t shift) {
    return shift < 32 ? v >> shift : 0;
}

inline Wide from_entry(const PaletteEntry &e, uint16_t alpha) {
    return {widen_8_to_16(e.Red), widen_8_to_16(e.Green), widen_8_to_16(e.Blue), alpha};
}

inline Wide from_level16(uint32_t level, uint16_t alpha) {
    const auto c = static_cast<uint16_t>(level);
    return {c, c, c, alpha};
}

void decode_index(const ConvertPlan &p, int32_t first, int32_t count, Wide *out) {
    const auto bpp = static_cast<uint32_t>(p.src.bits);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t index = read_bits(p.buffer, static_cast<uint32_t>(first + i), bpp);
        out[i] = from_entry(p.src_palette[index], p.alpha_fill);
    }
}

void decode_gray8(const ConvertPlan &p, int32_t first, int32_t count, Wide *out) {
    const uint8_t *src = p.buffer + first;
    for (int32_t i = 0; i < count; ++i) out[i] = from_level16(widen_8_to_16(src[i]), p.alpha_fill);
}

// 12/16-bit gray into anything but a palette or deep gray: the lookup-table colour, or the windowed
// level at full scale (16 bits for 48/64-bit destinations, else an 8-bit level widened).
void decode_deep_gray(const ConvertPlan &p, int32_t first, int32_t count, Wide *out) {
    const bool twelve = p.src.kind == PixelKind::Gray12;
    const bool to_16 = p.dst.kind == PixelKind::Rgb48 || p.dst.kind == PixelKind::Rgb64;
    for (int32_t i = 0; i < count; ++i) {
        const auto at = static_cast<uint32_t>(first + i);
        const uint32_t sample =
            twelve ? read_gray12(p.buffer, at) : read_le16(p.buffer + size_t{at} * 2);
        const uint32_t v = shift_right(sample, p.src_shift) & p.src_mask;
        if (p.lut_used) {
            out[i] = from_entry(p.src_palette[v], p.alpha_fill);
        } else if (to_16) {
            out[i] = from_level16(scale_to_16(v, p.src_mask), p.alpha_fill);
        } else {
            out[i] = from_level16(widen_8_to_16(scale_to_8(v, p.src_mask)), p.alpha_fill);
        }
    }
}

// Order 1: red bits 10-14, blue 0-4; order 0 the other way round. Bit 15 is the alpha bit.
void decode_555(const ConvertPlan &p, int32_t first, int32_t count, Wide *out) {
    const int32_t red_shift = p.src.red_first ? 0 : 10, blue_shift = 10 - red_shift;
    const uint8_t *src = p.buffer + size_t(first) * 2;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t w = read_le16(src + size_t(i) * 2);
        out[i] = {widen_8_to_16(widen_5_to_8((w >> red_shift) & 31)),
                  widen_8_to_16(widen_5_to_8((w >> 5) & 31)),
                  widen_8_to_16(widen_5_to_8((w >> blue_shift) & 31)),
                  static_cast<uint16_t>((w & 0x8000) ? 0xFFFF : 0)};
    }
}

// 24, 32, 48 and 64 bits: Bytes per channel (1 or 2), alpha stored or not. One template, offsets
// from the layout.
template <int Bytes, bool Alpha>
void decode_rgb(const ConvertPlan &p, int32_t first, int32_t count, Wide *out) {
    constexpr int32_t kPixel = Bytes * (Alpha ? 4 : 3);
    constexpr uint32_t kMax = Bytes == 1 ? 255u : 65535u;
    auto channel = [](const uint8_t *c) -> uint32_t {
        if constexpr (Bytes == 1) {
            return c[0];
        } else {
            return read_le16(c);
        }
    };
    auto wide = [](uint32_t c) -> uint16_t {
        if constexpr (Bytes == 1) {
            return widen_8_to_16(c);
        } else {
            return static_cast<uint16_t>(c);
        }
    };
    const uint8_t *src = p.buffer + size_t(first) * kPixel;
    for (int32_t i = 0; i < count; ++i, src += kPixel) {
        Channels3 c{channel(src), channel(src + Bytes), channel(src + 2 * Bytes)};
        if (p.inverse5) c = order5_inverse(c, kMax);
        const uint32_t r = p.src.red_first ? c.c0 : c.c2, b = p.src.red_first ? c.c2 : c.c0;
        const uint16_t a = Alpha ? wide(channel(src + 3 * Bytes)) : p.alpha_fill;
        out[i] = {wide(r), wide(c.c1), wide(b), a};
    }
}

}  // namespace

void decode_chunk(const ConvertPlan &p, int32_t first, int32_t count, Wide *out) {
    switch (p.src.kind) {
        case PixelKind::Index:
            decode_index(p, first, count, out);
            break;
        case PixelKind::Gray8:
            decode_gray8(p, first, count, out);
            break;
        case PixelKind::Gray12:
        case PixelKind::Gray16:
            decode_deep_gray(p, first, count, out);
            break;
        case PixelKind::Rgb555:
            decode_555(p, first, count, out);
            break;
        case PixelKind::Rgb24:
            decode_rgb<1, false>(p, first, count, out);
            break;
        case PixelKind::Rgb32:
            decode_rgb<1, true>(p, first, count, out);
            break;
        case PixelKind::Rgb48:
            decode_rgb<2, false>(p, first, count, out);
            break;
        case PixelKind::Rgb64:
            decode_rgb<2, true>(p, first, count, out);
            break;
    }
}

}  // namespace z::color
