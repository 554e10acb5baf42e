// Destination encoders of the general conversion path: one per destination kind, each writing a
// chunk of Wide values into the row. The kind is chosen once per chunk, never per pixel.
#include "color/channel_math.h"
#include "color/convert.h"
#include "color/nearest.h"
#include "color/packed.h"

namespace z::color {
namespace {

// C++ leaves a shift by 32 or more undefined, so such a window reads as lying above the word and
// gives 0. The shift must not be negative.
inline uint32_t shift_left(uint32_t v, int32_t shift) {
    return shift < 32 ? v << shift : 0;
}

// One nearest-colour search per pixel; a run of equal colours reuses the previous answer (the
// search is a pure function of the colour, so the result is the same).
void encode_index(const ConvertPlan &p, int32_t first, int32_t count, const Wide *in) {
    const auto bpp = static_cast<uint32_t>(p.dst.bits);
    // A key has only 24 bits, so this start value matches no colour and the first pixel of a chunk
    // always runs the search.
    uint32_t last_key = 0xFFFFFFFFu, last_index = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t r = narrow_16_to_8(in[i].r), g = narrow_16_to_8(in[i].g),
                       b = narrow_16_to_8(in[i].b);
        const uint32_t key = (r << 16) | (g << 8) | b;
        if (key != last_key) {
            last_key = key;
            last_index = find_palette_index(p.dst_palette, p.dst_palette_count, r, g, b);
        }
        write_bits(p.buffer, static_cast<uint32_t>(first + i), bpp, last_index);
    }
}

// Channels are narrowed before they are weighted, not after. An 8-bit source value widened by the
// decoder comes back as the same byte, so the gray equals that of the direct kernels, which weight
// the stored bytes.
void encode_gray8(const ConvertPlan &p, int32_t first, int32_t count, const Wide *in) {
    uint8_t *dst = p.buffer + first;
    for (int32_t i = 0; i < count; ++i) {
        dst[i] = gray8(narrow_16_to_8(in[i].r), narrow_16_to_8(in[i].g), narrow_16_to_8(in[i].b));
    }
}

// 12/16-bit gray from colour: the 8-bit gray (16-bit gray of 48/64-bit sources) fitted into the
// destination window.
void encode_deep_gray(const ConvertPlan &p, int32_t first, int32_t count, const Wide *in) {
    const bool twelve = p.dst.kind == PixelKind::Gray12;
    for (int32_t i = 0; i < count; ++i) {
        const Wide &w = in[i];
        const uint32_t level =
            p.wide_source_gray
                ? fit_level16(gray16(w.r, w.g, w.b), p.dst_count)
                : fit_level8(gray8(narrow_16_to_8(w.r), narrow_16_to_8(w.g), narrow_16_to_8(w.b)),
                             p.dst_count);
        // The level moves up to the lowest bit of the window and the bits below it stay zero:
        // level 5 with a shift of 4 is stored as 80.
        const uint32_t value = shift_left(level, p.dst_shift);
        const auto at = static_cast<uint32_t>(first + i);
        if (twelve) {
            write_gray12(p.buffer, at, value);
        } else {
            write_le16(p.buffer + size_t{at} * 2, value);
        }
    }
}

void encode_555(const ConvertPlan &p, int32_t first, int32_t count, const Wide *in) {
    // Red and blue trade places while green stays at bit 5. Full red alone is 0x001F when red
    // comes first and 0x7C00 otherwise.
    const int32_t red_shift = p.dst.red_first ? 0 : 10, blue_shift = 10 - red_shift;
    uint8_t *dst = p.buffer + size_t(first) * 2;
    for (int32_t i = 0; i < count; ++i) {
        const Wide &w = in[i];
        uint32_t v = (narrow_8_to_5(narrow_16_to_8(w.r)) << red_shift) |
                     (narrow_8_to_5(narrow_16_to_8(w.g)) << 5) |
                     (narrow_8_to_5(narrow_16_to_8(w.b)) << blue_shift);
        // Alpha is cut at half scale: an 8-bit alpha of 128 arrives as 0x8080 and sets the bit,
        // 127 arrives as 0x7F7F and does not. Without alpha_bit, bit 15 stays clear.
        if (p.alpha_bit && w.a >= 0x8000) v |= 0x8000;
        write_le16(dst + size_t(i) * 2, v);
    }
}

// Mirror of decode_rgb, with the steps in reverse: narrow to the stored depth, arrange in stored
// order, apply the order-5 transform, write. Pixels take 3, 4, 6 or 8 bytes.
template <int Bytes, bool Alpha>
void encode_rgb(const ConvertPlan &p, int32_t first, int32_t count, const Wide *in) {
    constexpr int32_t kPixel = Bytes * (Alpha ? 4 : 3);
    constexpr uint32_t kMax = Bytes == 1 ? 255u : 65535u;
    auto narrow = [](uint16_t c) -> uint32_t {
        if constexpr (Bytes == 1) {
            return narrow_16_to_8(c);
        } else {
            return c;
        }
    };
    auto put = [](uint8_t *at, uint32_t c) {
        if constexpr (Bytes == 1) {
            at[0] = static_cast<uint8_t>(c);
        } else {
            write_le16(at, c);
        }
    };
    uint8_t *dst = p.buffer + size_t(first) * kPixel;
    for (int32_t i = 0; i < count; ++i, dst += kPixel) {
        const Wide &w = in[i];
        const uint32_t r = narrow(w.r), g = narrow(w.g), b = narrow(w.b);
        // The transform works on channels in stored order and in the range 0 to kMax, so both the
        // narrowing and this arrangement must come before it.
        Channels3 c = p.dst.red_first ? Channels3{r, g, b} : Channels3{b, g, r};
        if (p.forward5) c = order5_forward(c, kMax);
        put(dst, c.c0);
        put(dst + Bytes, c.c1);
        put(dst + 2 * Bytes, c.c2);
        // Alpha bypasses the transform. Without the compile-time test, a three-channel pixel would
        // spill into the first channel of its neighbour.
        if constexpr (Alpha) put(dst + 3 * Bytes, narrow(w.a));
    }
}

}  // namespace

// Entry 0 of the input belongs to pixel `first`, not to pixel 0 of the row. The template arguments
// must match the kind, since they fix the pixel stride.
void encode_chunk(const ConvertPlan &p, int32_t first, int32_t count, const Wide *in) {
    switch (p.dst.kind) {
        case PixelKind::Index:
            encode_index(p, first, count, in);
            break;
        case PixelKind::Gray8:
            encode_gray8(p, first, count, in);
            break;
        case PixelKind::Gray12:
        case PixelKind::Gray16:
            encode_deep_gray(p, first, count, in);
            break;
        case PixelKind::Rgb555:
            encode_555(p, first, count, in);
            break;
        case PixelKind::Rgb24:
            encode_rgb<1, false>(p, first, count, in);
            break;
        case PixelKind::Rgb32:
            encode_rgb<1, true>(p, first, count, in);
            break;
        case PixelKind::Rgb48:
            encode_rgb<2, false>(p, first, count, in);
            break;
        case PixelKind::Rgb64:
            encode_rgb<2, true>(p, first, count, in);
            break;
    }
}

// Source and destination share one buffer, so a chunk is decoded completely before any of it is
// encoded. That protects pixels within a chunk only; between chunks it depends on the order in
// which run_chunks visits them. From 8 to 24 bits, for example, pixel 1 lands on bytes 3 to 5,
// where source pixels 3 to 5 sit. A count must not exceed kChunk.
void convert_general(const ConvertPlan &plan) {
    Wide chunk[kChunk];
    run_chunks(plan, [&](int32_t first, int32_t count) {
        decode_chunk(plan, first, count, chunk);
        encode_chunk(plan, first, count, chunk);
    });
}

}  // namespace z::color
