// add_to_histogram: one key reader per pixel layout, chosen once per bitmap, over every row.
#include "reduce/palette_histogram.h"

#include <algorithm>
#include <cstring>

#include "color/channel_math.h"
#include "color/gray_params.h"
#include "color/packed.h"
#include "orvakit/color.h"
#include "orvakit/platform.h"
#include "orvakit/rows.h"
#include "store/scoped_lock.h"

namespace z::reduce {
namespace {

// ---- Layouts: the key of every pixel of a row ---------------------------------------------------

uint32_t entry_key(const PaletteEntry &e) {
    return color_key(e.Red, e.Green, e.Blue);
}

// All 256 keys are worked out once per bitmap, so a pixel costs one lookup. The table covers every
// byte value, so an index past the palette needs no check.
struct PaletteKeys {
    uint32_t bpp;
    uint16_t keys[256];

    void add_row(const uint8_t *row, uint32_t width, KeyHistogram &h) const {
        if (bpp == 8) {
            for (uint32_t x = 0; x < width; ++x) h.add(keys[row[x]]);
        } else {
            for (uint32_t x = 0; x < width; ++x) h.add(keys[color::read_bits(row, x, bpp)]);
        }
    }
};

struct GrayKeys {
    bool packed12;
    color::GrayWindow window;
    const PaletteEntry *lut;  // null: the window stretched to 8 bits
    uint32_t lut_length;

    uint32_t key(uint32_t sample) const {
        // Shifting a 32-bit value by 32 or more is undefined, so such a window yields 0. With
        // shift 4 and mask 0xFF, sample 0xABC gives 0xAB.
        const uint32_t v = (window.shift < 32 ? sample >> window.shift : 0) & window.mask;
        // A value past the end of the table counts as key 0, black, instead of reading beyond it.
        if (lut != nullptr) return v < lut_length ? entry_key(lut[v]) : 0;
        const uint32_t level = color::scale_to_8(v, window.mask);
        return color_key(level, level, level);
    }
    void add_row(const uint8_t *row, uint32_t width, KeyHistogram &h) const {
        for (uint32_t x = 0; x < width; ++x) {
            h.add(
                key(packed12 ? color::read_gray12(row, x) : color::read_le16(row + size_t{x} * 2)));
        }
    }
};

// 1-5-5-5 words: the fields are the key's components already.
struct Rgb555Keys {
    bool red_high;  // Order 1: red in bits 10-14

    void add_row(const uint8_t *row, uint32_t width, KeyHistogram &h) const {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t w = color::read_le16(row + size_t{x} * 2);
            // Bit 15 is dropped either way. In the other order red and blue swap places while
            // green stays: 0x001F, pure red, becomes 0x7C00.
            h.add(red_high ? (w & 0x7FFF) : ((w & 31) << 10) | (w & 0x3E0) | ((w >> 10) & 31));
        }
    }
};

// Channel bytes (24/32 bits) or the high bytes of channel words (48/64 bits).
struct ChannelKeys {
    // For 48-bit pixels step is 6, stride 2 and high 1; with blue first, red, green and blue come
    // from bytes 5, 3 and 1 of each pixel.
    uint32_t step;    // bytes per pixel
    uint32_t stride;  // bytes per channel
    uint32_t high;    // offset of the byte taken within a channel
    bool red_first;

    void add_row(const uint8_t *row, uint32_t width, KeyHistogram &h) const {
        const uint32_t r = red_first ? 0 : 2 * stride, b = red_first ? 2 * stride : 0;
        const uint8_t *p = row + high;
        for (uint32_t x = 0; x < width; ++x, p += step) h.add(color_key(p[r], p[stride], p[b]));
    }
};

// ---- Rows ---------------------------------------------------------------------------------------

// Order-5 rows of 24 or 48 bits become 24-bit order-1 rows in place before their keys are read.
struct WideSource {
    bool convert = false;
    int32_t bits = 0;
};

// Reads each row into one buffer, narrows it if asked, and lets the layout count its pixels. A
// failure part way leaves the rows already counted in the histogram, so the caller must not take
// it as unchanged.
template <class Layout>
Status add_rows(BitmapHandle *bm, const Layout &layout, WideSource wide, KeyHistogram &h) {
    uint8_t *row = static_cast<uint8_t *>(Z_Malloc(std::max<uint32_t>(bm->BytesPerLine, 1)));
    if (row == nullptr) return Z_ERR_NO_MEMORY;
    // Frees the row on every return. It is declared before the lock, so the lock is let go first.
    struct Release {
        uint8_t *p;
        ~Release() { Z_Free(p); }
    } release{row};
    store::ScopedLock lock(bm);
    const auto width = static_cast<uint32_t>(bm->Width);
    for (int32_t y = 0; y < bm->Height; ++y) {
        const int32_t got = Z_GetBitmapRow(bm, row, y, bm->BytesPerLine);
        if (got < 0) return got;
        if (wide.convert) {
            // Converting in place fits because the output never takes more room than the input: 6
            // bytes a pixel become 3, or 3 stay 3.
            const Status s = Z_ConvertBuffer(row, bm->Width, wide.bits, 24, Z_ORDER_WIDE_BGR,
                                             Z_ORDER_BGR, nullptr, nullptr);
            if (s != Z_SUCCESS) return s;
        }
        layout.add_row(row, width, h);
    }
    return Z_SUCCESS;
}

Status add_palette_bitmap(BitmapHandle *bm, KeyHistogram &h) {
    PaletteKeys layout{static_cast<uint32_t>(bm->BitsPerPixel), {}};
    PaletteEntry entries[256];
    std::memset(entries, 0, sizeof entries);
    Z_GetBitmapPaletteEntries(bm, 0, std::min<uint32_t>(bm->Colors, 256), entries);
    for (uint32_t i = 0; i < 256; ++i)
        layout.keys[i] = static_cast<uint16_t>(entry_key(entries[i]));
    return add_rows(bm, layout, {}, h);
}

Status add_gray_bitmap(BitmapHandle *bm, KeyHistogram &h) {
    const int32_t bpp = bm->BitsPerPixel;
    // The table counts only when the flag is set too; otherwise the null lut sends key() to
    // scaling.
    const bool lut = bm->Lut != nullptr && (bm->Flags & Z_FLAG_USE_LUT) != 0;
    GrayKeys layout{bpp == 12, color::gray_params(bpp, lut ? bpp : 8, bm->LowBit, bm->HighBit),
                    lut ? bm->Lut : nullptr, lut ? bm->LutLength : 0};
    return add_rows(bm, layout, {}, h);
}

}  // namespace

Status add_to_histogram(BitmapHandle *bm, KeyHistogram &h) {
    const int32_t bpp = bm->BitsPerPixel;
    const uint32_t order = bm->Order;
    if (bpp >= 1 && bpp <= 8) return add_palette_bitmap(bm, h);
    // The gray test must come before the plain 16-bit one, which would read gray samples as
    // 1-5-5-5 words.
    if (bpp == 12 || (bpp == 16 && order == Z_ORDER_GRAY)) return add_gray_bitmap(bm, h);
    if (bpp == 16) return add_rows(bm, Rgb555Keys{order == Z_ORDER_BGR}, {}, h);
    if (bpp != 24 && bpp != 32 && bpp != 48 && bpp != 64) return Z_SUCCESS;
    if ((bpp == 24 || bpp == 48) && order == Z_ORDER_WIDE_BGR) {
        // The layout describes the row after conversion, so it is 3 bytes a pixel, blue first,
        // even for a 48-bit source.
        return add_rows(bm, ChannelKeys{3, 1, 0, false}, WideSource{true, bpp}, h);
    }
    const bool words = bpp >= 48;
    const ChannelKeys layout{static_cast<uint32_t>(bpp / 8), words ? 2u : 1u, words ? 1u : 0u,
                             order == Z_ORDER_RGB};
    return add_rows(bm, layout, {}, h);
}

}  // namespace z::reduce
