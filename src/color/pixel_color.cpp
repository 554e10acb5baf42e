// Single pixels as colour values and as raw bytes: Z_GetPixelColor, Z_PutPixelColor,
// Z_GetPixelData, Z_PutPixelData.
#include <cstring>

#include "color/gray_params.h"
#include "interop/dispatch.h"
#include "orvakit/color.h"
#include "orvakit/pixels.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::color {
namespace {

// Reads or writes one pixel at a time, either as a Z_COLOR or as its raw bytes. The colour path
// checks the bitmap, takes the scoped lock, fetches the few bytes the pixel spans into a local
// 8-byte buffer, and decodes them by depth and order. A colour write goes through the same fetch,
// changes only the pixel's part of the buffer and stores it back, so the fetch has to come first
// or neighbours sharing a byte would be lost. Gray samples take a side path through the bit window
// or the look-up table. The raw path skips decoding and moves the bytes directly.
struct Rgb {
    uint32_t r, g, b;
};

// Red sits in the low byte, so 0x00332211 gives r 0x11, g 0x22, b 0x33. The top byte is dropped
// here; callers that care about a gray or index marker test it on the original colour.
Rgb rgb_of(Z_COLOR c) { return Rgb{c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}; }

Z_COLOR make_rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

Z_COLOR rgb_of_entry(const PaletteEntry &e) { return make_rgb(e.Red, e.Green, e.Blue); }

// Both the table and the flag are required: a table without the flag is ignored, and the flag
// without a table never leads to a null read.
bool uses_lut(const BitmapHandle &bm) {
    return bm.Lut != nullptr && (bm.Flags & Z_FLAG_USE_LUT) != 0;
}

uint32_t le16(const uint8_t *p) { return p[0] | (uint32_t{p[1]} << 8); }

void put_le16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Bytes the pixel at `col` spans, and the first of them.
uint32_t pixel_span(int64_t col, int bpp, int64_t *out_first_byte) {
    *out_first_byte = col * bpp / 8;
    // End byte rounded up minus first byte rounded down. At 12 bits, column 1 covers bits 12 to
    // 23, so first is 1, the end is 3 and the span 2. At 3 bits, column 2 covers bits 6 to 8 and
    // also spans 2 bytes.
    return static_cast<uint32_t>(((col + 1) * bpp + 7) / 8 - *out_first_byte);
}

// Reads the bytes holding pixel `col` (for 1 and 4 bits from the first pixel of its byte, which
// names the same byte). False when the row access moved fewer bytes.
bool read_pixel(BitmapHandle *bm, int32_t row, int32_t col, uint8_t *out, uint32_t *out_n) {
    int64_t first = 0;
    const uint32_t n = pixel_span(col, bm->BitsPerPixel, &first);
    int32_t read_col = col;
    if (bm->BitsPerPixel == 1) read_col &= ~7;
    if (bm->BitsPerPixel == 4) read_col &= ~1;
    *out_n = n;
    return Z_GetBitmapRowCol(bm, out, row, read_col, n) == static_cast<int32_t>(n);
}

// Aligns the column exactly as read_pixel does, so the bytes return to the place they came from.
// The caller passes the n that read_pixel reported.
bool write_pixel(BitmapHandle *bm, int32_t row, int32_t col, const uint8_t *bytes, uint32_t n) {
    int32_t write_col = col;
    if (bm->BitsPerPixel == 1) write_col &= ~7;
    if (bm->BitsPerPixel == 4) write_col &= ~1;
    return Z_PutBitmapRowCol(bm, bytes, row, write_col, n) == static_cast<int32_t>(n);
}

// The index bits of a sub-byte pixel within the (up to two) bytes it spans, MSB first.
uint32_t get_bits(const uint8_t *p, int64_t col, int bpp) {
    const int offset = static_cast<int>((col * bpp) % 8);
    // p is the pixel's first byte, not the row start, so only the bit offset within it matters.
    // The second byte joins the window only when the pixel crosses into it: 3 bits at column 2
    // have offset 6, and 6 + 3 > 8, so the shift is 16 - 6 - 3 = 7.
    const uint32_t window = (uint32_t{p[0]} << 8) | (offset + bpp > 8 ? p[1] : 0);
    return (window >> (16 - offset - bpp)) & ((1u << bpp) - 1);
}

void set_bits(uint8_t *p, int64_t col, int bpp, uint32_t value) {
    const int offset = static_cast<int>((col * bpp) % 8);
    const int shift = 16 - offset - bpp;
    uint32_t window = (uint32_t{p[0]} << 8) | (offset + bpp > 8 ? p[1] : 0);
    const uint32_t mask = ((1u << bpp) - 1) << shift;
    // Bits outside the mask keep their values, which preserves the other pixels in the byte. The
    // value is masked too, so an oversized one cannot spill into them.
    window = (window & ~mask) | ((value << shift) & mask);
    p[0] = static_cast<uint8_t>(window >> 8);
    if (offset + bpp > 8) p[1] = static_cast<uint8_t>(window);
}

// Unlike read_gray12, p already points at the pixel's own first byte. An odd column starts in the
// middle byte of the 3-byte pair, so its low 4 bits are the high nibble of p[0]; an even one has
// its high 4 bits in the low nibble of p[1].
uint32_t get12(const uint8_t *p, int32_t col) {
    return (col & 1) ? (p[0] >> 4) | (uint32_t{p[1]} << 4) : p[0] | ((uint32_t{p[1]} & 0xF) << 8);
}

// The nibble belonging to the other sample of the pair is kept in both branches.
void set12(uint8_t *p, int32_t col, uint32_t v) {
    if (col & 1) {
        p[0] = static_cast<uint8_t>((p[0] & 0x0F) | ((v & 0xF) << 4));
        p[1] = static_cast<uint8_t>(v >> 4);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>((p[1] & 0xF0) | ((v >> 8) & 0xF));
    }
}

// Repeating the top bits in the low ones makes the range reach both ends: 0 stays 0, 16 becomes
// 132 and 31 becomes 255.
uint32_t widen5(uint32_t c) { return (c << 3) | (c >> 2); }

// A gray sample's colour: the look-up table colour, or a 16-bit gray level.
Z_COLOR gray_color(const BitmapHandle &bm, uint32_t sample) {
    const GrayWindow w = gray_params(bm.BitsPerPixel, bm.BitsPerPixel, bm.LowBit, bm.HighBit);
    const uint32_t mask = w.mask;
    const uint32_t v = w.value_of(sample);
    if (uses_lut(bm)) {
        // A table shorter than the window's range is outside the data model: read as black.
        return v < bm.LutLength ? rgb_of_entry(bm.Lut[v]) : 0;
    }
    // A zero mask would divide by zero below, so it reads as gray level 0.
    if (mask == 0) return Z_COLOR_GRAY16;
    // Scales v from 0..mask to 0..65535, rounding down: with mask 4095, 2048 becomes 32775. Masks
    // of 65535 and up leave v unscaled.
    return Z_COLOR_GRAY16 | (mask >= 65535 ? v : v * 65535 / mask);
}

Z_COLOR decode(const BitmapHandle &bm, uint8_t *p, int32_t col) {
    const int bpp = bm.BitsPerPixel;
    if (bpp <= 8) {
        const uint32_t index = get_bits(p, col, bpp);
        // Indexes stop at 2^bpp <= 256: a larger Colors value never needs more room than that.
        PaletteEntry entries[256];
        const uint32_t n =
            Z_GetBitmapPaletteEntries(&bm, 0, bm.Colors < 256 ? bm.Colors : 256, entries);
        // An index past the entries actually read gives 0, which is black.
        return index < n ? rgb_of_entry(entries[index]) : 0;
    }
    switch (bpp) {
    case 12: return gray_color(bm, get12(p, col));
    case 16: {
        const uint32_t v = le16(p);
        if (bm.Order == Z_ORDER_GRAY) return gray_color(bm, v);
        const uint32_t hi = widen5((v >> 10) & 31), mid = widen5((v >> 5) & 31), lo = widen5(v & 31);
        return bm.Order == Z_ORDER_BGR ? make_rgb(hi, mid, lo) : make_rgb(lo, mid, hi);
    }
    case 24:
        if (bm.Order != Z_ORDER_BGR && bm.Order != Z_ORDER_RGB) {
            // Converts in place, which is why p is not const; p must be the local copy, never
            // bitmap memory.
            Z_ConvertBuffer(p, 1, 24, 24, Z_ORDER_WIDE_BGR, Z_ORDER_BGR, nullptr, nullptr);
            return make_rgb(p[2], p[1], p[0]);
        }
        [[fallthrough]];
    case 32:
        return bm.Order == Z_ORDER_BGR ? make_rgb(p[2], p[1], p[0]) : make_rgb(p[0], p[1], p[2]);
    case 48:
        if (bm.Order != Z_ORDER_BGR && bm.Order != Z_ORDER_RGB) {
            Z_ConvertBuffer(p, 1, 48, 24, Z_ORDER_WIDE_BGR, Z_ORDER_BGR, nullptr, nullptr);
            return make_rgb(p[2], p[1], p[0]);
        }
        [[fallthrough]];
    case 64:
        // Channels are little-endian 16-bit words, so bytes 1, 3 and 5 are their high halves; the
        // low halves are dropped.
        return bm.Order == Z_ORDER_BGR ? make_rgb(p[5], p[3], p[1]) : make_rgb(p[1], p[3], p[5]);
    default:
        return 0;
    }
}

// A 16-bit level fitted into the bitmap's gray window (rounding up), shifted to its place.
uint32_t level_to_window(const BitmapHandle &bm, uint32_t level) {
    const GrayWindow w = gray_params(bm.BitsPerPixel, bm.BitsPerPixel, bm.LowBit, bm.HighBit);
    if (!w.holds_bits()) return 0;
    // A window of 16 or more bits takes the level as it is, without scaling or place().
    if (w.count >= 16) return level;
    const uint64_t top = w.mask;
    // Rounding up undoes the rounding down in gray_color: with mask 4095, level 32775 gives 2048
    // again, and level 1 gives 1 rather than 0.
    return w.place(static_cast<uint32_t>((uint64_t{level} * top + 65534) / 65535));
}

uint32_t gray_put_sample(const BitmapHandle &bm, Z_COLOR color) {
    const Rgb c = rgb_of(color);
    if (uses_lut(bm)) {
        const uint32_t n = bm.LutLength > 65535 ? 65535 : bm.LutLength;
        const int32_t low = bm.LowBit > 0 ? bm.LowBit : 0;
        // The table index is the sample value, so it is moved up to LowBit without scaling.
        // Shifting a 32-bit value by 32 or more is undefined, hence the check.
        return low < 32 ? Z_FindPaletteIndex(bm.Lut, n, c.r, c.g, c.b) << low : 0;
    }
    // A marked gray colour carries its level in the low 16 bits. Otherwise the weights 2, 5 and 1
    // add up to 8, with 4 added for rounding, and 257 widens the byte: white gives 255 and then
    // 65535, pure red 64 and then 16448.
    const uint32_t level = (color >> 24) == (Z_COLOR_GRAY16 >> 24)
                               ? color & 0xFFFF
                               : ((2 * c.r + 5 * c.g + c.b + 4) >> 3) * 257;
    return level_to_window(bm, level);
}

void encode(const BitmapHandle &bm, uint8_t *p, int32_t col, Z_COLOR color) {
    const int bpp = bm.BitsPerPixel;
    const Rgb c = rgb_of(color);
    if (bpp <= 8) {
        uint32_t index;
        if ((color >> 24) == (Z_COLOR_INDEX >> 24)) {
            index = color & ((1u << bpp) - 1);
        } else {
            const uint32_t entries = bm.Colors < 256 ? bm.Colors : 256;  // no palette holds more
            // The mask keeps the result within the bits the pixel has.
            index = Z_FindPaletteIndex(bm.Palette, entries, c.r, c.g, c.b) & ((1u << bpp) - 1);
        }
        set_bits(p, col, bpp, index);
        return;
    }
    // Wide order counts as BGR here because the 24 and 48-bit cases first build plain BGR and then
    // convert it in place. The 32 and 64-bit cases test for Z_ORDER_BGR alone.
    const bool bgr = bm.Order == Z_ORDER_BGR || bm.Order == Z_ORDER_WIDE_BGR;
    switch (bpp) {
    case 12: set12(p, col, gray_put_sample(bm, color) & 0xFFF); break;
    case 16:
        if (bm.Order == Z_ORDER_GRAY) {
            put_le16(p, gray_put_sample(bm, color));
        } else {
            const uint32_t v = bm.Order == Z_ORDER_BGR
                                   ? ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3)
                                   : ((c.b >> 3) << 10) | ((c.g >> 3) << 5) | (c.r >> 3);
            put_le16(p, v);
        }
        break;
    case 24:
        p[0] = static_cast<uint8_t>(bgr ? c.b : c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(bgr ? c.r : c.b);
        if (bm.Order == Z_ORDER_WIDE_BGR) {
            Z_ConvertBuffer(p, 1, 24, 24, Z_ORDER_BGR, Z_ORDER_WIDE_BGR, nullptr, nullptr);
        }
        break;
    case 32: {
        const bool b1 = bm.Order == Z_ORDER_BGR;
        // Byte 3 is not assigned and goes back as it was read.
        p[0] = static_cast<uint8_t>(b1 ? c.b : c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(b1 ? c.r : c.b);
        break;
    }
    case 48:
        // Multiplying by 257 repeats the byte in both halves, so 0x12 becomes 0x1212 and 0xFF
        // becomes 0xFFFF; decode's high byte then returns the original value.
        put_le16(p + 0, (bgr ? c.b : c.r) * 257);
        put_le16(p + 2, c.g * 257);
        put_le16(p + 4, (bgr ? c.r : c.b) * 257);
        if (bm.Order == Z_ORDER_WIDE_BGR) {
            Z_ConvertBuffer(p, 1, 48, 48, Z_ORDER_BGR, Z_ORDER_WIDE_BGR, nullptr, nullptr);
        }
        break;
    case 64: {
        const bool b1 = bm.Order == Z_ORDER_BGR;
        put_le16(p + 0, (b1 ? c.b : c.r) * 257);
        put_le16(p + 2, c.g * 257);
        put_le16(p + 4, (b1 ? c.r : c.b) * 257);
        break;
    }
    default:
        break;
    }
}

}  // namespace

Z_COLOR get_pixel_color(BitmapHandle *bm, int32_t row, int32_t col) {
    if (store::check_allocated(bm) != Z_SUCCESS) return Z_COLOR_INVALID;
    if (row < 0 || row >= bm->Height || col < 0 || col >= bm->Width) return Z_COLOR_INVALID;
    // An unsupported depth reads as 0, not as Z_COLOR_INVALID, and must be refused before the
    // bytes are fetched.
    if (!store::valid_bpp(bm->BitsPerPixel)) return 0;
    store::ScopedLock lock(bm);
    // Eight bytes hold the widest pixel, 64 bits.
    uint8_t bytes[8] = {};
    uint32_t n = 0;
    if (!read_pixel(bm, row, col, bytes, &n)) return Z_COLOR_INVALID;
    return decode(*bm, bytes, col);
}

Status put_pixel_color(BitmapHandle *bm, int32_t row, int32_t col, Z_COLOR color) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (bm->Flags & Z_FLAG_SIGNED) return Z_ERR_SIGNED_DATA;
    // When the slot is filled, its answer can refuse a pixel early, but it cannot admit one
    // outside the bitmap.
    if (auto writable = interop::dis_slot<Z_DIS_IS_WRITABLE>(interop::kDisIsWritable)) {
        if (writable(bm, row, col) == 0) return Z_ERR_OUT_OF_RANGE;
    }
    // The bytes are touched only inside the bitmap, whatever the entry point answered.
    if (row < 0 || row >= bm->Height || col < 0 || col >= bm->Width) return Z_ERR_OUT_OF_RANGE;
    // A write at an unsupported depth changes nothing and still reports success.
    if (!store::valid_bpp(bm->BitsPerPixel)) return Z_SUCCESS;

    const bool gray = bm->Order == Z_ORDER_GRAY && bm->BitsPerPixel > 8;
    if ((color >> 24) == (Z_COLOR_GRAY16 >> 24) && (!gray || uses_lut(*bm))) {
        // The target cannot take a 16-bit level directly, so its high byte is copied into red,
        // green and blue: level 0x8034 becomes 0x808080. This also clears the marker, so encode
        // treats it as an ordinary colour.
        color = ((color >> 8) & 0xFF) * 0x010101u;
    }
    store::ScopedLock lock(bm);
    uint8_t bytes[8] = {};
    uint32_t n = 0;
    if (!read_pixel(bm, row, col, bytes, &n)) return Z_ERR_NO_MEMORY;
    encode(*bm, bytes, col, color);
    return write_pixel(bm, row, col, bytes, n) ? Z_SUCCESS : Z_ERR_NO_MEMORY;
}

// One body serves both directions. Success means that exactly n bytes moved; a short or failed
// transfer becomes Z_ERR_NO_MEMORY.
Status pixel_data(BitmapHandle *bm, void *buffer, int32_t row, int32_t col, int32_t size,
                  bool put) {
    if (bm == nullptr || buffer == nullptr || !store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    int64_t first = 0;
    const uint32_t n = pixel_span(col, bm->BitsPerPixel, &first);
    // The sign is tested before the cast, since a negative size would turn into a huge unsigned
    // one. Size is a minimum: a 1-bit pixel needs 1 byte, a 12-bit one 2, and any excess is left
    // alone.
    if (size < 0 || static_cast<uint32_t>(size) < n) return Z_ERR_INVALID_PARAMETER;
    store::ScopedLock lock(bm);
    const int32_t moved = put ? Z_PutBitmapRowCol(bm, buffer, row, col, n)
                              : Z_GetBitmapRowCol(bm, buffer, row, col, n);
    return moved == static_cast<int32_t>(n) ? Z_SUCCESS : Z_ERR_NO_MEMORY;
}

}  // namespace z::color

extern "C" {

// There is no status to return, so a bad bitmap, a position outside it or a short read all come
// back as Z_COLOR_INVALID.
Z_API Z_COLOR Z_GetPixelColor(BitmapHandle *bitmap, int32_t row, int32_t column) {
    return z::guarded<Z_COLOR>(Z_COLOR_INVALID, Z_COLOR_INVALID,
                               [&] { return z::color::get_pixel_color(bitmap, row, column); });
}

Z_API Z_STATUS Z_PutPixelColor(BitmapHandle *bitmap, int32_t row, int32_t column, Z_COLOR color) {
    return z::guard_status([&] { return z::color::put_pixel_color(bitmap, row, column, color); });
}

Z_API Z_STATUS Z_GetPixelData(BitmapHandle *bitmap, void *buffer, int32_t row, int32_t column,
                              int32_t buffer_size) {
    return z::guard_status(
        [&] { return z::color::pixel_data(bitmap, buffer, row, column, buffer_size, false); });
}

Z_API Z_STATUS Z_PutPixelData(BitmapHandle *bitmap, const void *buffer, int32_t row,
                              int32_t column, int32_t buffer_size) {
    // Dropping const only suits the shared signature: with put true, pixel_data hands the buffer
    // to Z_PutBitmapRowCol as a source and does not write to it.
    return z::guard_status([&] {
        return z::color::pixel_data(bitmap, const_cast<void *>(buffer), row, column, buffer_size,
                                    true);
    });
}

}  // extern "C"
