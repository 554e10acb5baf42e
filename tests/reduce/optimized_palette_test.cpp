// Optimized palettes of bitmaps and lists: exact colours, the pixel readers of every layout,
// computed palettes with their match tables, storage kinds, lists and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "orvakit.h"
#include "reduce/median_cut.h"
#include "reduce/optimized_palette.h"
#include "reduce/palette_histogram.h"
#include "support/progress_recorder.h"
#include "support/region_module.h"
#include "support/storage_kinds.h"

namespace {

using z::reduce::color_key;

// Takes red first, but PaletteEntry stores blue first, so the arguments are reordered here. Tests
// should build entries through this helper rather than with braces.
PaletteEntry rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t reserved = 0) {
    return PaletteEntry{b, g, r, reserved};
}

// Compares all four bytes, reserved included. Two entries of equal colour but with reserved 0 and
// 3 count as different.
bool same(const PaletteEntry &a, const PaletteEntry &b) {
    return std::memcmp(&a, &b, 4) == 0;
}

// A conventional bitmap holding `pixels` (bytes of the whole picture, rows unpadded).
struct Image {
    BitmapHandle bm{};
    Image(int32_t width, int32_t height, int32_t bpp, uint32_t order,
          const std::vector<uint8_t> &pixels, const std::vector<PaletteEntry> &palette = {}) {
        // These are EXPECT checks, since an ASSERT cannot return from a constructor. A failed
        // creation is therefore reported while construction goes on.
        EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, width, height, bpp,
                                 order, nullptr, 0, nullptr, 0),
                  Z_SUCCESS);
        bm.Order = order;
        if (!palette.empty()) {
            EXPECT_EQ(Z_SetBitmapNewPalette(&bm, palette.data(), uint32_t(palette.size())), 1);
        }
        // Bytes of one row in `pixels`, rounded up to whole bytes but not padded further. Three
        // pixels of 3 bits make 9 bits, hence 2 bytes.
        const size_t packed = (size_t(width) * bpp + 7) / 8;
        for (int32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> row(bm.BytesPerLine, 0);
            const size_t at = size_t(y) * packed;
            // The row buffer has the bitmap's own BytesPerLine and starts as zeros. Padding stays
            // zero, and so do rows, or the end of a row, for which `pixels` has no bytes.
            if (at < pixels.size()) {
                std::memcpy(row.data(), pixels.data() + at, std::min(packed, pixels.size() - at));
            }
            Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
        }
    }
    // Frees whatever the handle describes at that moment. List::add relies on this: it blanks `bm`
    // once the list has taken the bitmap over.
    ~Image() { Z_FreeBitmap(&bm); }
};

// Lays the colours out as 24-bit Z_ORDER_BGR pixels, dropping the reserved byte. The result has no
// row padding, which is the form Image expects.
std::vector<uint8_t> bgr_bytes(const std::vector<PaletteEntry> &colours) {
    std::vector<uint8_t> out;
    for (const PaletteEntry &c : colours) out.insert(out.end(), {c.Blue, c.Green, c.Red});
    return out;
}

// Outcome of one palette run. It owns the match table and releases it with Z_Free, so use a new
// Result for each run: a second run would overwrite the pointer to the first table.
struct Result {
    Z_STATUS status = 0;
    std::vector<PaletteEntry> palette;
    uint32_t colors = 0;
    // Neither 0 nor 1, the two values the tests expect, so a call that forgets to write the flag
    // fails the check.
    uint32_t computed = 0xDEAD;
    uint32_t *table = nullptr;
    ~Result() { Z_Free(table); }
};

// Runs the single-bitmap form. `n` goes in through r.colors as the number of colours wanted, and
// the same field returns the number found. All 256 entries are first filled with 0xEE, so a test
// can tell an entry written as black from one that was not written.
void single(BitmapHandle *bm, uint32_t n, Result &r, bool dominant = false) {
    r.palette.assign(256, rgb(0xEE, 0xEE, 0xEE, 0xEE));
    r.colors = n;
    r.status = z::reduce::optimized_palette(bm, r.palette.data(), &r.colors, &r.table, &r.computed,
                                            dominant);
}

// ---- Pixel readers --------------------------------------------------------------------------

struct Keyed {
    // A histogram key and the number of pixels expected to fall on it.
    uint32_t key, count;
};

// Each case is a one-row bitmap whose keys can be worked out by hand. A key packs 5 bits per
// channel, red in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, so 8-bit channels lose their
// low three bits.
TEST(OptimizedPaletteHistogram, KeysOfEveryLayout) {
    const std::vector<PaletteEntry> two = {rgb(255, 0, 0), rgb(0, 0, 255)};
    // Holds three entries despite its name. That is what makes index 9 in the 4-bit case fall past
    // the palette and count as key 0.
    const std::vector<PaletteEntry> sixteen = {rgb(8, 16, 24), rgb(9, 17, 33), rgb(200, 100, 50)};
    struct Case {
        const char *name;
        int32_t bpp;
        uint32_t order;
        int32_t width;
        // Packed pixel bytes. For 1 bit, 0xA0 starts with bits 1, 0, 1, giving entry 1 twice and
        // entry 0 once. For 3 bits, 0x00 0x80 reads as 000 000 001, the last index straddling the
        // two bytes. Samples of 16 bits are little endian: 0x1F 0x7C is 0x7C1F, red 31 and blue
        // 31. In 12-bit gray, 0x00 0x0F 0x80 holds 0xF00 and then 0x800, of which the top eight
        // bits count.
        std::vector<uint8_t> row;
        std::vector<PaletteEntry> palette;
        std::vector<Keyed> keys;  // in order of first appearance
    } cases[] = {
        {"1 bit",
         1,
         Z_ORDER_BGR,
         3,
         {0xA0},
         two,
         {{color_key(0, 0, 255), 2}, {color_key(255, 0, 0), 1}}},
        {"4 bits, index past Colors is black",
         4,
         Z_ORDER_BGR,
         4,
         {0x21, 0x29},
         sixteen,
         {{color_key(200, 100, 50), 2}, {color_key(9, 17, 33), 1}, {0, 1}}},
        {"3 bits across a byte",
         3,
         Z_ORDER_BGR,
         3,
         {0x00, 0x80},
         sixteen,
         {{color_key(8, 16, 24), 2}, {color_key(9, 17, 33), 1}}},
        {"16 bits, order 1: red high, bit 15 ignored",
         16,
         Z_ORDER_BGR,
         2,
         {0x1F, 0x7C, 0xE0, 0x83},
         {},
         {{(31u << 10) | 31u, 1}, {31u << 5, 1}}},
        {"16 bits, order 0: red low",
         16,
         Z_ORDER_RGB,
         1,
         {0x01, 0x7C},
         {},
         {{(1u << 10) | 31u, 1}}},
        {"24 bits BGR",
         24,
         Z_ORDER_BGR,
         2,
         {8, 16, 255, 8, 16, 240},
         {},
         {{color_key(255, 16, 8), 1}, {color_key(240, 16, 8), 1}}},
        {"24 bits RGB", 24, Z_ORDER_RGB, 1, {8, 16, 255}, {}, {{color_key(8, 16, 255), 1}}},
        {"32 bits BGR, alpha ignored",
         32,
         Z_ORDER_BGR,
         2,
         {8, 16, 255, 0, 8, 16, 255, 9},
         {},
         {{color_key(255, 16, 8), 2}}},
        {"32 bits RGB", 32, Z_ORDER_RGB, 1, {8, 16, 255, 0}, {}, {{color_key(8, 16, 255), 1}}},
        {"48 bits BGR, high bytes",
         48,
         Z_ORDER_BGR,
         1,
         {0xFF, 8, 0xFF, 16, 0x00, 255},
         {},
         {{color_key(255, 16, 8), 1}}},
        {"64 bits RGB",
         64,
         Z_ORDER_RGB,
         1,
         {0, 8, 0, 16, 0, 255, 0, 0},
         {},
         {{color_key(8, 16, 255), 1}}},
        {"12-bit gray",
         12,
         Z_ORDER_GRAY,
         2,
         {0x00, 0x0F, 0x80},
         {},
         {{color_key(0xF0, 0xF0, 0xF0), 1}, {color_key(0x80, 0x80, 0x80), 1}}},
        {"16-bit gray",
         16,
         Z_ORDER_GRAY,
         2,
         {0xFF, 0x40, 0x00, 0x08},
         {},
         {{color_key(0x40, 0x40, 0x40), 1}, {color_key(8, 8, 8), 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Image img(c.width, 1, c.bpp, c.order, c.row, c.palette);
        z::reduce::KeyHistogram h;
        ASSERT_TRUE(h.ok());
        ASSERT_EQ(z::reduce::add_to_histogram(&img.bm, h), Z_SUCCESS);
        // Has to stop the test on a mismatch, because the loop below indexes keys() by the
        // expected length.
        ASSERT_EQ(h.listed(), c.keys.size());
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(h.keys()[i], c.keys[i].key) << "key " << i;
            // keys() is indexed by order of appearance, but counts() by the key itself.
            EXPECT_EQ(h.counts()[c.keys[i].key], c.keys[i].count) << "key " << i;
        }
    }
}

TEST(OptimizedPaletteHistogram, GrayWindowsAndLookupTables) {
    // A 4-bit window (bits 4..7) of 16-bit samples is stretched: 15 -> 255, 1 -> 17.
    Image narrow(2, 1, 16, Z_ORDER_GRAY, {0xF0, 0x00, 0x10, 0x00});
    // The samples are 0x00F0 and 0x0010. Both have a zero high byte, so without the window they
    // would fall on the same black key.
    narrow.bm.LowBit = 4;
    narrow.bm.HighBit = 7;
    z::reduce::KeyHistogram h1;
    ASSERT_EQ(z::reduce::add_to_histogram(&narrow.bm, h1), Z_SUCCESS);
    ASSERT_EQ(h1.listed(), 2u);
    EXPECT_EQ(h1.keys()[0], color_key(255, 255, 255));
    EXPECT_EQ(h1.keys()[1], color_key(17, 17, 17));

    // With the table in use the windowed value (full 12 bits here) picks the colour; values past
    // the table's end are black.
    Image lut(2, 1, 12, Z_ORDER_GRAY, {0x01, 0x20, 0x00});
    // The 12-bit samples in the row are 1 and 2. With LutLength set to 2, entries 0 and 1 are the
    // only ones in use, although the vector has room for each 12-bit value.
    std::vector<PaletteEntry> table(4096, rgb(0, 0, 0));
    table[1] = rgb(250, 10, 20);
    lut.bm.Lut = table.data();
    lut.bm.LutLength = 2;
    lut.bm.Flags |= Z_FLAG_USE_LUT;
    z::reduce::KeyHistogram h2;
    const Z_STATUS s = z::reduce::add_to_histogram(&lut.bm, h2);
    // Detach the table before any ASSERT can return. It belongs to the vector, which is destroyed
    // before `lut`, so Z_FreeBitmap would otherwise be handed a handle that still points at
    // released memory.
    lut.bm.Lut = nullptr;
    lut.bm.LutLength = 0;
    ASSERT_EQ(s, Z_SUCCESS);
    ASSERT_EQ(h2.listed(), 2u);
    EXPECT_EQ(h2.keys()[0], color_key(250, 10, 20));
    EXPECT_EQ(h2.keys()[1], 0u) << "value 2 is past the table";
}

TEST(OptimizedPaletteHistogram, WideOrderIsConvertedFirst) {
    // Image copies these bytes first and Z_ConvertBuffer then converts the vector in place.
    // Afterwards `pixel` holds the expected BGR colour while the bitmap keeps the stored form, so
    // the two steps cannot be swapped.
    std::vector<uint8_t> pixel = {40, 120, 200};
    Image img(1, 1, 24, Z_ORDER_WIDE_BGR, pixel);
    ASSERT_EQ(
        Z_ConvertBuffer(pixel.data(), 1, 24, 24, Z_ORDER_WIDE_BGR, Z_ORDER_BGR, nullptr, nullptr),
        Z_SUCCESS);
    z::reduce::KeyHistogram h;
    ASSERT_EQ(z::reduce::add_to_histogram(&img.bm, h), Z_SUCCESS);
    ASSERT_EQ(h.listed(), 1u);
    EXPECT_EQ(h.keys()[0], color_key(pixel[2], pixel[1], pixel[0]));
    EXPECT_NE(h.keys()[0], color_key(200, 120, 40)) << "the stored bytes are not the colour";
}

// ---- Exact colours --------------------------------------------------------------------------

TEST(OptimizedPalette, FewPaletteEntriesAreTakenAsTheyStand) {
    // The red values fall from 199 to 0 and the reserved byte is 3, so sorting the entries or
    // clearing that byte would show. The pixels use just the first eight entries, yet all 200 must
    // come back.
    std::vector<PaletteEntry> entries;
    for (int i = 0; i < 200; ++i) entries.push_back(rgb(uint8_t(199 - i), uint8_t(i), 7, 3));
    Image img(4, 2, 8, Z_ORDER_BGR, {0, 1, 2, 3, 4, 5, 6, 7}, entries);
    Result r;
    single(&img.bm, 256, r);
    ASSERT_EQ(r.status, Z_SUCCESS);
    EXPECT_EQ(r.computed, 0u);
    EXPECT_EQ(r.colors, 200u);
    EXPECT_EQ(r.table, nullptr);
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(same(r.palette[i], entries[i])) << i;
    // On this path the rest of the palette is cleared to black, replacing the 0xEE fill.
    for (int i = 200; i < 256; ++i) EXPECT_TRUE(same(r.palette[i], rgb(0, 0, 0))) << i;
}

// The fixture's recorder, rec_, shows whether the status callback was called during a run.
class OptimizedPaletteExact : public test_support::ProgressTest {};

TEST_F(OptimizedPaletteExact, FewColoursAreCountedOverTheWholeBitmapAndSorted) {
    test_support::ScopedRegionModule regions;
    std::vector<PaletteEntry> colours;
    // Reds run 90, 80, 70, 60, 50 and then repeat, while green is i. Each red therefore occurs
    // with two greens, which forces the sort to break ties on green. The lowest colour is i = 4,
    // (50, 4, 1), and the highest is i = 5, (90, 5, 1).
    for (int i = 0; i < 10; ++i) colours.push_back(rgb(uint8_t(90 - 10 * (i % 5)), uint8_t(i), 1));
    std::vector<PaletteEntry> pixels;
    for (int y = 0; y < 4; ++y) pixels.insert(pixels.end(), colours.begin(), colours.end());
    Image img(10, 4, 24, Z_ORDER_BGR, bgr_bytes(pixels));
    // A region that would hide most colours from a region-bound count.
    test_support::SetRectRegion(&img.bm, {{0, 0, 2, 1}});
    // Kept to compare the pointer itself afterwards: the same region record must be back on the
    // handle, not an equal copy.
    RegionRecord *const region = img.bm.Region;

    Result r;
    single(&img.bm, 256, r);
    ASSERT_EQ(r.status, Z_SUCCESS);
    EXPECT_EQ(r.computed, 0u);
    EXPECT_EQ(r.colors, 10u);
    EXPECT_EQ(r.table, nullptr);
    for (int i = 1; i < 10; ++i) {
        const PaletteEntry &a = r.palette[i - 1], &b = r.palette[i];
        // Strictly ascending by red and then green, which also rules out duplicates. Blue is 1
        // throughout, so it never decides.
        EXPECT_TRUE(a.Red < b.Red || (a.Red == b.Red && a.Green < b.Green)) << i;
    }
    EXPECT_TRUE(same(r.palette[0], rgb(50, 4, 1)));
    EXPECT_TRUE(same(r.palette[9], rgb(90, 5, 1)));
    EXPECT_EQ(img.bm.Region, region) << "the region is restored";
    EXPECT_TRUE(rec_.seen.empty()) << "the status callback is suspended";
    void *data = nullptr;
    // The callback must also be installed again after the run, not just silent during it.
    EXPECT_EQ(Z_GetStatusCallBack(&data), &test_support::record_progress);
}

TEST(OptimizedPalette, PaletteBitmapUsingFewColoursGivesThoseColours) {
    // The palette has 256 entries and 16 colours are wanted, so it cannot be taken as it stands
    // and the pixels decide. The filler colour (9, 9, 9) is used by no pixel and must not appear
    // in the result.
    std::vector<PaletteEntry> entries(256, rgb(9, 9, 9));
    entries[3] = rgb(200, 0, 0);
    entries[7] = rgb(10, 0, 0);
    entries[8] = rgb(200, 0, 0);  // the same colour again counts once
    Image img(4, 1, 8, Z_ORDER_BGR, {3, 7, 8, 3}, entries);
    Result r;
    single(&img.bm, 16, r);
    ASSERT_EQ(r.status, Z_SUCCESS);
    EXPECT_EQ(r.computed, 0u);
    ASSERT_EQ(r.colors, 2u);
    EXPECT_TRUE(same(r.palette[0], rgb(10, 0, 0)));
    EXPECT_TRUE(same(r.palette[1], rgb(200, 0, 0)));
    EXPECT_TRUE(same(r.palette[2], rgb(0, 0, 0)));
}

TEST(OptimizedPalette, NarrowGrayWindowGivesEightBitLevels) {
    std::vector<uint8_t> samples;
    // Puts v in bits 4 to 7 of a little-endian 16-bit sample, the window selected below.
    for (int v = 0; v < 16; ++v) samples.insert(samples.end(), {uint8_t(v << 4), 0});
    Image img(16, 1, 16, Z_ORDER_GRAY, samples);
    img.bm.LowBit = 4;
    img.bm.HighBit = 7;
    Result r;
    single(&img.bm, 256, r);
    ASSERT_EQ(r.status, Z_SUCCESS);
    EXPECT_EQ(r.computed, 0u);
    ASSERT_EQ(r.colors, 16u);
    for (int v = 0; v < 16; ++v) {
        // 15 steps of 17 span 0 to 255. Level 17 also shows that exact colours keep eight bits:
        // cut to 5 bits and widened again it would become 16.
        const auto level = uint8_t(17 * v);
        EXPECT_TRUE(same(r.palette[v], rgb(level, level, level))) << v;
    }
}

// ---- Computed palettes ------------------------------------------------------------------------

// Eight cube corners at 8-bit 0 and 80 (5-bit 0 and 10), two pixels each, four wanted: red is cut
// first, then green of the first box, then green of the second (equal variances everywhere).
TEST(OptimizedPalette, CubeCornersGiveTheHandComputedPalette) {
    std::vector<PaletteEntry> pixels;
    for (int rep = 0; rep < 2; ++rep) {
        for (int i = 0; i < 8; ++i) {
            // Bit 2 of i selects red, bit 1 green and bit 0 blue, so i counts through the corners
            // in ascending key order.
            pixels.push_back(rgb(i & 4 ? 80 : 0, i & 2 ? 80 : 0, i & 1 ? 80 : 0));
        }
    }
    Image img(8, 2, 24, Z_ORDER_BGR, bgr_bytes(pixels));
    Result r;
    single(&img.bm, 4, r);
    ASSERT_EQ(r.status, Z_SUCCESS);
    EXPECT_EQ(r.computed, 1u);
    EXPECT_EQ(r.colors, 4u);
    // 5-bit means 0, 10 and 5 widen to 0, 82 and 41.
    const PaletteEntry want[] = {rgb(0, 0, 41), rgb(0, 82, 41), rgb(82, 0, 41), rgb(82, 82, 41)};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(r.palette[i], want[i])) << i;
    // Unlike the exact paths, which clear the tail to black, a computed palette leaves entries
    // past n untouched.
    EXPECT_TRUE(same(r.palette[4], rgb(0xEE, 0xEE, 0xEE, 0xEE))) << "only n entries are written";
    ASSERT_NE(r.table, nullptr);
    uint32_t used = 0;
    // A zero cell marks a key that does not occur in the picture, so the nonzero cells count its
    // distinct keys.
    for (uint32_t k = 0; k < z::reduce::kKeyCount; ++k) used += r.table[k] != 0;
    EXPECT_EQ(used, 8u);
    for (int i = 0; i < 8; ++i) {
        const uint32_t key = color_key(i & 4 ? 80 : 0, i & 2 ? 80 : 0, i & 1 ? 80 : 0);
        // Cells hold the palette index plus one, leaving 0 free for unused keys. Corner 5, colour
        // (80, 0, 80), gives 1 + 2 = 3, which is entry 2, (82, 0, 41). Corners that differ in blue
        // alone share a cell value.
        EXPECT_EQ(r.table[key], uint32_t(1 + (i >> 1))) << "corner " << i;
    }
}

// A photo-like picture: a gradient with noise, many more colours than wanted.
std::vector<uint8_t> noisy_gradient(int32_t w, int32_t h, uint32_t seed) {
    // The standard fixes the output of std::mt19937 for a given seed, so the same arguments give
    // the same picture on each platform.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Bytes are pushed blue, green, red to suit Z_ORDER_BGR. The noise can carry a value
            // past 255, and it then wraps: 252 + 23 = 275 becomes 19.
            out.push_back(uint8_t((x * 255 / w + rng() % 24) & 255));
            out.push_back(uint8_t((y * 255 / h + rng() % 24) & 255));
            out.push_back(uint8_t(((x + y) * 127 / (w + h) + rng() % 24) & 255));
        }
    }
    return out;
}

TEST(OptimizedPalette, DominantColourGetsAnEntryOfItsOwn) {
    const int32_t w = 100, h = 60;
    std::vector<uint8_t> pixels = noisy_gradient(w, h, 5);
    for (size_t p = 0; p < size_t(w) * h; ++p) {
        // The bytes are in BGR order: blue 0, green 248, red 16. Each tenth pixel keeps its
        // gradient colour, so there are still enough colours to need a computed palette.
        if (p % 10 != 0) std::memcpy(&pixels[p * 3], "\x00\xF8\x10", 3);  // 90 %: r 16, g 248
    }
    Image img(w, h, 24, Z_ORDER_BGR, pixels);
    // The expectations are the same with the flag off and on: the common colour gets its own entry
    // either way.
    for (bool dominant : {false, true}) {
        SCOPED_TRACE(dominant);
        Result r;
        single(&img.bm, 256, r, dominant);
        ASSERT_EQ(r.status, Z_SUCCESS);
        ASSERT_EQ(r.computed, 1u);
        EXPECT_EQ(r.colors, 256u);
        const uint32_t cell = r.table[color_key(16, 248, 0)];
        // Must stop the test at 0, since the next check indexes the palette with cell - 1.
        ASSERT_GE(cell, 1u);
        // Green 248 is 31 in 5 bits and widens to 255, while red 16 is 2 and widens back to 16.
        EXPECT_TRUE(same(r.palette[cell - 1], rgb(16, 255, 0)));
        uint32_t sharing = 0;
        for (uint32_t k = 0; k < z::reduce::kKeyCount; ++k) sharing += r.table[k] == cell;
        // The dominant colour's own key is the one cell that names this entry, so no other colour
        // was averaged into it.
        EXPECT_EQ(sharing, 1u);
        // Every colour of the picture has a cell naming an entry.
        for (size_t p = 0; p < size_t(w) * h; ++p) {
            const uint32_t c =
                r.table[color_key(pixels[p * 3 + 2], pixels[p * 3 + 1], pixels[p * 3])];
            ASSERT_GE(c, 1u);
            ASSERT_LE(c, 256u);
        }
    }
}

TEST(OptimizedPalette, SameResultOverEveryStorageKind) {
    orva_test::TempDirGuard temp;
    const int32_t w = 23, h = 13;
    const std::vector<uint8_t> pixels = noisy_gradient(w, h, 9);
    // The conventional bitmap is the reference. Each storage kind gets the same pixels and must
    // match it byte for byte.
    Image ref_img(w, h, 24, Z_ORDER_BGR, pixels);
    Result ref;
    single(&ref_img.bm, 16, ref);
    ASSERT_EQ(ref.status, Z_SUCCESS);
    ASSERT_EQ(ref.computed, 1u);
    for (orva_test::Storage kind : orva_test::kAllStorage) {
        SCOPED_TRACE(orva_test::storage_name(kind));
        // Declared before the bitmap, so the bitmap is destroyed first and the guard ends after
        // it, once per storage kind.
        orva_test::ThresholdsGuard thresholds;
        orva_test::KindBitmap kb(kind, w, h, 24);
        ASSERT_EQ(kb.status(), Z_SUCCESS);
        for (int32_t y = 0; y < h; ++y) {
            // Sized by this bitmap's own BytesPerLine, as its rows may be longer than the 69 bytes
            // of picture data.
            std::vector<uint8_t> row(kb.get()->BytesPerLine, 0);
            std::memcpy(row.data(), &pixels[size_t(y) * w * 3], size_t(w) * 3);
            Z_PutBitmapRow(kb.get(), row.data(), y, kb.get()->BytesPerLine);
        }
        Result r;
        single(kb.get(), 16, r);
        ASSERT_EQ(r.status, Z_SUCCESS);
        // Covers all 256 entries, so the 0xEE filler after the 16 computed ones must match as
        // well.
        EXPECT_EQ(std::memcmp(r.palette.data(), ref.palette.data(), 256 * 4), 0);
        EXPECT_EQ(std::memcmp(r.table, ref.table, z::reduce::kKeyCount * 4), 0);
    }
}

TEST(OptimizedPalette, Refusals) {
    Image img(2, 1, 24, Z_ORDER_BGR, {1, 2, 3, 4, 5, 6});
    BitmapHandle empty{};
    // Gives the handle a description but no pixel storage, which is the "unallocated" case below.
    Z_InitBitmap(&empty, Z_BITMAPHANDLE_SIZE, 2, 2, 24);
    PaletteEntry pal[256];
    uint32_t n = 16, zero = 0, big = 257, flag = 7;
    // Any non-null address will do. The pointer is never read through; it only makes it visible
    // that a refused call sets the table to null.
    uint32_t *table = reinterpret_cast<uint32_t *>(&flag);
    struct Case {
        const char *name;
        BitmapHandle *bm;
        PaletteEntry *palette;
        uint32_t *colors;
        uint32_t *flag;
        Z_STATUS want;
    } cases[] = {
        {"null bitmap", nullptr, pal, &n, &flag, Z_ERR_NO_BITMAP},
        {"unallocated", &empty, pal, &n, &flag, Z_ERR_NO_BITMAP},
        {"null palette", &img.bm, nullptr, &n, &flag, Z_ERR_INVALID_PARAMETER},
        {"null colors", &img.bm, pal, nullptr, &flag, Z_ERR_INVALID_PARAMETER},
        {"null flag", &img.bm, pal, &n, nullptr, Z_ERR_INVALID_PARAMETER},
        {"no colours wanted", &img.bm, pal, &zero, &flag, Z_ERR_INVALID_PARAMETER},
        {"more than 256", &img.bm, pal, &big, &flag, Z_ERR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because the previous call has already cleared it.
        table = reinterpret_cast<uint32_t *>(&flag);
        EXPECT_EQ(z::reduce::optimized_palette(c.bm, c.palette, c.colors, &table, c.flag, false),
                  c.want);
        EXPECT_EQ(table, nullptr);
    }
}

// ---- Lists ----------------------------------------------------------------------------------

struct List {
    // Owns the list for the length of a test. Destroying the list is also what disposes of the
    // bitmaps moved into it.
    BitmapList handle = 0;
    List() { EXPECT_EQ(Z_CreateBitmapList(&handle), Z_SUCCESS); }
    ~List() { Z_DestroyBitmapList(handle); }
    // Moves a new bitmap into the list.
    void add(int32_t w, int32_t h, int32_t bpp, uint32_t order, const std::vector<uint8_t> &px,
             const std::vector<PaletteEntry> &palette = {}) {
        Image img(w, h, bpp, order, px, palette);
        ASSERT_EQ(Z_InsertBitmapListItem(handle, 0xFFFFFFFFu, &img.bm), Z_SUCCESS);
        // The list now owns the pixels, so the local handle is blanked to keep ~Image from freeing
        // them. If the insertion fails, the ASSERT returns before this line and ~Image still frees
        // the bitmap.
        img.bm = BitmapHandle{};
    }
};

struct ListResult : Result {
    // The list counterpart of single(), with the same 0xEE fill, but going through the public
    // function, which takes no dominant flag.
    void run(BitmapList list, uint32_t n) {
        palette.assign(256, rgb(0xEE, 0xEE, 0xEE, 0xEE));
        colors = n;
        status = Z_CreateBitmapListOptPal(list, palette.data(), &colors, &table, &computed);
    }
};

std::vector<PaletteEntry> ramp16(uint8_t blue) {
    std::vector<PaletteEntry> p;
    // Red falls from 255 to 15 in steps of 16, so a sorted result comes out in reverse: 15, 31 and
    // so on up to 255.
    for (int i = 0; i < 16; ++i) p.push_back(rgb(uint8_t(255 - 16 * i), 0, blue));
    return p;
}

TEST(OptimizedPaletteList, PaletteUnionWhenFewColours) {
    // The pixels use indices 0 to 3 only, yet 16 colours are expected: the union is taken over the
    // palettes, not over the pixels. The two palettes are equal and merge into one set.
    List list;
    list.add(2, 1, 4, Z_ORDER_BGR, {0x01}, ramp16(0));
    list.add(2, 1, 4, Z_ORDER_BGR, {0x23}, ramp16(0));
    ListResult r;
    r.run(list.handle, 256);
    ASSERT_EQ(r.status, Z_SUCCESS);
    // With several items the flag is 1 even for a plain union, where a single bitmap would report
    // 0. A null table is what tells the union from a cut palette.
    EXPECT_EQ(r.computed, 1u);
    EXPECT_EQ(r.colors, 16u);
    EXPECT_EQ(r.table, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(same(r.palette[i], rgb(uint8_t(15 + 16 * i), 0, 0)));
    for (int i = 16; i < 256; ++i) EXPECT_TRUE(same(r.palette[i], rgb(0, 0, 0))) << i;

    // Another 16 colours make 32: more than 20 wanted, so the palette is computed.
    list.add(2, 1, 4, Z_ORDER_BGR, {0x01}, ramp16(200));
    // A separate result object, since each one receives and frees its own table.
    ListResult c;
    c.run(list.handle, 20);
    ASSERT_EQ(c.status, Z_SUCCESS);
    EXPECT_EQ(c.computed, 1u);
    EXPECT_EQ(c.colors, 20u);
    EXPECT_NE(c.table, nullptr);
}

TEST(OptimizedPaletteList, ComputedOverAllItemsInListOrder) {
    // The histogram of the list [top, bottom] is that of one bitmap holding both.
    const int32_t w = 16;
    // Different seeds keep the halves from being copies of each other. Their 6 and 9 rows add up
    // to the 15 of `whole`.
    const std::vector<uint8_t> top = noisy_gradient(w, 6, 1), bottom = noisy_gradient(w, 9, 2);
    List list;
    list.add(w, 6, 24, Z_ORDER_BGR, top);
    list.add(w, 9, 24, Z_ORDER_BGR, bottom);
    std::vector<uint8_t> both = top;
    both.insert(both.end(), bottom.begin(), bottom.end());
    Image whole(w, 15, 24, Z_ORDER_BGR, both);

    ListResult r;
    r.run(list.handle, 32);
    Result ref;
    single(&whole.bm, 32, ref);
    ASSERT_EQ(r.status, Z_SUCCESS);
    ASSERT_EQ(ref.status, Z_SUCCESS);
    EXPECT_EQ(r.computed, 1u);
    EXPECT_EQ(r.colors, 32u);
    // Compares just the 32 entries asked for; the tables are compared over the full key range.
    EXPECT_EQ(std::memcmp(r.palette.data(), ref.palette.data(), 32 * 4), 0);
    ASSERT_NE(r.table, nullptr);
    EXPECT_EQ(std::memcmp(r.table, ref.table, z::reduce::kKeyCount * 4), 0);
}

TEST(OptimizedPaletteList, OneItemIsTheSingleBitmapForm) {
    List list;
    // The third pixel repeats the first, leaving two colours. The bytes are BGR, so 1, 2, 3 is red
    // 3, green 2, blue 1.
    list.add(3, 1, 24, Z_ORDER_BGR, {1, 2, 3, 4, 5, 6, 1, 2, 3});
    ListResult r;
    r.run(list.handle, 256);
    ASSERT_EQ(r.status, Z_SUCCESS);
    // A list of one reports 0 for an exact palette, unlike the union of several items.
    EXPECT_EQ(r.computed, 0u);
    EXPECT_EQ(r.colors, 2u);
    EXPECT_TRUE(same(r.palette[0], rgb(3, 2, 1)));
    EXPECT_TRUE(same(r.palette[1], rgb(6, 5, 4)));
}

TEST(OptimizedPaletteList, Refusals) {
    List empty;
    List one;
    one.add(1, 1, 24, Z_ORDER_BGR, {1, 2, 3});
    PaletteEntry pal[256];
    uint32_t n = 16, flag = 0;
    uint32_t *table = nullptr;
    EXPECT_EQ(Z_CreateBitmapListOptPal(one.handle, nullptr, &n, &table, &flag),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CreateBitmapListOptPal(one.handle, pal, nullptr, &table, &flag),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CreateBitmapListOptPal(one.handle, pal, &n, &table, nullptr),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CreateBitmapListOptPal(0, pal, &n, &table, &flag), Z_ERR_INVALID_PARAMETER);
    // An existing list without items is refused as having no bitmap, while a zero handle, as
    // above, is an invalid parameter.
    EXPECT_EQ(Z_CreateBitmapListOptPal(empty.handle, pal, &n, &table, &flag), Z_ERR_NO_BITMAP);
    // Cleared only now, because the calls above need a valid count to reach the refusal they test.
    n = 0;
    EXPECT_EQ(Z_CreateBitmapListOptPal(one.handle, pal, &n, nullptr, &flag),
              Z_ERR_INVALID_PARAMETER);
}

}  // namespace
