// Row stages of the dithering engine around the kernels: decoding every source format to 8-bit
// R, G, B, and packing indexes of 1 to 8 bits.
//
//   decode   decode_source_row: palette indexes (any width), 12/16-bit gray, 1-5-5-5, 24, 32,
//            48 and 64 bits
//   pack     pack_indexes
#include <cstring>

#include "color/convert.h"
#include "reduce/dither_context.h"

namespace z::reduce {
namespace {

// Palette indexes of `bits` bits, most significant bit first; a field crossing a byte is read
// from the two bytes as one big-endian 16-bit value.
void decode_indexes(const PaletteEntry *palette, const uint8_t *in, int32_t width, int32_t bits,
                    uint8_t *rgb) {
    const uint32_t mask = (1u << bits) - 1u;
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t bit = static_cast<uint32_t>(x) * static_cast<uint32_t>(bits);
        const uint32_t at = bit >> 3, shift = bit & 7;
        uint32_t v;
        if (shift + static_cast<uint32_t>(bits) <= 8) {
            v = (in[at] >> (8 - shift - bits)) & mask;
        } else {
            v = ((uint32_t{in[at]} << 8 | in[at + 1]) >> (16 - shift - bits)) & mask;
        }
        const PaletteEntry &e = palette[v];
        rgb[3 * x] = e.Red;
        rgb[3 * x + 1] = e.Green;
        rgb[3 * x + 2] = e.Blue;
    }
}

void decode_index8(const PaletteEntry *palette, const uint8_t *in, int32_t width, uint8_t *rgb) {
    for (int32_t x = 0; x < width; ++x) {
        const PaletteEntry &e = palette[in[x]];
        rgb[3 * x] = e.Red;
        rgb[3 * x + 1] = e.Green;
        rgb[3 * x + 2] = e.Blue;
    }
}

// One windowed gray sample to a colour: the lookup table when the bitmap uses one (and has an
// entry for the value), else the value as an 8-bit level.
struct GrayReader {
    const DitherContext &ctx;
    const PaletteEntry *lut;
    uint32_t lut_length;

    void operator()(uint32_t sample, uint8_t *rgb) const {
        uint32_t v = (sample >> ctx.GrayShift) & ctx.GrayMask;
        if (lut != nullptr && v < lut_length) {
            rgb[0] = lut[v].Red;
            rgb[1] = lut[v].Green;
            rgb[2] = lut[v].Blue;
            return;
        }
        // An empty window reads as black rather than dividing by zero; a window wider than 8 bits
        // (a table that was in use at start and is gone now) keeps its top 8 bits.
        if (ctx.GrayMask == 0) {
            v = 0;
        } else if (ctx.GrayBits < 8) {
            v = v * 255 / ctx.GrayMask;
        } else if (ctx.GrayBits > 8) {
            v >>= ctx.GrayBits - 8;
        }
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(v);
    }
};

GrayReader gray_reader(const DitherContext &ctx, const BitmapHandle &bm) {
    const bool lut = bm.Lut != nullptr && (bm.Flags & Z_FLAG_USE_LUT) != 0;
    return GrayReader{ctx, lut ? bm.Lut : nullptr, lut ? bm.LutLength : 0};
}

void decode_gray12(const GrayReader &read, const uint8_t *in, int32_t width, uint8_t *rgb) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t *p = in + 3 * (x >> 1);
        const uint32_t sample =
            (x & 1) ? (p[1] >> 4) | uint32_t{p[2]} << 4 : p[0] | uint32_t(p[1] & 0x0F) << 8;
        read(sample, rgb + 3 * x);
    }
}

void decode_gray16(const GrayReader &read, const uint8_t *in, int32_t width, uint8_t *rgb) {
    for (int32_t x = 0; x < width; ++x) {
        read(in[2 * x] | uint32_t{in[2 * x + 1]} << 8, rgb + 3 * x);
    }
}

constexpr uint8_t widen5(uint32_t c) {
    return static_cast<uint8_t>((c << 3) | (c >> 2));
}

void decode_555(const uint8_t *in, int32_t width, bool blue_low, uint8_t *rgb) {
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t w = in[2 * x] | uint32_t{in[2 * x + 1]} << 8;
        const uint32_t low = w & 31, mid = (w >> 5) & 31, high = (w >> 10) & 31;
        rgb[3 * x] = widen5(blue_low ? high : low);
        rgb[3 * x + 1] = widen5(mid);
        rgb[3 * x + 2] = widen5(blue_low ? low : high);
    }
}

// Byte channels: `step` bytes per pixel, red at `red`, green at `green`, blue at `blue`.
void decode_bytes(const uint8_t *in, int32_t width, int32_t step, int32_t red, int32_t green,
                  int32_t blue, uint8_t *rgb) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t *p = in + step * x;
        rgb[3 * x] = p[red];
        rgb[3 * x + 1] = p[green];
        rgb[3 * x + 2] = p[blue];
    }
}

void decode_bgr24(const uint8_t *in, int32_t width, uint8_t *rgb) {
    for (int32_t x = 0; x < width; ++x) {
        rgb[3 * x] = in[3 * x + 2];
        rgb[3 * x + 1] = in[3 * x + 1];
        rgb[3 * x + 2] = in[3 * x];
    }
}

// Order-5 rows back to plain BGR, in place, through the buffer converter.
void unwide_row(uint8_t *in, int32_t width, int32_t bits) {
    color::ConvertArgs a{in,      width, bits, bits, Z_ORDER_WIDE_BGR, Z_ORDER_BGR, nullptr,
                         nullptr, 0,     -1,   -1};
    (void)color::convert_buffer(a);
}

}  // namespace

void decode_source_row(const DitherContext &ctx, const BitmapHandle &bm, uint8_t *input,
                       int32_t width, uint8_t *rgb) {
    const uint32_t order = bm.Order;
    switch (ctx.SourceBitsPerPixel) {
        case 8:
            decode_index8(ctx.SourcePalette, input, width, rgb);
            return;
        case 12:
            decode_gray12(gray_reader(ctx, bm), input, width, rgb);
            return;
        case 16:
            if (order == Z_ORDER_GRAY) {
                decode_gray16(gray_reader(ctx, bm), input, width, rgb);
            } else {
                decode_555(input, width, order == Z_ORDER_BGR, rgb);
            }
            return;
        case 24:
            if (order == Z_ORDER_RGB) {
                std::memcpy(rgb, input, static_cast<size_t>(width) * 3);
                return;
            }
            if (order != Z_ORDER_BGR) unwide_row(input, width, 24);
            decode_bgr24(input, width, rgb);
            return;
        case 32:
            if (order == Z_ORDER_BGR) {
                decode_bytes(input, width, 4, 2, 1, 0, rgb);
            } else {
                decode_bytes(input, width, 4, 0, 1, 2, rgb);
            }
            return;
        case 48:
            if (order != Z_ORDER_BGR && order != Z_ORDER_RGB) unwide_row(input, width, 48);
            if (order == Z_ORDER_RGB) {
                decode_bytes(input, width, 6, 1, 3, 5, rgb);
            } else {
                decode_bytes(input, width, 6, 5, 3, 1, rgb);
            }
            return;
        case 64:
            if (order == Z_ORDER_BGR) {
                decode_bytes(input, width, 8, 5, 3, 1, rgb);
            } else {
                decode_bytes(input, width, 8, 1, 3, 5, rgb);
            }
            return;
        default:
            decode_indexes(ctx.SourcePalette, input, width, ctx.SourceBitsPerPixel, rgb);
            return;
    }
}

void decode_source_levels(const DitherContext &ctx, const uint8_t *input, int32_t width,
                          uint8_t *levels) {
    const int32_t bits = ctx.SourceBitsPerPixel;
    if (bits == 8) {
        for (int32_t x = 0; x < width; ++x) levels[x] = ctx.SourcePalette[input[x]].Red;
        return;
    }
    const uint32_t mask = (1u << bits) - 1u;
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t bit = static_cast<uint32_t>(x) * static_cast<uint32_t>(bits);
        const uint32_t at = bit >> 3, shift = bit & 7;
        const uint32_t v =
            shift + static_cast<uint32_t>(bits) <= 8
                ? (input[at] >> (8 - shift - bits)) & mask
                : ((uint32_t{input[at]} << 8 | input[at + 1]) >> (16 - shift - bits)) & mask;
        levels[x] = ctx.SourcePalette[v].Red;
    }
}

void pack_indexes(const uint8_t *indexes, int32_t width, uint32_t bits, uint8_t *out) {
    if (bits == 8) {
        std::memcpy(out, indexes, static_cast<size_t>(width));
        return;
    }
    const uint32_t mask = (1u << bits) - 1u;
    uint32_t acc = 0, held = 0;  // `held` bits waiting in the low end of acc
    size_t at = 0;
    for (int32_t x = 0; x < width; ++x) {
        acc = (acc << bits) | (indexes[x] & mask);
        held += bits;
        if (held >= 8) {
            held -= 8;
            out[at++] = static_cast<uint8_t>(acc >> held);
        }
    }
    if (held > 0) {
        const uint32_t keep = 0xFFu >> held;  // the byte's bits after the last field
        out[at] = static_cast<uint8_t>(((acc << (8 - held)) & ~keep) | (out[at] & keep));
    }
}

}  // namespace z::reduce
