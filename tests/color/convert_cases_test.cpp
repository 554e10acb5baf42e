// Conversion cases with exact bytes, refused calls, and the palette index table.
#include <gtest/gtest.h>

#include <climits>

#include "color/convert.h"
#include "convert_test_support.h"
#include "palette_test_support.h"

using color_test::rgb;
using Bytes = std::vector<uint8_t>;

namespace {

// Checks pixel row conversion against exact bytes. The case table gives the input bytes, formats,
// palettes, flags and bit window of a call; one loop copies the input into a row, converts it in
// place and compares the whole buffer, including bytes past the output. A second table lists calls
// that must be refused with the buffer untouched. The last test looks at build_palette_map, which
// turns palette indices into other indices or gray levels. The palettes here are shared by these
// tests and have to be defined before the case table that points into them.
const PaletteEntry kBlueRed[2] = {rgb(0, 0, 255), rgb(255, 0, 0)};
const PaletteEntry kFour[4] = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)};
// Colour i of kFour sits at index 3 - i here. The four 2-bit pixels 0, 1, 2, 3 in byte 0x1B
// therefore become 3, 2, 1, 0, which is 0xE4.
const PaletteEntry kFourReversed[4] = {rgb(0, 0, 255), rgb(0, 255, 0), rgb(255, 0, 0),
                                       rgb(0, 0, 0)};
// Serves as a colour table for deep gray samples. With window 0..1, sample 0xFFFE keeps its low
// two bits, 2, and picks the blue entry, written as FF 00 00 in BGR order.
const PaletteEntry kLut4[4] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 255)};

std::vector<PaletteEntry> gray256() {
    // With a ramp as the destination palette, the resulting index can be read as the gray level: a
    // 4-bit window value of 10 is stretched to 10 x 17 = 170, index 0xAA.
    return color_test::gray_ramp(256);
}

// A 256-entry palette whose entry 5 repeats entry 2: a search would map 5 to 2.
std::vector<PaletteEntry> with_duplicate() {
    std::vector<PaletteEntry> p(Z_IntGetFixedPalette(8), Z_IntGetFixedPalette(8) + 256);
    p[5] = p[2];
    return p;
}

// The fixed 3-bit palette followed by 248 copies of black: an 8-bit palette whose first eight
// entries are the 3-bit ones.
std::vector<PaletteEntry> fixed3_in_256() {
    std::vector<PaletteEntry> p(256, rgb(0, 0, 0));
    // Since the first eight entries match, 8-bit indices 0 to 7 go to 3 bits unchanged. Pixels 5,
    // 2, 7 pack as 101 010 111, giving 0xAB and one more set bit on top of the old second byte
    // 0x02, so 0x82: the seven unused bits are kept.
    std::copy(Z_IntGetFixedPalette(3), Z_IntGetFixedPalette(3) + 8, p.begin());
    return p;
}

// These vectors are built at start-up in the order written, and kCases stores their data()
// pointers. Moving them below the table would make it take pointers from vectors not yet
// constructed; changing their size later would leave the pointers dangling.
const auto kGray256 = gray256();
const auto kDuplicate = with_duplicate();
const auto kFixed3In256 = fixed3_in_256();

// The fields mirror the arguments of Z_ConvertBufferExt, so a table row reads like a call, with
// the bytes before and after it added.
struct Case {
    const char *name;
    // Copied over the start of the row, so it may be shorter than the buffer but must not be
    // longer. Samples of 16 bits are stored low byte first: {0x34, 0x12} is 0x1234.
    Bytes in;
    // Depth 0 stands for one gray byte per pixel. Order 0 is RGB, 1 is BGR and 2 marks deep gray
    // for 12 and 16 bits. Two 12-bit samples share three bytes, low bits first: 0x123 and 0xFFF
    // become 23 F1 FF.
    int32_t width, src_bits, dst_bits, src_order, dst_order;
    // Null selects the fixed palette of that depth for palette pixels. For deep gray sources a
    // source palette acts as a colour table, but 12 to 16 gray ignores it: sample 2 becomes 0x0020
    // by widening, not the gray of entry 2.
    const PaletteEntry *src_palette, *dst_palette;
    // The alpha flags fill in alpha where the source has none. A 32-bit source keeps its own
    // value, 9 in one case, and a 1-5-5-5 source gives 255 or 0 from bit 15 even with the fill
    // flag set. In the other direction alpha 128 sets bit 15 and 127 clears it.
    uint32_t flags;
    // First and last bit of the window inside a 16- or 12-bit sample, with -1 for both when it is
    // unused. Gray 0x15 placed in window 4..11 is shifted up by 4 and gives 0x0150; in the 4-bit
    // window 0..3 just its top four bits remain, 1.
    int32_t lowbit, highbit;
    // Bytes not listed here must keep their earlier content. A 48-bit pixel turned into one gray
    // byte lists just {21}, and the other five input bytes are still expected behind it.
    Bytes out;  // the first bytes of the buffer afterwards
};

// Both flags give full alpha in the cases that use them: 0xFF in 32 bits and 0xFFFF in 64 bits.
constexpr uint32_t kFill = Z_CONVERT_ALPHA_FILL, kOpaque = Z_CONVERT_ALPHA_OPAQUE;
// A source window is cut out and, in most conversions, stretched to the full range: bits 0..11 of
// 0x0FFF become 0xFFFF in 16-bit gray. Going from 16 to 12 bits the value is written as is, so
// window 2..9 gives 0x0FF. Setting both flags is refused between two deep gray formats, while a
// colour source simply drops kSrcWin.
constexpr uint32_t kSrcWin = Z_CONVERT_SRC_USE_BITS, kDstWin = Z_CONVERT_DST_USE_BITS;

// One case per line group; the layout is kept by hand.
// clang-format off
const Case kCases[] = {
    // Palette sources.
    {"1 to 24 BGR, fixed palette", {0x80}, 2, 1, 24, 0, 1, nullptr, nullptr, 0, -1, -1,
     {0xFF, 0xFF, 0xFF, 0, 0, 0}},
    {"1 to 24 RGB, fixed palette", {0x80}, 2, 1, 24, 0, 0, nullptr, nullptr, 0, -1, -1,
     {0xFF, 0xFF, 0xFF, 0, 0, 0}},
    {"1 to 24 BGR, blue/red", {0x80}, 2, 1, 24, 0, 1, kBlueRed, nullptr, 0, -1, -1,
     {0, 0, 0xFF, 0xFF, 0, 0}},
    {"1 to 24 RGB, blue/red", {0x80}, 2, 1, 24, 0, 0, kBlueRed, nullptr, 0, -1, -1,
     {0xFF, 0, 0, 0, 0, 0xFF}},
    {"4 to 32, fixed palette, alpha 0", {0x9C}, 2, 4, 32, 0, 1, nullptr, nullptr, 0, -1, -1,
     {0, 0, 0xFF, 0, 0xFF, 0, 0, 0}},
    {"8 to 8, equal palettes untouched", {5, 2, 200}, 3, 8, 8, 0, 0, kDuplicate.data(),
     kDuplicate.data(), 0, -1, -1, {5, 2, 200}},
    {"2 to 2, reordered palette remaps", {0x1B}, 4, 2, 2, 0, 0, kFour, kFourReversed, 0, -1, -1,
     {0xE4}},
    {"3 to 8, fixed palettes", {0xAB, 0x80}, 3, 3, 8, 0, 0, nullptr, nullptr, 0, -1, -1,
     {0xE3, 0x1C, 0xFF}},
    {"8 to 3, pad bits kept", {5, 2, 7}, 3, 8, 3, 0, 0, kFixed3In256.data(), nullptr, 0, -1, -1,
     {0xAB, 0x82, 0x07}},
    {"width 1 at 3 bits writes the top 3 bits", {5}, 1, 8, 3, 0, 0, kFixed3In256.data(), nullptr,
     0, -1, -1, {0xA5}},
    {"8 source with order 5 is a palette source", {1}, 1, 8, 24, 5, 1, nullptr, nullptr, 0, -1,
     -1, {0x55, 0, 0}},
    // 24/32/48/64 bits.
    {"24 RGB to BGR swaps bytes 0 and 2", {1, 2, 3, 4, 5, 6}, 2, 24, 24, 0, 1, nullptr, nullptr, 0,
     -1, -1, {3, 2, 1, 6, 5, 4}},
    {"24 BGR to BGR unchanged", {1, 2, 3}, 1, 24, 24, 1, 1, nullptr, nullptr, 0, -1, -1,
     {1, 2, 3}},
    {"24 order 1 to order 5", {100, 150, 200}, 1, 24, 24, 1, 5, nullptr, nullptr, 0, -1, -1,
     {107, 152, 170}},
    {"24 order 0 to order 5", {200, 150, 100}, 1, 24, 24, 0, 5, nullptr, nullptr, 0, -1, -1,
     {107, 152, 170}},
    {"24 order 5 to order 1", {107, 152, 170}, 1, 24, 24, 5, 1, nullptr, nullptr, 0, -1, -1,
     {100, 150, 201}},
    {"24 order 5 to order 0", {107, 152, 170}, 1, 24, 24, 5, 0, nullptr, nullptr, 0, -1, -1,
     {201, 150, 100}},
    {"24 order 5 to 32", {107, 152, 170}, 1, 24, 32, 5, 1, nullptr, nullptr, 0, -1, -1,
     {100, 150, 201, 0}},
    {"24 order 5 to 48 order 5 passes values", {107, 152, 170}, 1, 24, 48, 5, 5, nullptr, nullptr,
     0, -1, -1, {107, 107, 152, 152, 170, 170}},
    {"48 white to order 5 stays white", Bytes(6, 0xFF), 1, 48, 48, 1, 5, nullptr, nullptr, 0, -1,
     -1, Bytes(6, 0xFF)},
    {"48 order 5 white to order 1", Bytes(6, 0xFF), 1, 48, 48, 5, 1, nullptr, nullptr, 0, -1, -1,
     {0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"24 to 48 widens by 257", {0x80, 0x01, 0xFF}, 1, 24, 48, 1, 1, nullptr, nullptr, 0, -1, -1,
     {0x80, 0x80, 0x01, 0x01, 0xFF, 0xFF}},
    {"48 to 24 keeps high bytes", {0xFF, 0x80, 0x00, 0x01, 0x34, 0x12}, 1, 48, 24, 1, 1, nullptr,
     nullptr, 0, -1, -1, {0x80, 0x01, 0x12}},
    {"24 to 32 alpha 0 without flags", {1, 2, 3}, 1, 24, 32, 1, 1, nullptr, nullptr, 0, -1, -1,
     {1, 2, 3, 0}},
    {"24 to 32 alpha fill", {1, 2, 3}, 1, 24, 32, 1, 1, nullptr, nullptr, kFill, -1, -1,
     {1, 2, 3, 0xFF}},
    {"24 to 64 alpha opaque", {1, 2, 3}, 1, 24, 64, 1, 0, nullptr, nullptr, kOpaque, -1, -1,
     {3, 3, 2, 2, 1, 1, 0xFF, 0xFF}},
    {"32 to 64 alpha times 257", {1, 2, 3, 0x40}, 1, 32, 64, 1, 1, nullptr, nullptr, 0, -1, -1,
     {1, 1, 2, 2, 3, 3, 0x40, 0x40}},
    {"64 to 32 alpha high byte", {1, 2, 3, 4, 5, 6, 7, 8}, 1, 64, 32, 1, 0, nullptr, nullptr, 0,
     -1, -1, {6, 4, 2, 8}},
    {"32 RGB to BGR keeps alpha", {1, 2, 3, 9}, 1, 32, 32, 0, 1, nullptr, nullptr, kFill, -1, -1,
     {3, 2, 1, 9}},
    // 1-5-5-5.
    {"32 to 555 alpha 128 sets bit 15", {0x18, 0x30, 0xF8, 0x80}, 1, 32, 16, 1, 1, nullptr,
     nullptr, 0, -1, -1, {0xC3, 0xFC}},
    {"32 to 555 alpha 127 clears bit 15", {0x18, 0x30, 0xF8, 0x7F}, 1, 32, 16, 1, 1, nullptr,
     nullptr, 0, -1, -1, {0xC3, 0x7C}},
    {"32 to 555 order 0", {0x18, 0x30, 0xF8, 0x80}, 1, 32, 16, 1, 0, nullptr, nullptr, 0, -1, -1,
     {0xDF, 0x8C}},
    {"555 to 24 widens 5 bits", {0xC3, 0xFC}, 1, 16, 24, 1, 1, nullptr, nullptr, 0, -1, -1,
     {0x18, 0x31, 0xFF}},
    {"555 bit 15 to alpha 255 whatever flags", {0xC3, 0xFC}, 1, 16, 32, 1, 1, nullptr, nullptr, 0,
     -1, -1, {0x18, 0x31, 0xFF, 0xFF}},
    {"555 bit 15 clear to alpha 0 despite fill", {0xC3, 0x7C}, 1, 16, 32, 1, 1, nullptr, nullptr,
     kFill, -1, -1, {0x18, 0x31, 0xFF, 0x00}},
    {"555 to the other order swaps fields, keeps bit 15", {0xC3, 0xFC}, 1, 16, 16, 1, 0, nullptr,
     nullptr, 0, -1, -1, {0xDF, 0x8C}},
    {"555 to 64", {0xC3, 0xFC}, 1, 16, 64, 1, 1, nullptr, nullptr, 0, -1, -1,
     {0x18, 0x18, 0x31, 0x31, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"24 to 555 bit 15 stays 0 with fill", {0x18, 0x30, 0xF8}, 1, 24, 16, 1, 1, nullptr, nullptr,
     kFill, -1, -1, {0xC3, 0x7C}},
    {"64 to 555 bit 15 stays 0", {0, 0x18, 0, 0x30, 0, 0xF8, 0xFF, 0xFF}, 1, 64, 16, 1, 1,
     nullptr, nullptr, 0, -1, -1, {0xC3, 0x7C}},
    {"555 flag SRC_GRAY ignored without order 2", {0xC3, 0xFC}, 1, 16, 24, 1, 1, nullptr, nullptr,
     Z_CONVERT_SRC_GRAY, -1, -1, {0x18, 0x31, 0xFF}},
    // Gray bytes.
    {"gray byte to 555", {0x80}, 1, 0, 16, 0, 1, nullptr, nullptr, 0, -1, -1, {0x10, 0x42}},
    {"gray byte to 48", {0x80}, 1, 0, 48, 0, 1, nullptr, nullptr, 0, -1, -1, Bytes(6, 0x80)},
    {"gray byte to 32 opaque", {0x80}, 1, 0, 32, 0, 0, nullptr, nullptr, kOpaque, -1, -1,
     {0x80, 0x80, 0x80, 0xFF}},
    {"gray bytes to 1 bit", {0x00, 0xFF, 0x80, 0x7F}, 4, 0, 1, 0, 0, nullptr, nullptr, 0, -1, -1,
     {0x60}},
    {"24 BGR to gray byte", {10, 20, 30}, 1, 24, 0, 1, 0, nullptr, nullptr, 0, -1, -1, {21}},
    {"24 RGB to gray byte", {30, 20, 10}, 1, 24, 0, 0, 0, nullptr, nullptr, 0, -1, -1, {21}},
    {"48 to gray byte from high bytes", {0xFF, 10, 0xFF, 20, 0xFF, 30}, 1, 48, 0, 1, 0, nullptr,
     nullptr, 0, -1, -1, {21}},
    // Deep gray destinations.
    {"48 to 16 gray from 16-bit channels", {0xFF, 0x0A, 0xFF, 0x14, 0xFF, 0x1E}, 1, 48, 16, 1, 2,
     nullptr, nullptr, 0, -1, -1, {0x3F, 0x16}},
    {"24 to 16 gray", {10, 20, 30}, 1, 24, 16, 1, 2, nullptr, nullptr, 0, -1, -1, {0x15, 0x15}},
    {"24 to 12 gray, two pixels", {10, 20, 30, 0xFF, 0xFF, 0xFF}, 2, 24, 12, 1, 2, nullptr,
     nullptr, 0, -1, -1, {0x51, 0xF1, 0xFF}},
    {"24 to 16 gray into window 4..11", {10, 20, 30}, 1, 24, 16, 1, 2, nullptr, nullptr, kDstWin,
     4, 11, {0x50, 0x01}},
    {"24 to 16 gray into window 0..3", {10, 20, 30}, 1, 24, 16, 1, 2, nullptr, nullptr, kDstWin, 0,
     3, {0x01, 0x00}},
    {"source window flag dropped for colour source", {10, 20, 30}, 1, 24, 16, 1, 2, nullptr,
     nullptr, kSrcWin | kDstWin, 4, 11, {0x50, 0x01}},
    {"full destination window is no window", {10, 20, 30}, 1, 24, 16, 1, 2, nullptr, nullptr,
     kDstWin, -1, 15, {0x15, 0x15}},
    // Deep gray sources.
    {"16 gray to 24: top 8 bits", {0x34, 0x12}, 1, 16, 24, 2, 1, nullptr, nullptr, 0, -1, -1,
     {0x12, 0x12, 0x12}},
    {"16 gray to 48: the sample", {0x34, 0x12}, 1, 16, 48, 2, 1, nullptr, nullptr, 0, -1, -1,
     {0x34, 0x12, 0x34, 0x12, 0x34, 0x12}},
    {"16 gray window 0..3 to 24 stretched", {0x0A, 0x00}, 1, 16, 24, 2, 1, nullptr, nullptr,
     kSrcWin, 0, 3, {0xAA, 0xAA, 0xAA}},
    {"16 gray window 0..3 to 48 stretched", {0x0A, 0x00}, 1, 16, 48, 2, 1, nullptr, nullptr,
     kSrcWin, 0, 3, Bytes(6, 0xAA)},
    {"16 gray window 0..11 to 555", {0xFF, 0x0F}, 1, 16, 16, 2, 1, nullptr, nullptr, kSrcWin, 0,
     11, {0xFF, 0x7F}},
    {"12 gray to gray byte", {0xBC, 0x0A}, 1, 12, 0, 2, 0, nullptr, nullptr, 0, -1, -1, {0xAB}},
    {"16 gray with table to 24", {0xFE, 0xFF}, 1, 16, 24, 2, 1, kLut4, nullptr, kSrcWin, 0, 1,
     {0xFF, 0x00, 0x00}},
    {"16 gray with table to 16 gray: gray of the colour", {0x02, 0x00}, 1, 16, 16, 2, 2, kLut4,
     nullptr, kSrcWin, 0, 1, {0x20, 0x20}},
    {"12 gray ignores its table into 16 gray", {0x02, 0x00}, 1, 12, 16, 2, 2, kLut4, nullptr, 0,
     -1, -1, {0x20, 0x00}},
    {"12 gray window into 16 gray stretched", {0x02, 0x00}, 1, 12, 16, 2, 2, kLut4, nullptr,
     kSrcWin, 0, 1, {0xAA, 0xAA}},
    {"12 gray with table to gray byte", {0x02, 0x00}, 1, 12, 0, 2, 0, kLut4, nullptr, kSrcWin, 0,
     1, {32}},
    {"16 gray window 0..11 to gray palette", {0xFF, 0x0F, 0x00, 0x08}, 2, 16, 8, 2, 0, nullptr,
     kGray256.data(), kSrcWin, 0, 11, {0xFF, 0x80}},
    {"16 gray window 0..3 to gray palette stretched", {0x0A, 0x00}, 1, 16, 8, 2, 0, nullptr,
     kGray256.data(), kSrcWin, 0, 3, {0xAA}},
    {"16 gray with table to palette searches colours", {0x01, 0x00}, 1, 16, 4, 2, 0, kLut4,
     nullptr, kSrcWin, 0, 1, {0xA1}},
    // Deep gray to deep gray.
    {"12 to 16 gray: 4095 and 1", {0xFF, 0x1F, 0x00}, 2, 12, 16, 2, 2, nullptr, nullptr, 0, -1, -1,
     {0xFF, 0xFF, 0x10, 0x00}},
    {"16 to 12 gray keeps the top 12 bits", {0x34, 0x12, 0xFF, 0xFF}, 2, 16, 12, 2, 2, nullptr,
     nullptr, 0, -1, -1, {0x23, 0xF1, 0xFF}},
    {"16 to 16 gray unchanged", {0x34, 0x12}, 1, 16, 16, 2, 2, nullptr, nullptr, 0, -1, -1,
     {0x34, 0x12}},
    {"16 to 16 gray, source window 0..11 stretched", {0xFF, 0x0F}, 1, 16, 16, 2, 2, nullptr,
     nullptr, kSrcWin, 0, 11, {0xFF, 0xFF}},
    {"16 to 12 gray, source window written as is", {0xFF, 0x0F}, 1, 16, 12, 2, 2, nullptr, nullptr,
     kSrcWin, 2, 9, {0xFF, 0x00}},
    {"16 to 16 gray placed in window 4..11", {0x34, 0x12}, 1, 16, 16, 2, 2, nullptr, nullptr,
     kDstWin, 4, 11, {0x20, 0x01}},
    {"12 to 12 gray placed in window 4..11", {0xBC, 0x0A}, 1, 12, 12, 2, 2, nullptr, nullptr,
     kDstWin, 4, 11, {0xB0, 0x0A}},
    {"12 to 16 gray, window wider than 12 bits", {0xBC, 0x0A}, 1, 12, 16, 2, 2, nullptr, nullptr,
     kDstWin, 0, 13, {0xBC, 0x0A}},
    // Colour into palettes.
    {"24 RGB to fixed 8-bit palette", {0x24, 0x49, 0x55}, 1, 24, 8, 0, 0, nullptr, nullptr, 0, -1,
     -1, {0x29}},
    {"24 to 4 bits, nearest colours", {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80}, 3, 24, 4,
     0, 0, nullptr, nullptr, 0, -1, -1, {0x9F, 0x70, 0x00, 0xFF}},
    {"24 order 5 to palette (order 5 ignored there)", {107, 152, 170}, 1, 24, 8, 5, 5, nullptr,
     kGray256.data(), 0, -1, -1, {150}},
};
// clang-format on

TEST(ConvertCases, ExactBytes) {
    for (const Case &c : kCases) {
        // The row is sized from both depths because the conversion is done in place and the output
        // can be longer than the input, as when 3 bytes of 24-bit colour grow to 8 bytes at 64
        // bits.
        Bytes row = convert_test::make_row(c.width, c.src_bits, c.dst_bits);
        std::copy(c.in.begin(), c.in.end(), row.begin());
        // Taken after the input is in place and before the call, so the input tail and the filler
        // behind it become part of the expectation. A conversion that writes past its output then
        // fails even if the listed bytes are right.
        Bytes expected = row;
        std::copy(c.out.begin(), c.out.end(), expected.begin());
        const Z_STATUS s = Z_ConvertBufferExt(row.data(), c.width, c.src_bits, c.dst_bits,
                                              c.src_order, c.dst_order, c.src_palette,
                                              c.dst_palette, c.flags, c.lowbit, c.highbit);
        // A failed status ends the whole table, since the bytes would mean little after it; a byte
        // mismatch below is reported and the loop goes on.
        ASSERT_EQ(s, Z_SUCCESS) << c.name;
        EXPECT_EQ(row, expected) << c.name << "\n got      " << convert_test::hex(row)
                                 << "\n expected " << convert_test::hex(expected);
    }
}

TEST(ConvertCases, ConvertBufferTakesGrayFlagsFromOrders) {
    // The fourth byte starts as 0xEE so that the expected 0 proves alpha was written and not just
    // left over.
    Bytes row = {1, 2, 3, 0xEE};
    ASSERT_EQ(Z_ConvertBuffer(row.data(), 1, 24, 32, 1, 1, nullptr, nullptr), Z_SUCCESS);
    EXPECT_EQ(row, (Bytes{1, 2, 3, 0})) << "alpha 0";
    Bytes gray = {0x34, 0x12, 0, 0, 0, 0};
    // This call has no flags argument, so order 2 alone has to mark the 16-bit source as gray.
    // Sample 0x1234 gives its top byte 0x12 three times; read as 1-5-5-5 it would give three
    // different channels.
    ASSERT_EQ(Z_ConvertBuffer(gray.data(), 1, 16, 24, 2, 1, nullptr, nullptr), Z_SUCCESS);
    EXPECT_EQ(gray, (Bytes{0x12, 0x12, 0x12, 0, 0, 0}));
}

// There are no palettes or pixel bytes here because a refusal must not depend on them: the loop
// passes null palettes and a generated row.
struct Refusal {
    const char *name;
    int32_t width, src_bits, dst_bits, src_order, dst_order;
    uint32_t flags;
    int32_t lowbit, highbit;
};

TEST(ConvertCases, RefusedCallsLeaveTheBufferAlone) {
    // Most entries break one rule on depth, order or window. Two full windows are still refused,
    // although a single full destination window counts as no window. INT32_MIN is there because
    // subtracting 1 from it overflows a signed int, so the depth has to be checked before the
    // window arithmetic.
    const Refusal refusals[] = {
        {"width 0", 0, 24, 32, 1, 1, 0, -1, -1},
        {"source depth 9", 2, 9, 24, 0, 1, 0, -1, -1},
        {"destination depth 10", 2, 24, 10, 1, 0, 0, -1, -1},
        {"negative depth", 2, -1, 8, 0, 0, 0, -1, -1},
        {"depth 65", 2, 8, 65, 0, 0, 0, -1, -1},
        {"12-bit source without gray order", 2, 12, 24, 1, 1, 0, -1, -1},
        {"12-bit destination without gray order", 2, 24, 12, 1, 0, 0, -1, -1},
        {"both windows", 2, 16, 16, 2, 2, kSrcWin | kDstWin, 0, 11},
        {"both windows, even full ones", 2, 16, 16, 2, 2, kSrcWin | kDstWin, -1, -1},
        {"destination window without gray destination", 2, 24, 24, 1, 1, kDstWin, 0, 3},
        {"16-bit destination order 5", 2, 24, 16, 1, 5, 0, -1, -1},
        {"24-bit destination order 2", 2, 24, 24, 1, 2, 0, -1, -1},
        {"order 5 from a palette source", 2, 8, 24, 0, 5, 0, -1, -1},
        {"order 5 from a 32-bit source", 2, 32, 24, 1, 5, 0, -1, -1},
        {"32-bit destination order 5", 2, 24, 32, 1, 5, 0, -1, -1},
        {"64-bit destination order 2", 2, 64, 64, 1, 2, 0, -1, -1},
        {"32-bit source order 5", 2, 32, 24, 5, 1, 0, -1, -1},
        {"16-bit source order 5", 2, 16, 24, 5, 1, 0, -1, -1},
        {"24-bit source order 2", 2, 24, 32, 2, 1, 0, -1, -1},
        {"48-bit destination order 3", 2, 48, 48, 1, 3, 0, -1, -1},
        {"64-bit source order 2", 2, 64, 24, 2, 1, 0, -1, -1},
        // Regression cases: the window test computed depth - 1 before the depth was checked.
        {"source depth INT32_MIN", 2, INT32_MIN, 16, 2, 2, kSrcWin, 0, 11},
        {"destination depth INT32_MIN", 2, 16, INT32_MIN, 2, 2, kDstWin, 0, 11},
    };
    for (const Refusal &r : refusals) {
        // Room for four 64-bit pixels is twice the largest width in the table, which leaves space
        // around the two pixels for the comparison to catch a stray write.
        Bytes row = convert_test::make_row(4, 64, 64);
        const Bytes before = row;
        EXPECT_EQ(Z_ConvertBufferExt(row.data(), r.width, r.src_bits, r.dst_bits, r.src_order,
                                     r.dst_order, nullptr, nullptr, r.flags, r.lowbit, r.highbit),
                  Z_ERR_INVALID_PARAMETER)
            << r.name;
        EXPECT_EQ(row, before) << r.name;
    }
    EXPECT_EQ(Z_ConvertBufferExt(nullptr, 4, 24, 32, 1, 1, nullptr, nullptr, 0, -1, -1),
              Z_ERR_INVALID_PARAMETER);

    Bytes row = {1, 2, 3, 4, 5, 6};
    // A negative width is not treated like 0: width 0 is an error, while -5 succeeds and does
    // nothing.
    EXPECT_EQ(Z_ConvertBufferExt(row.data(), -5, 24, 32, 1, 1, nullptr, nullptr, 0, -1, -1),
              Z_SUCCESS);
    EXPECT_EQ(row, (Bytes{1, 2, 3, 4, 5, 6})) << "negative width converts nothing";
}

TEST(BuildPaletteMap, FourKinds) {
    uint8_t table[256];
    const PaletteEntry *fixed8 = Z_IntGetFixedPalette(8);

    // Equal first entries and room enough: identity.
    std::vector<PaletteEntry> longer(256, rgb(9, 9, 9));
    // Entries 0 and 1 repeat the 1-bit palette, black and white, and the other 254 differ from it.
    // The identity test may thus look at no more than the two source entries.
    longer[0] = rgb(0, 0, 0);
    longer[1] = rgb(255, 255, 255);
    std::fill(std::begin(table), std::end(table), 0xEE);
    EXPECT_EQ(z::color::build_palette_map(Z_IntGetFixedPalette(1), 2, longer.data(), 256, table),
              1);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 1);
    EXPECT_EQ(table[2], 0xEE) << "only srcCount entries";

    // Equal entries, but a smaller destination palette: searched.
    EXPECT_EQ(z::color::build_palette_map(fixed8, 256, fixed8, 128, table), 0);
    EXPECT_EQ(table[3], 3);

    // Reordered palettes: searched; Reserved differences also defeat the identity.
    EXPECT_EQ(z::color::build_palette_map(kFour, 4, kFourReversed, 4, table), 0);
    // Black is entry 0 in kFour and entry 3 in the reversed palette, so the table holds the
    // position of the same colour on the other side.
    EXPECT_EQ(table[0], 3);
    EXPECT_EQ(table[1], 2);
    EXPECT_EQ(table[3], 0);
    PaletteEntry tagged[4];
    std::copy(kFour, kFour + 4, tagged);
    // Changing Reserved leaves the colour alone: the result drops to 0, but the search still sends
    // index 2 to 2.
    tagged[2].Reserved = 1;
    EXPECT_EQ(z::color::build_palette_map(kFour, 4, tagged, 4, table), 0);
    EXPECT_EQ(table[2], 2);

    // Source only: gray levels of the entries.
    EXPECT_EQ(z::color::build_palette_map(kLut4, 4, nullptr, 0, table), 0);
    // Red, green and blue weigh 64, 159 and 32, which add up to 255, so white stays 255. The
    // conversion cases rely on the same levels: table entry 2 becomes 0x2020 in 16-bit gray.
    EXPECT_EQ(table[0], 64);
    EXPECT_EQ(table[1], 159);
    EXPECT_EQ(table[2], 32);
    EXPECT_EQ(table[3], 255);

    // Destination only: gray levels searched in the destination palette.
    EXPECT_EQ(z::color::build_palette_map(nullptr, 256, Z_IntGetFixedPalette(1), 2, table), 0);
    // The table is indexed by gray level here. 0x7F is 127 away from black and 128 from white, and
    // 0x80 is the other way round, so the switch falls between them.
    EXPECT_EQ(table[0x7F], 0);
    EXPECT_EQ(table[0x80], 1);

    // Neither: nothing written.
    std::fill(std::begin(table), std::end(table), 0xEE);
    // A result of 1 means the indices can be used as they are. In this case the table is not
    // filled in at all, so a caller must check the result before reading it.
    EXPECT_EQ(z::color::build_palette_map(nullptr, 256, nullptr, 0, table), 1);
    EXPECT_EQ(table[0], 0xEE);
}

}  // namespace
