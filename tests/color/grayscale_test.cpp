// Gray-scale conversion: the gray row converters, every source layout to every target depth,
// storage kinds, what the result keeps, refusals, progress, and the gray class of a bitmap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "color/grayscale_rows.h"
#include "color/packed.h"
#include "orvakit.h"
#include "platform/blocks.h"
#include "platform/checked.h"
#include "support/progress_recorder.h"
#include "support/region_module.h"
#include "support/storage_kinds.h"

// The largest plain new request while g_track_new is set, so a test can see that a call
// allocated nothing of a size taken from a record field.
namespace {
// Switched on just around the call being measured, so that allocations made by the test framework
// do not count.
bool g_track_new = false;
size_t g_largest_new = 0;
}  // namespace

// Every plain form is replaced together, so each block is released by its own allocator.
void *tracked_new(std::size_t bytes) noexcept {
    // Only the largest single request is kept, not a sum, so many small allocations cannot add up
    // to a failure.
    if (g_track_new && bytes > g_largest_new) g_largest_new = bytes;
    // operator new must return a non-null pointer even for zero bytes, while malloc(0) may return
    // null, so at least one byte is requested.
    return std::malloc(bytes != 0 ? bytes : 1);
}
void *operator new(std::size_t bytes) {
    if (void *p = tracked_new(bytes)) return p;
    // The plain forms have to throw when memory runs out, because callers do not test for null.
    // The nothrow forms below hand the null back instead.
    throw std::bad_alloc();
}
void *operator new[](std::size_t bytes) {
    if (void *p = tracked_new(bytes)) return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept {
    return tracked_new(bytes);
}
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept {
    return tracked_new(bytes);
}
// Every replaced operator new takes its block from malloc, so each matching delete must use free.
// The sized forms ignore the size, since free does not need it.
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}

namespace {

using z::color::read_gray12;
using z::color::read_le16;

PaletteEntry rgb(uint8_t r, uint8_t g, uint8_t b) {
    // The entry stores blue first, so the arguments are turned round here. The fourth byte is left
    // at 0.
    return PaletteEntry{b, g, r, 0};
}
uint32_t gray8(uint32_t r, uint32_t g, uint32_t b) {
    // The weights 2, 5 and 1 add up to 8 and the added 4 rounds to nearest. Pure red gives (510 +
    // 4) >> 3 = 64, pure green 159, pure blue 32, and white exactly 255.
    return (2 * r + 5 * g + b + 4) >> 3;
}

// A bitmap of one row holding `row` (padded), with `order` and, up to 8 bits, `palette`.
BitmapHandle bitmap_with_row(int32_t width, int32_t bpp, uint32_t order,
                             const std::vector<uint8_t> &row,
                             const std::vector<PaletteEntry> &palette = {},
                             uint32_t type = Z_MEM_CONVENTIONAL) {
    // The caller owns the returned record's storage and has to release it with Z_FreeBitmap. The
    // checks are EXPECT and not ASSERT because ASSERT can only be used in functions returning
    // void.
    BitmapHandle bm;
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, width, 1, bpp,
                             bpp == 12 ? Z_ORDER_GRAY : order,
                             palette.empty() ? nullptr : palette.data(), 0, nullptr, 0),
              Z_SUCCESS);
    bm.Order = order;
    std::vector<uint8_t> padded(row);
    // The row is written with a length of BytesPerLine, so the buffer must hold that many bytes
    // even when the caller lists only the pixels.
    padded.resize(bm.BytesPerLine, 0);
    EXPECT_EQ(Z_PutBitmapRow(&bm, padded.data(), 0, bm.BytesPerLine),
              static_cast<int32_t>(bm.BytesPerLine));
    return bm;
}

// Records compared without the row-offset cache, which row reads keep up to date.
bool same_record(BitmapHandle a, BitmapHandle b) {
    // Both records are passed by value, so clearing the cache fields does not touch the caller's
    // bitmaps.
    a.CachedRow = b.CachedRow = 0;
    a.CachedRowOffset = b.CachedRowOffset = 0;
    // The comparison is bytewise and includes the pointers, so equality means the same storage and
    // palette blocks, not merely equal contents.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<uint8_t> row_of(BitmapHandle &bm, int32_t y) {
    std::vector<uint8_t> row(bm.BytesPerLine);
    EXPECT_EQ(Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
              static_cast<int32_t>(bm.BytesPerLine));
    return row;
}

// Sample x of a gray row of 8 (index into the gray ramp, which is the level), 12 or 16 bits.
uint32_t sample(const std::vector<uint8_t> &row, int bits, uint32_t x) {
    if (bits == 8) return row[x];
    // Two 12-bit samples share three bytes. The even one has its low 8 bits in the first byte and
    // its top 4 in the low nibble of the second; the odd one takes the remaining nibble and the
    // third byte.
    if (bits == 12) return read_gray12(row.data(), x);
    return read_le16(row.data() + x * 2);
}

// ---- Gray row converters --------------------------------------------------------------------

// The converters against the formula table, over every sample of a 12-bit source and a spread of
// 16-bit samples, for full and partial windows, with and without a table.
TEST(GrayRows, EveryPairMatchesItsFormula) {
    // The three channels follow different patterns, so that swapped channels or wrong weights
    // change the computed level.
    std::vector<PaletteEntry> lut(65536);
    for (uint32_t i = 0; i < lut.size(); ++i) {
        lut[i] = rgb(static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i >> 3),
                     static_cast<uint8_t>(i * 13 + 5));
    }
    const uint32_t lut_length = 3000;  // shorter than a 12-bit window: the rest reads as black
    for (int src : {12, 16}) {
        for (int dst : {8, 12, 16}) {
            const auto fn = z::color::gray_row_converter(src, dst);
            ASSERT_NE(fn, nullptr);
            const int32_t count = src == 12 ? 4096 : 65536;
            // Two bytes per sample are enough for 16 bits and more than enough for the 12-bit
            // packing, so one size serves every pair.
            std::vector<uint8_t> in(size_t(count) * 2 + 4, 0);
            // Sample i holds the value i, which lets the expected result below be worked out from
            // the loop index alone.
            for (int32_t i = 0; i < count; ++i) {
                if (src == 12) {
                    z::color::write_gray12(in.data(), uint32_t(i), uint32_t(i));
                } else {
                    z::color::write_le16(in.data() + size_t(i) * 2, uint32_t(i));
                }
            }
            struct Window {
                uint32_t mask;
                int32_t shift;
            };
            // In order: the top 8 bits of the sample, its top 12 bits, a 6-bit window starting at
            // bit 2, the full 16-bit word, and an empty window.
            for (Window w : {Window{255, src - 8}, Window{4095, src - 12}, Window{63, 2},
                             Window{65535, 0}, Window{0, 3}}) {
                const uint32_t max = (1u << dst) - 1;
                // For an 8-bit target this leaves the masks 255, 63 and 0; a 12-bit target also
                // gets 4095, and a 16-bit target gets all five.
                if (w.mask > max) continue;  // windows never hold more bits than the target
                for (bool with_lut : {false, true}) {
                    std::vector<uint8_t> out(size_t(count) * 2 + 4, 0);
                    fn(count, with_lut ? lut.data() : nullptr, lut_length, in.data(), out.data(),
                       w.mask, w.shift);
                    for (int32_t i = 0; i < count; ++i) {
                        const uint32_t v = (uint32_t(i) >> w.shift) & w.mask;
                        uint32_t want;
                        // The table is considered before the empty window. With mask 0 every
                        // sample becomes index 0, and entry 0 has blue 5, so the result is level
                        // (5 + 4) >> 3 = 1 and not black.
                        if (with_lut) {
                            // The vector really has non-black entries beyond lut_length, so a
                            // converter that ignores the length gives a wrong level for indexes
                            // from 3000 up.
                            const uint32_t g =
                                v < lut_length ? gray8(lut[v].Red, lut[v].Green, lut[v].Blue) : 0;
                            // 257 is 65535 / 255, so 255 maps exactly to 65535. The 12-bit stretch
                            // has no whole factor and truncates: 128 gives 128 * 4095 / 255 =
                            // 2055.
                            want = dst == 8 ? g : dst == 16 ? g * 257 : g * 4095 / 255;
                        } else if (w.mask == 0) {
                            // A zero mask has no range to stretch, and the formula below would
                            // divide by it.
                            want = 0;
                        } else {
                            // A window narrower than the target is stretched to the full range:
                            // with mask 63 and an 8-bit target, 32 becomes 32 * 255 / 63 = 129. A
                            // window as wide as the target passes through unchanged.
                            want = w.mask >= max ? v : uint32_t(uint64_t{v} * max / w.mask);
                        }
                        ASSERT_EQ(sample(out, dst, uint32_t(i)), want)
                            << src << "->" << dst << " mask " << w.mask << " lut " << with_lut
                            << " sample " << i;
                    }
                }
            }
        }
    }
    // An 8-bit source has no entry in this lookup, and 24 is not a gray depth. Callers must be
    // ready for a null function pointer.
    EXPECT_EQ(z::color::gray_row_converter(8, 12), nullptr);
    EXPECT_EQ(z::color::gray_row_converter(16, 24), nullptr);
}

TEST(GrayRows, TwelveBitWritesKeepTheSharedNibble) {
    const uint8_t levels[] = {0, 17, 128, 255, 1};
    // Checks all 256 levels, because the helper has to agree with the truncating division at each
    // of them.
    for (uint32_t g = 0; g < 256; ++g) {
        EXPECT_EQ(z::color::level8_to_12(g), g * 4095 / 255) << g;
    }
    // Five pixels end in the low half of a pair: the high nibble of byte 7 is not theirs.
    std::vector<uint8_t> out(9, 0xFF);
    // Five pixels take 60 bits, which is seven and a half bytes. The 0xFF fill reveals a write to
    // the upper half of byte 7 or to byte 8.
    z::color::gray_row_8_to_12(5, levels, out.data());
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_gray12(out.data(), i), levels[i] * 4095u / 255);
    EXPECT_EQ(out[7] & 0xF0, 0xF0);
    EXPECT_EQ(out[8], 0xFF);

    std::vector<uint8_t> in(4, 0);
    z::color::write_le16(in.data(), 0xFFFF);
    out.assign(3, 0xAB);
    // 0xFFFF shifted right by 4 and masked with 4095 is 4095. Only byte 0 and the low nibble of
    // byte 1 belong to this pixel, so the A of 0xAB in byte 1 and all of byte 2 must remain.
    z::color::gray_row_16_to_12(1, nullptr, 0, in.data(), out.data(), 4095, 4);
    EXPECT_EQ(read_gray12(out.data(), 0), 4095u);
    EXPECT_EQ(out[1] & 0xF0, 0xA0);
    EXPECT_EQ(out[2], 0xAB);
}

// ---- Colour and palette sources --------------------------------------------------------------

struct SourceCase {
    const char *name;
    int32_t bpp;
    uint32_t order;
    std::vector<uint8_t> pixel;  // one pixel's bytes (or a packed byte)
    bool wide;                   // the level is 16-bit (48/64-bit sources)
    // Worked out by hand or with gray8, on the scale that wide selects.
    uint32_t level;              // 8-bit or 16-bit level
};

// The 8-bit level of every target: 8 bits as it is, 12 bits g * 4095 / 255, 16 bits g * 257; a
// 16-bit level: the high byte, level >> 4, as it is.
uint32_t expected(const SourceCase &c, int bits) {
    // The two scales differ slightly: the wide level 8192 gives 32, 512 and 8192 at 8, 12 and 16
    // bits, whereas the 8-bit level 32 gives 32, 513 and 8224.
    if (c.wide) return bits == 8 ? c.level >> 8 : bits == 12 ? c.level >> 4 : c.level;
    return bits == 8 ? c.level : bits == 12 ? c.level * 4095 / 255 : c.level * 257;
}

// In the 555 cases a five-bit 31 has to widen to 255, since 248 would give red a level of 62
// instead of 64, and a five-bit 1 widens to 8. The 48-bit and 64-bit cases apply the same weights
// to 16-bit channels: red 0x8000 gives (65536 + 4) >> 3 = 8192.
TEST(GrayScaleBitmap, ColourSourcesGiveTheirGrayLevel) {
    const SourceCase cases[] = {
        {"bgr24 blue", 24, Z_ORDER_BGR, {255, 0, 0}, false, 32},
        {"bgr24 green", 24, Z_ORDER_BGR, {0, 255, 0}, false, 159},
        {"bgr24 red", 24, Z_ORDER_BGR, {0, 0, 255}, false, 64},
        {"bgr24 white", 24, Z_ORDER_BGR, {255, 255, 255}, false, 255},
        {"rgb24 red first", 24, Z_ORDER_RGB, {255, 0, 0}, false, 64},
        {"bgr32 alpha ignored", 32, Z_ORDER_BGR, {10, 200, 30, 0x77}, false, gray8(30, 200, 10)},
        {"rgb32", 32, Z_ORDER_RGB, {10, 200, 30, 0}, false, gray8(10, 200, 30)},
        {"555 order 1 red high", 16, Z_ORDER_BGR, {0x00, 0x7C}, false, 64},
        {"555 order 0 blue high", 16, Z_ORDER_RGB, {0x00, 0x7C}, false, 32},
        {"555 green 1, alpha bit", 16, Z_ORDER_BGR, {0x20, 0x80}, false, gray8(0, 8, 0)},
        {"bgr48 white", 48, Z_ORDER_BGR, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, 65535},
        {"bgr48 red 0x8000", 48, Z_ORDER_BGR, {0, 0, 0, 0, 0x00, 0x80}, true, 8192},
        {"rgb48 red 0x8000", 48, Z_ORDER_RGB, {0x00, 0x80, 0, 0, 0, 0}, true, 8192},
        {"bgr64 alpha ignored",
         64,
         Z_ORDER_BGR,
         {0x34, 0x12, 0, 0, 0, 0, 0xFF, 0xFF},
         true,
         (0x1234 + 4) >> 3},
    };
    for (const SourceCase &c : cases) {
        for (int bits : {8, 12, 16}) {
            // The conversion replaces the bitmap in place, so every target depth needs a fresh
            // source.
            BitmapHandle bm = bitmap_with_row(1, c.bpp, c.order, c.pixel);
            ASSERT_EQ(Z_GrayScaleBitmap(&bm, bits), Z_SUCCESS) << c.name;
            EXPECT_EQ(bm.BitsPerPixel, bits);
            // An 8-bit result is a palette bitmap whose entries form a gray ramp, so it carries
            // the RGB order. Only the 12-bit and 16-bit results use the gray order.
            EXPECT_EQ(bm.Order, bits == 8 ? Z_ORDER_RGB : Z_ORDER_GRAY);
            EXPECT_EQ(sample(row_of(bm, 0), bits, 0), expected(c, bits)) << c.name << " " << bits;
            Z_FreeBitmap(&bm);
        }
    }
}

// Order 5 pixels are first turned into Order 1 by the buffer conversion.
TEST(GrayScaleBitmap, WideOrderSourcesAreConvertedFirst) {
    for (int32_t bpp : {24, 48}) {
        std::vector<uint8_t> pixel(size_t(bpp / 8));
        // Every byte of the pixel gets a different value (40, 77, 114 and so on), so any mix-up in
        // the byte order alters the gray level.
        for (size_t i = 0; i < pixel.size(); ++i) pixel[i] = static_cast<uint8_t>(40 + 37 * i);
        std::vector<uint8_t> plain(pixel);
        // The expected result comes from doing the first step by hand: the same pixel is converted
        // to Order 1 in a buffer, and both bitmaps then go through the same gray conversion.
        ASSERT_EQ(Z_ConvertBuffer(plain.data(), 1, bpp, bpp, Z_ORDER_WIDE_BGR, Z_ORDER_BGR, nullptr,
                                  nullptr),
                  Z_SUCCESS);
        BitmapHandle wide = bitmap_with_row(1, bpp, Z_ORDER_WIDE_BGR, pixel);
        BitmapHandle ref = bitmap_with_row(1, bpp, Z_ORDER_BGR, plain);
        ASSERT_EQ(Z_GrayScaleBitmap(&wide, 16), Z_SUCCESS);
        ASSERT_EQ(Z_GrayScaleBitmap(&ref, 16), Z_SUCCESS);
        EXPECT_EQ(row_of(wide, 0), row_of(ref, 0)) << bpp;
        Z_FreeBitmap(&wide);
        Z_FreeBitmap(&ref);
    }
}

TEST(GrayScaleBitmap, PaletteSourcesTakeTheLevelOfTheirEntry) {
    const std::vector<PaletteEntry> palette = {rgb(0, 0, 255), rgb(255, 255, 255), rgb(255, 0, 0),
                                               rgb(12, 34, 56)};
    struct Case {
        int32_t bpp;
        std::vector<uint8_t> bytes;  // packed indexes 0, 1, 2, 3 (MSB first)
    } cases[] = {{2, {0x1B}}, {4, {0x01, 0x23}}, {8, {0, 1, 2, 3}}};
    // The same weights applied to the entries above. The last one is (24 + 170 + 56 + 4) >> 3 =
    // 31.
    const uint32_t levels[] = {32, 255, 64, gray8(12, 34, 56)};
    for (const Case &c : cases) {
        for (int bits : {8, 12, 16}) {
            std::vector<PaletteEntry> full(palette);
            // Creation is passed a pointer without an entry count, so the array is filled up to
            // one entry for every index the depth allows.
            full.resize(size_t(1) << c.bpp, rgb(0, 0, 0));
            BitmapHandle bm = bitmap_with_row(4, c.bpp, Z_ORDER_RGB, c.bytes, full);
            ASSERT_EQ(Z_GrayScaleBitmap(&bm, bits), Z_SUCCESS);
            const auto row = row_of(bm, 0);
            for (uint32_t x = 0; x < 4; ++x) {
                const uint32_t g = levels[x];
                const uint32_t want = bits == 8 ? g : bits == 12 ? g * 4095 / 255 : g * 257;
                EXPECT_EQ(sample(row, bits, x), want) << c.bpp << "->" << bits << " x " << x;
            }
            if (bits == 8) {
                // With a full ramp as palette, index and level are the same number, which is what
                // lets sample() return the index directly.
                ASSERT_EQ(bm.Colors, 256u);
                for (uint32_t i = 0; i < 256; ++i) {
                    ASSERT_EQ(bm.Palette[i].Red, i);
                    ASSERT_EQ(bm.Palette[i].Blue, i);
                }
            } else {
                EXPECT_EQ(bm.Palette, nullptr);
            }
            Z_FreeBitmap(&bm);
        }
    }

    // Indexes without an entry read as black; a palette shorter than Colors cannot be read.
    std::vector<PaletteEntry> sixteen(palette);
    sixteen.resize(16, rgb(9, 9, 9));
    BitmapHandle bm = bitmap_with_row(4, 4, Z_ORDER_RGB, {0x12, 0xF0}, sixteen);
    // The row holds the indexes 1, 2, 15 and 0. With Colors at 2 only the entries 0 and 1 count,
    // so 2 and 15 come out black although the block still has entries for them.
    bm.Colors = 2;
    ASSERT_EQ(Z_GrayScaleBitmap(&bm, 8), Z_SUCCESS);
    EXPECT_EQ(row_of(bm, 0), (std::vector<uint8_t>{255, 0, 0, 32}));
    Z_FreeBitmap(&bm);
    bm = bitmap_with_row(4, 4, Z_ORDER_RGB, {0x12, 0xF0}, sixteen);
    // The pointer is kept so that it can be put back after the refused call; otherwise
    // Z_FreeBitmap could not release the palette.
    PaletteEntry *owned = bm.Palette;
    bm.Palette = nullptr;
    EXPECT_EQ(Z_GrayScaleBitmap(&bm, 8), Z_ERR_NO_BITMAP);
    bm.Palette = owned;
    Z_FreeBitmap(&bm);
}

// ---- Gray sources -------------------------------------------------------------------------------

TEST(GrayScaleBitmap, GraySourcesGoThroughTheirWindowAndTable) {
    // 16-bit samples 4095, 0x0800, 0xFFFF (beyond a 12-bit window: its top bits are masked off).
    const std::vector<uint8_t> words = {0xFF, 0x0F, 0x00, 0x08, 0xFF, 0xFF};
    // low and high are the window set on the source, with -1 for the full sample. Window 0..11 to
    // 8 bits keeps the top eight of the twelve, so 0x0800 >> 4 = 128, while the full window shifts
    // by 8 and gives 8.
    struct Case {
        const char *name;
        int32_t low, high;
        bool lut;
        int bits;
        std::vector<uint32_t> want;
    } cases[] = {
        {"window 0..11 to 16", 0, 11, false, 16, {65535, 0x0800 * 65535u / 4095, 65535}},
        {"window 0..11 to 8", 0, 11, false, 8, {255, 128, 255}},
        {"window 0..11 to 12", 0, 11, false, 12, {4095, 0x800, 4095}},
        {"full window to 8", -1, -1, false, 8, {0x0F, 0x08, 0xFF}},
        {"full window to 12", -1, -1, false, 12, {0xFF, 0x80, 0xFFF}},
        {"table to 8", 0, 11, true, 8, {200, 100, 200}},
        {"table to 16", 0, 11, true, 16, {200 * 257, 100 * 257, 200 * 257}},
        {"table to 12", 0, 11, true, 12, {200 * 4095 / 255, 100 * 4095 / 255, 200 * 4095 / 255}},
    };
    for (const Case &c : cases) {
        BitmapHandle bm = bitmap_with_row(3, 16, Z_ORDER_GRAY, words);
        bm.LowBit = c.low;
        bm.HighBit = c.high;
        if (c.lut) {
            bm.Lut = static_cast<PaletteEntry *>(Z_OsAlloc(4096 * sizeof(PaletteEntry)));
            for (uint32_t i = 0; i < 4096; ++i) bm.Lut[i] = rgb(100, 100, 100);
            // Only entry 4095 differs from the rest. Getting 200 in an 8-bit result therefore
            // proves that all twelve window bits index the table and that narrowing happens
            // afterwards; an index cut to 255 would give 100.
            bm.Lut[4095] = rgb(200, 200, 200);
            bm.LutLength = 4096;
            bm.Flags |= Z_FLAG_USE_LUT;
        }
        ASSERT_EQ(Z_GrayScaleBitmap(&bm, c.bits), Z_SUCCESS) << c.name;
        const auto row = row_of(bm, 0);
        for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(sample(row, c.bits, x), c.want[x]) << c.name;
        EXPECT_EQ(bm.Lut, nullptr) << "the result has no table";
        // The flag has to go together with the table, or the result would claim a table it does
        // not have.
        EXPECT_EQ(bm.Flags & Z_FLAG_USE_LUT, 0u);
        // The result's window covers its whole depth, whatever window the source had.
        if (c.bits != 8) EXPECT_EQ(bm.HighBit, c.bits - 1);
        Z_FreeBitmap(&bm);
    }

    // 12-bit samples 4095 and 1 to 16 bits stretch by 65535 / 4095.
    BitmapHandle bm12 = bitmap_with_row(2, 12, Z_ORDER_GRAY, {0xFF, 0x1F, 0x00});
    // The bytes FF 1F 00 unpack to 0xFFF and 0x001. The second sample becomes 1 * 65535 / 4095,
    // which truncates to 16.
    ASSERT_EQ(Z_GrayScaleBitmap(&bm12, 16), Z_SUCCESS);
    EXPECT_EQ(row_of(bm12, 0)[0], 0xFF);
    EXPECT_EQ(sample(row_of(bm12, 0), 16, 1), 16u);
    Z_FreeBitmap(&bm12);
}

// Already gray at the target depth with a full window and no table: untouched, 0 and 100 are
// reported and the callback's answers do not matter.
TEST(GrayScaleBitmap, NothingToDoLeavesTheBitmapAlone) {
    // The callback must be a plain function pointer, so the lambda cannot capture anything. A
    // static list is visible to it without a capture, but has to be cleared for each depth.
    static std::vector<int32_t> seen;
    auto refuse = [](int32_t percent, void *) -> Z_STATUS {
        seen.push_back(percent);
        return 7;
    };
    Z_STATUSCALLBACK old_cb = nullptr;
    void *old_data = nullptr;
    Z_SetStatusCallBack(refuse, nullptr, &old_cb, &old_data);
    for (int bits : {12, 16}) {
        seen.clear();
        BitmapHandle bm = bitmap_with_row(2, bits, Z_ORDER_GRAY, {1, 2, 3, 4});
        // A negative HighBit stands for the top bit of the sample, so this still counts as a full
        // window.
        bm.HighBit = -1;
        const BitmapHandle before = bm;
        EXPECT_EQ(Z_GrayScaleBitmap(&bm, bits), Z_SUCCESS);
        // A plain memcmp is used instead of same_record: with no row read, even the row-offset
        // cache must stay as it was.
        EXPECT_EQ(std::memcmp(&bm, &before, sizeof bm), 0);
        EXPECT_EQ(seen, (std::vector<int32_t>{0, 100}));
        Z_FreeBitmap(&bm);
    }
    Z_SetStatusCallBack(old_cb, old_data, nullptr, nullptr);
}

// ---- Storage, attributes, failure ---------------------------------------------------------------

TEST(GrayScaleBitmap, SameResultOverEveryStorageKind) {
    orva_test::TempDirGuard temp;
    const int32_t w = 33, h = 10;
    // The fixed seed gives the same picture on every run, so a mismatch can be reproduced.
    std::mt19937 rng(7);
    std::vector<uint8_t> picture(size_t(z::row_bytes(w, 24)) * h);
    for (auto &b : picture) b = static_cast<uint8_t>(rng());
    for (int bits : {8, 12, 16}) {
        std::vector<uint8_t> reference;
        for (orva_test::Storage kind : orva_test::kAllStorage) {
            orva_test::ThresholdsGuard thresholds;
            orva_test::KindBitmap kb(kind, w, h, 24);
            ASSERT_EQ(kb.status(), Z_SUCCESS) << orva_test::storage_name(kind);
            BitmapHandle *bm = kb.get();
            for (int32_t y = 0; y < h; ++y) {
                Z_PutBitmapRow(bm, picture.data() + size_t(y) * bm->BytesPerLine, y,
                               bm->BytesPerLine);
            }
            ASSERT_EQ(Z_GrayScaleBitmap(bm, bits), Z_SUCCESS) << orva_test::storage_name(kind);
            uint32_t type = 0;
            Z_GetBitmapMemoryInfo(bm, &type, nullptr, nullptr, nullptr, nullptr, nullptr);
            // A disk bitmap must stay on disk and no other kind may end up there. For the other
            // kinds the exact type of the result is left open.
            EXPECT_EQ(type == Z_MEM_DISK, kind == orva_test::Storage::Disk)
                << orva_test::storage_name(kind);
            const auto result = orva_test::read_picture(bm);
            // The first storage kind supplies the reference, and its pixel at x 5, y 4 is checked
            // against the formula. The remaining kinds only have to match it, so an error common
            // to all of them would still show up here.
            if (reference.empty()) {
                reference = result;
                const auto row = row_of(*bm, 4);
                const uint8_t *p = picture.data() + 4 * z::row_bytes(w, 24) + 3 * 5;
                const uint32_t g = gray8(p[2], p[1], p[0]);
                EXPECT_EQ(sample(row, bits, 5), bits == 8    ? g
                                                : bits == 12 ? g * 4095 / 255
                                                             : g * 257);
            } else {
                EXPECT_EQ(result, reference) << orva_test::storage_name(kind) << " " << bits;
            }
        }
    }
    // Counted after the loops, when every KindBitmap has gone out of scope, so no live bitmap can
    // account for a remaining file.
    EXPECT_EQ(temp.named_files(), 0) << "old storage and the results' files are gone";
}

TEST(GrayScaleBitmap, KeepsAttributesAndMovesTheRegion) {
    test_support::ScopedRegionModule regions;
    BitmapHandle bm = bitmap_with_row(20, 24, Z_ORDER_BGR, std::vector<uint8_t>(60, 0x40));
    bm.ViewPerspective = 3;
    bm.XResolution = 300;
    bm.YResolution = 72;
    bm.Flags |= Z_FLAG_ATTRIBUTE;
    bm.PlaybackValue1 = 5;
    test_support::SetRectRegion(&bm, {{2, 0, 9, 1}});
    const int live = test_support::LiveRegionObjects();
    RegionRecord *region = bm.Region;
    ASSERT_EQ(Z_GrayScaleBitmap(&bm, 12), Z_SUCCESS);
    // The conversion builds a new bitmap and hands the region over to it. The same address and an
    // unchanged object count rule out a copy as well as a lost region.
    EXPECT_EQ(bm.Region, region) << "moved, not copied";
    EXPECT_EQ(test_support::LiveRegionObjects(), live);
    EXPECT_TRUE(test_support::InRegion(&bm, 0, 4));
    EXPECT_EQ(bm.ViewPerspective, 3u);
    EXPECT_EQ(bm.XResolution, 300);
    EXPECT_EQ(bm.YResolution, 72);
    EXPECT_EQ(bm.PlaybackValue1, 5);
    EXPECT_NE(bm.Flags & Z_FLAG_ATTRIBUTE, 0u);
    EXPECT_EQ(bm.Width, 20);
    EXPECT_EQ(bm.Height, 1);
    Z_FreeBitmap(&bm);
    // Freeing the result releases the region exactly once, since the old bitmap gave up its
    // ownership.
    EXPECT_EQ(test_support::LiveRegionObjects(), live - 1);
}

TEST(GrayScaleBitmap, RefusesInOrderAndChangesNothing) {
    BitmapHandle bm = bitmap_with_row(4, 24, Z_ORDER_BGR, std::vector<uint8_t>(12, 9));
    BitmapHandle unallocated;
    ASSERT_EQ(Z_InitBitmap(&unallocated, Z_BITMAPHANDLE_SIZE, 4, 1, 24), Z_SUCCESS);
    // The first two cases carry two faults each, and the wanted code shows which check comes
    // first: structure size, then signed data, then the bit count. 24 and 10 are both unusable but
    // return different codes.
    struct Case {
        const char *name;
        uint32_t size;
        uint32_t flags;  // added to the bitmap's flags
        int32_t bits;
        Z_STATUS want;
    } cases[] = {
        {"bad size before signed", 160, Z_FLAG_SIGNED, 8, Z_ERR_BAD_STRUCT_SIZE},
        {"signed before bits", Z_BITMAPHANDLE_SIZE, Z_FLAG_SIGNED, 24, Z_ERR_SIGNED_DATA},
        {"bits above 16", Z_BITMAPHANDLE_SIZE, 0, 24, Z_ERR_INVALID_BPP},
        {"bits 10", Z_BITMAPHANDLE_SIZE, 0, 10, Z_ERR_INVALID_PARAMETER},
        {"bits 0", Z_BITMAPHANDLE_SIZE, 0, 0, Z_ERR_INVALID_PARAMETER},
        {"bits negative", Z_BITMAPHANDLE_SIZE, 0, -8, Z_ERR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        // The probe is a shallow copy that shares its pixels and pointers with bm. That works
        // because each call is refused before it replaces anything, and only bm is freed at the
        // end.
        BitmapHandle probe = bm;
        probe.StructSize = c.size;
        probe.Flags |= c.flags;
        const BitmapHandle before = probe;
        EXPECT_EQ(Z_GrayScaleBitmap(&probe, c.bits), c.want) << c.name;
        EXPECT_EQ(std::memcmp(&probe, &before, sizeof probe), 0) << c.name;
    }
    EXPECT_EQ(Z_GrayScaleBitmap(nullptr, 8), Z_ERR_NO_BITMAP);
    EXPECT_EQ(Z_GrayScaleBitmap(&unallocated, 8), Z_ERR_NO_BITMAP);

    // Signed data with a table in use is accepted.
    BitmapHandle gray = bitmap_with_row(2, 16, Z_ORDER_GRAY, {0, 0x80, 0xFF, 0x7F});
    gray.Flags |= Z_FLAG_SIGNED | Z_FLAG_USE_LUT;
    gray.Lut = static_cast<PaletteEntry *>(Z_OsAllocInit(65536 * sizeof(PaletteEntry), 1));
    // One entry for each possible 16-bit sample, so no index falls outside the table.
    gray.LutLength = 65536;
    EXPECT_EQ(Z_GrayScaleBitmap(&gray, 8), Z_SUCCESS);
    // The result holds plain gray levels, so the signed mark of the source must not be carried
    // over.
    EXPECT_EQ(gray.Flags & Z_FLAG_SIGNED, 0u);
    Z_FreeBitmap(&gray);
    Z_FreeBitmap(&bm);
}

using Recorder = test_support::ProgressRecorder;
using test_support::record_progress;

TEST(GrayScaleBitmap, ProgressAndStoppingLeaveTheBitmapIntact) {
    orva_test::TempDirGuard temp;
    Recorder rec;
    Z_STATUSCALLBACK old_cb = nullptr;
    void *old_data = nullptr;
    Z_SetStatusCallBack(record_progress, &rec, &old_cb, &old_data);

    BitmapHandle bm;
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 5, 4, 24, Z_ORDER_BGR,
                             nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    ASSERT_EQ(Z_GrayScaleBitmap(&bm, 16), Z_SUCCESS);
    // Progress is reported once at the start and once after each of the four rows.
    EXPECT_EQ(rec.seen, (std::vector<int32_t>{0, 25, 50, 75, 100}));
    Z_FreeBitmap(&bm);

    // The callback's answer becomes the return value of the call as it is. Zero, a negative code
    // and a positive one such as 3 all stop the work, at the start as well as between rows, so the
    // cases mix them over memory and disk.
    struct Case {
        uint32_t type;
        int32_t stop_at;
        Z_STATUS answer;
    } cases[] = {{Z_MEM_CONVENTIONAL, 0, 0},
                 {Z_MEM_DISK, 0, 0},
                 {Z_MEM_CONVENTIONAL, 50, -99},
                 {Z_MEM_DISK, 75, 3}};
    for (const Case &c : cases) {
        ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, c.type, 5, 4, 24, Z_ORDER_BGR, nullptr,
                                 0, nullptr, 0),
                  Z_SUCCESS);
        std::vector<uint8_t> row(bm.BytesPerLine, 0x5A);
        for (int32_t y = 0; y < 4; ++y) Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
        const BitmapHandle before = bm;
        // Taken after the source exists, so equal counts later mean that whatever the stopped
        // conversion had allocated is gone while the source's own blocks remain.
        const size_t blocks = z::platform::live_block_count();
        const int files = temp.named_files();
        // An empty list and a new stopping point for each case; otherwise the earlier reports
        // would still be in seen.
        rec = Recorder{{}, c.stop_at, c.answer};
        EXPECT_EQ(Z_GrayScaleBitmap(&bm, 8), c.answer);
        EXPECT_EQ(rec.seen.back(), c.stop_at) << "nothing reported after the stop";
        // Reading source rows may already have moved the row-offset cache, which is why this goes
        // through same_record and not a plain memcmp.
        EXPECT_TRUE(same_record(bm, before));
        EXPECT_EQ(row_of(bm, 3), row);
        EXPECT_EQ(z::platform::live_block_count(), blocks) << "the new bitmap was released";
        EXPECT_EQ(temp.named_files(), files);
        Z_FreeBitmap(&bm);
    }
    Z_SetStatusCallBack(old_cb, old_data, nullptr, nullptr);
}

// ---- Gray class ---------------------------------------------------------------------------------

TEST(IsGrayScaleBitmap, ClassifiesPalettesAndTables) {
    // Evenly spaced grays from 0 to 255, or reversed. Sixteen entries rise in steps of 17, and n
    // must be at least 2 because of the division by n - 1.
    auto ramp = [](uint32_t n, bool from_white) {
        std::vector<PaletteEntry> p(n);
        for (uint32_t i = 0; i < n; ++i) {
            const auto v = static_cast<uint8_t>(255 * (from_white ? n - 1 - i : i) / (n - 1));
            p[i] = rgb(v, v, v);
        }
        return p;
    };
    // The wanted classes are 1 for a ramp from black, 2 for a ramp from white, 3 for other grays
    // and 0 for colour. Cutting the 16-entry ramp to 12 colours ends it at 11 * 17 = 187, so it
    // never reaches white and falls into class 3.
    struct Case {
        const char *name;
        int32_t bpp;
        uint32_t order;
        std::vector<PaletteEntry> palette;
        uint32_t colors;  // 0: as created
        int32_t want;
    } cases[] = {
        {"4-bit ramp", 4, Z_ORDER_RGB, ramp(16, false), 0, 1},
        {"8-bit ramp from white", 8, Z_ORDER_RGB, ramp(256, true), 0, 2},
        {"4-bit gray, 12 colours", 4, Z_ORDER_RGB, ramp(16, false), 12, 3},
        {"colour palette", 8, Z_ORDER_RGB, {rgb(1, 2, 3)}, 0, 0},
        {"24-bit colour", 24, Z_ORDER_BGR, {}, 0, 0},
        {"16-bit colour", 16, Z_ORDER_BGR, {}, 0, 0},
        {"16-bit gray", 16, Z_ORDER_GRAY, {}, 0, 1},
        {"12-bit gray", 12, Z_ORDER_GRAY, {}, 0, 1},
    };
    for (const Case &c : cases) {
        std::vector<PaletteEntry> palette(c.palette);
        // The remaining entries repeat the last one, so a palette case of up to 8 bits must list
        // at least one entry: back() on an empty vector is undefined.
        if (c.bpp <= 8) palette.resize(size_t(1) << c.bpp, palette.back());
        BitmapHandle bm;
        ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 2, 1, c.bpp, c.order,
                                 palette.empty() ? nullptr : palette.data(), 0, nullptr, 0),
                  Z_SUCCESS);
        if (c.colors) bm.Colors = c.colors;
        EXPECT_EQ(Z_IsGrayScaleBitmap(&bm), c.want) << c.name;
        Z_FreeBitmap(&bm);
    }

    // Order 2 with a table in use: the table's reach and its reference entry decide.
    struct LutCase {
        const char *name;
        int32_t high;  // window 0..high of a 16-bit sample
        bool signed_data;
        uint32_t bad_entry;  // an entry made non-gray (beyond the length: none)
        uint8_t first, middle;
        int32_t want;
    } luts[] = {
        {"from black", 15, false, 9999, 0, 128, 1},
        {"from white", 15, false, 9999, 255, 128, 2},
        {"other", 15, false, 9999, 40, 128, 3},
        {"signed: middle entry", 15, true, 9999, 255, 0, 1},
        {"colour entry inside the window", 3, false, 15, 0, 0, 0},
        {"colour entry beyond the window", 3, false, 16, 0, 0, 1},
    };
    for (const LutCase &c : luts) {
        BitmapHandle bm;
        ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 2, 1, 16,
                                 Z_ORDER_GRAY, nullptr, 0, nullptr, 0),
                  Z_SUCCESS);
        bm.LowBit = 0;
        bm.HighBit = c.high;
        const uint32_t length = 64;
        bm.Lut = static_cast<PaletteEntry *>(Z_OsAlloc(length * sizeof(PaletteEntry)));
        // The filler is neither black nor white, so looking at any entry other than the intended
        // one would give class 3.
        for (uint32_t i = 0; i < length; ++i) bm.Lut[i] = rgb(77, 77, 77);
        bm.Lut[0] = rgb(c.first, c.first, c.first);
        bm.Lut[length / 2] = rgb(c.middle, c.middle, c.middle);
        if (c.bad_entry < length) bm.Lut[c.bad_entry] = rgb(1, 2, 3);
        bm.LutLength = length;
        bm.Flags |= Z_FLAG_USE_LUT | (c.signed_data ? Z_FLAG_SIGNED : 0);
        EXPECT_EQ(Z_IsGrayScaleBitmap(&bm), c.want) << c.name;
        // The same table stays attached with only its flag cleared, which shows that the flag and
        // not the pointer puts a table in use.
        bm.Flags &= ~Z_FLAG_USE_LUT;
        EXPECT_EQ(Z_IsGrayScaleBitmap(&bm), 1) << c.name << ": table not in use";
        Z_FreeBitmap(&bm);
    }

    BitmapHandle bm;
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 2, 1, 8, Z_ORDER_RGB,
                             nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    PaletteEntry *owned = bm.Palette;
    bm.Palette = nullptr;
    EXPECT_EQ(Z_IsGrayScaleBitmap(&bm), 0) << "unreadable palette";
    bm.Palette = owned;
    // Regression cases: a stale Colors once sized a zero-filled scratch copy before the missing
    // palette was noticed, and a Colors above 256 read past the palette block.
    for (uint32_t colors : {0x01000000u, 0xFFFFFFFFu, 257u}) {
        SCOPED_TRACE(colors);
        const uint32_t saved = bm.Colors;
        bm.Colors = colors;
        // 257 is tried with the real 256-entry palette, to test the limit itself; the two huge
        // counts come without a palette.
        bm.Palette = colors == 257u ? owned : nullptr;
        g_largest_new = 0;
        g_track_new = true;
        // The class is stored first and compared after tracking is off, since the EXPECT macros
        // may allocate memory themselves.
        const int32_t cls = Z_IsGrayScaleBitmap(&bm);
        g_track_new = false;
        EXPECT_EQ(cls, 0);
        // The limit is one full palette, 256 entries of 4 bytes or 1024 bytes, however large
        // Colors claims to be.
        EXPECT_LE(g_largest_new, 256 * sizeof(PaletteEntry));
        // Count and palette are put back before the next round, and Z_FreeBitmap at the end needs
        // the real palette pointer to release it.
        bm.Colors = saved;
        bm.Palette = owned;
    }
    bm.StructSize = 160;
    // Errors are returned through the same integer as the class, so callers have to tell them
    // apart from 0 to 3. A null bitmap gives an invalid-parameter code here, whereas
    // Z_GrayScaleBitmap reports that there is no bitmap.
    EXPECT_EQ(Z_IsGrayScaleBitmap(&bm), Z_ERR_BAD_STRUCT_SIZE);
    bm.StructSize = Z_BITMAPHANDLE_SIZE;
    EXPECT_EQ(Z_IsGrayScaleBitmap(nullptr), Z_ERR_INVALID_PARAMETER);
    Z_FreeBitmap(&bm);
}

}  // namespace
