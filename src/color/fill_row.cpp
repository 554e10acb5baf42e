// FillRowWithColor: a colour value repeated across a row in a bitmap's layout (backgrounds of
// filling, rotation and shear).
#include "color/fill_row.h"

#include <cstring>

#include "color/gray_params.h"
#include "orvakit/color.h"
#include "orvakit/pixels.h"

namespace z::color {
namespace {

// Encodes one colour as a pixel in a bitmap's layout and copies that pixel along a row. The entry
// point, fill_row_with_color, first reduces a 16-bit gray colour to RGB where the target cannot
// take it directly, then branches on depth. Depths of 1 to 8 bits go through a palette index, 12
// bits and gray 16 bits through gray_sample, and the rest through channel bytes built in a small
// pixel buffer. The colour is resolved once, so the cost per pixel is only the copy.
struct Rgb {
    uint32_t r, g, b;
};

Rgb rgb_of(Z_COLOR c) { return Rgb{c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}; }

// Integer luma with weights 2, 5 and 1 out of 8; the 4 rounds to nearest. White gives (8 * 255 +
// 4) >> 3 = 255, so the result stays within 8 bits.
uint32_t gray8(const Rgb &c) { return (2 * c.r + 5 * c.g + c.b + 4) >> 3; }

bool uses_lut(const BitmapHandle &bm) {
    return bm.Lut != nullptr && (bm.Flags & Z_FLAG_USE_LUT) != 0;
}

void repeat(uint8_t *row, uint32_t count, const uint8_t *pixel, size_t size) {
    for (uint32_t i = 0; i < count; ++i) std::memcpy(row + i * size, pixel, size);
}

// Stores the low byte first whatever the byte order of the host.
void put16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Sub-byte depths whose pixels do not divide a byte: written into the bit stream one by one.
void fill_bits(uint8_t *row, uint32_t count, int bpp, uint32_t index) {
    for (uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < bpp; ++k) {
            // The bit position is computed in 64 bits because count * bpp can exceed 32 bits.
            // Pixels run from the high bit down: at 3 bpp, the last bit of pixel 2 is bit 8, the
            // top bit of row[1].
            const uint64_t bit = uint64_t{i} * bpp + k;
            const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
            if ((index >> (bpp - 1 - k)) & 1) {
                row[bit / 8] |= mask;
            } else {
                // Clearing bit by bit leaves the bits after the last pixel as they were.
                row[bit / 8] &= static_cast<uint8_t>(~mask);
            }
        }
    }
}

void fill_palette(const BitmapHandle &bm, Z_COLOR color, uint8_t *row, uint32_t count) {
    const int bpp = bm.BitsPerPixel;
    uint32_t index;
    // A colour tagged as an index skips the palette search; its low bpp bits are the index.
    if ((color >> 24) == (Z_COLOR_INDEX >> 24)) {
        index = color & ((1u << bpp) - 1);
    } else {
        const int32_t nearest = Z_GetNearestPaletteIndex(&bm, color);
        // A failed search (negative result) falls back to index 0.
        index = nearest < 0 ? 0 : static_cast<uint32_t>(nearest) & ((1u << bpp) - 1);
    }
    // These depths divide a byte, so the index is replicated into a whole byte: index 2 at 2 bpp
    // gives 2 * 0x55 = 0xAA. The byte count rounds up, so padding bits in the last byte are
    // overwritten too.
    switch (bpp) {
    case 1: std::memset(row, index ? 0xFF : 0x00, (count + 7) / 8); break;
    case 2: std::memset(row, static_cast<int>(index * 0x55), (count + 3) / 4); break;
    case 4: std::memset(row, static_cast<int>((index << 4) | index), (count + 1) / 2); break;
    case 8: std::memset(row, static_cast<int>(index), count); break;
    default: fill_bits(row, count, bpp, index); break;
    }
}

// The 12- or 16-bit gray sample a colour stands for, in the bitmap's window.
uint32_t gray_sample(const BitmapHandle &bm, Z_COLOR color, const GrayWindow &w) {
    const uint32_t top = color >> 24;
    const bool raw = top == (Z_COLOR_GRAY16 >> 24) || top == (Z_COLOR_INDEX >> 24);
    if (bm.BitsPerPixel == 12) {
        // Raw values are stored as they are, without being placed in the window.
        if (raw) return color & 0xFFF;
        if (top == 0x02) return w.place(w.top_of_level16(color & 0xFFFF));
        const Rgb c = rgb_of(color);
        if (uses_lut(bm)) return w.place(Z_FindPaletteIndex(bm.Lut, bm.LutLength, c.r, c.g, c.b));
        // Multiplying by 257 stretches 8 bits to 16 exactly: 255 becomes 65535.
        return w.place(w.top_of_level16(gray8(c) * 257));
    }
    if (raw) return color & 0xFFFF;
    const Rgb c = rgb_of(color);
    if (uses_lut(bm)) return w.place(Z_FindPaletteIndex(bm.Lut, bm.LutLength, c.r, c.g, c.b));
    const uint32_t level = gray8(c) * 257;
    return w.shift != 0 ? w.place(w.top_of_level16(level)) : level;
}

void fill_12(uint8_t *row, uint32_t count, uint32_t sample) {
    // Two equal 12-bit samples share three bytes: 0xABC is stored as BC CA AB.
    const uint8_t pair[3] = {static_cast<uint8_t>(sample),
                             static_cast<uint8_t>(((sample >> 8) & 0x0F) | ((sample & 0x0F) << 4)),
                             static_cast<uint8_t>(sample >> 4)};
    repeat(row, count / 2, pair, 3);
    if (count & 1) {
        uint8_t *p = row + (count / 2) * 3;
        p[0] = pair[0];
        // An odd last pixel owns only the low nibble of its second byte; the high nibble belongs
        // to the next pixel and is kept.
        p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (pair[1] & 0x0F));
    }
}

// Each channel drops its low three bits, so 255 becomes 31. Bit 15 stays clear.
uint32_t pack555(const Rgb &c, uint32_t order) {
    return order == Z_ORDER_BGR ? ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3)
                                : ((c.b >> 3) << 10) | ((c.g >> 3) << 5) | (c.r >> 3);
}

}  // namespace

Status fill_row_with_color(const BitmapHandle &bm, Z_COLOR color, uint8_t *row, uint32_t count) {
    const int bpp = bm.BitsPerPixel;
    // Palette depths hold indexes whatever their Order says: only 12 and 16 bits can be gray.
    const bool gray = bm.Order == Z_ORDER_GRAY && bpp > 8;
    const GrayWindow window =
        gray ? gray_params(bpp, bpp, bm.LowBit, bm.HighBit) : GrayWindow{bpp, 0, 0};
    // Keeps bits 8 to 15 of the level and repeats them in all three channels: level 0xABCD becomes
    // 0xABABAB. The tag byte is cleared as well, so gray_sample then looks the colour up in the
    // table instead of taking it as raw.
    if ((color >> 24) == (Z_COLOR_GRAY16 >> 24) && (!gray || uses_lut(bm))) {
        color = ((color >> 8) & 0xFF) * 0x010101u;
    }
    if (bpp >= 1 && bpp <= 8) {
        fill_palette(bm, color, row, count);
        return Z_SUCCESS;
    }
    const Rgb c = rgb_of(color);
    // Zeroed because the 32- and 64-bit cases set only three channels; the fourth is written as 0.
    uint8_t px[8] = {};
    switch (bpp) {
    case 12:
        fill_12(row, count, gray_sample(bm, color, window) & 0xFFF);
        break;
    case 16:
        put16(px, gray ? gray_sample(bm, color, window) & 0xFFFF : pack555(c, bm.Order));
        repeat(row, count, px, 2);
        break;
    case 24:
    case 32: {
        const bool bgr = bm.Order == Z_ORDER_BGR || bm.Order == Z_ORDER_WIDE_BGR;
        px[0] = static_cast<uint8_t>(bgr ? c.b : c.r);
        px[1] = static_cast<uint8_t>(c.g);
        px[2] = static_cast<uint8_t>(bgr ? c.r : c.b);
        if (bpp == 24 && bm.Order == Z_ORDER_WIDE_BGR) {
            // The pixel is in BGR order here and is converted in place, once, before being
            // repeated.
            Z_ConvertBuffer(px, 1, 24, 24, Z_ORDER_BGR, Z_ORDER_WIDE_BGR, nullptr, nullptr);
        }
        if (bpp == 32 && bm.Order == Z_ORDER_WIDE_BGR) {  // not a 32-bit order: plain RGB
            px[0] = static_cast<uint8_t>(c.r);
            px[2] = static_cast<uint8_t>(c.b);
        }
        repeat(row, count, px, bpp / 8);
        break;
    }
    case 48:
    case 64: {
        if (bpp == 48 && bm.Order == Z_ORDER_WIDE_BGR) {
            // Sized for the 48-bit result: the three 8-bit samples at the front are expanded in
            // place to six bytes.
            uint8_t wide[6] = {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g),
                               static_cast<uint8_t>(c.r)};
            Z_ConvertBuffer(wide, 1, 24, 48, Z_ORDER_BGR, Z_ORDER_WIDE_BGR, nullptr, nullptr);
            std::memcpy(px, wide, 6);
        } else {
            const bool bgr = bm.Order == Z_ORDER_BGR;
            put16(px + 0, (bgr ? c.b : c.r) * 257);
            put16(px + 2, c.g * 257);
            put16(px + 4, (bgr ? c.r : c.b) * 257);
        }
        repeat(row, count, px, bpp / 8);
        break;
    }
    default:
        break;
    }
    return Z_SUCCESS;
}

}  // namespace z::color
