// Fixed palettes, gray ramps and palette blocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "palette_test_support.h"

using color_test::rgb;
using color_test::same_entry;

namespace {

// Checks the built-in palettes against hand-picked entries, then uses those tables as the
// reference for the calls that copy them. Z_IntGetFixedPalette hands out a pointer to one shared
// table that is not to be freed, while the create calls return blocks that the tests release with
// Z_OsFree. Further tests cover gray ramps of different sizes, copies of caller palettes and the
// sorting of palettes into gray classes. Buffers one entry too long and counts just outside the
// range guard the limits.
struct FixedEntryCase {
    int bits;
    uint32_t index;
    uint8_t r, g, b;
};

// Hand-picked entries of each fixed palette, straight from the documented rules.
const FixedEntryCase kFixedEntries[] = {
    {1, 0, 0, 0, 0},
    {1, 1, 255, 255, 255},
    {2, 1, 0x55, 0x55, 0x55},
    {2, 2, 0xAA, 0xAA, 0xAA},
    {3, 4, 0xFF, 0, 0},
    {3, 2, 0, 0xFF, 0},
    {3, 1, 0, 0, 0xFF},
    {3, 6, 0xFF, 0xFF, 0},
    {4, 1, 0x80, 0, 0},
    {4, 4, 0, 0, 0x80},
    {4, 7, 0x80, 0x80, 0x80},
    {4, 8, 0xC0, 0xC0, 0xC0},
    {4, 9, 0xFF, 0, 0},
    {4, 14, 0, 0xFF, 0xFF},
    {4, 15, 0xFF, 0xFF, 0xFF},
    {5, 1, 0, 0, 0xFF},
    {5, 2, 0, 0x55, 0},
    {5, 8, 0x55, 0, 0},
    {5, 31, 0xFF, 0xFF, 0xFF},
    {5, 21, 0xAA, 0xAA, 0xFF},
    {6, 0x1B, 0x55, 0xAA, 0xFF},
    {6, 63, 0xFF, 0xFF, 0xFF},
    {6, 0x30, 0xFF, 0, 0},
    {7, 4, 0, 0x24, 0},
    {7, 0x1C, 0, 0xFF, 0},
    {7, 0x20, 0x55, 0, 0},
    {7, 0x6B, 0xFF, 0x49, 0xFF},
    {7, 127, 0xFF, 0xFF, 0xFF},
    {8, 0x20, 0x24, 0, 0},
    {8, 0x0C, 0, 0x6D, 0},
    {8, 0x03, 0, 0, 0xFF},
    {8, 0xE0, 0xFF, 0, 0},
    {8, 0x92, 0x92, 0x92, 0xAA},
    {8, 255, 0xFF, 0xFF, 0xFF},
};

// From 5 bits up an index packs red, green and blue from the top down: 0x92 at 8 bits is 100 100
// 10, giving red 4 * 255 / 7 = 146 after rounding, the same green, and blue 2 * 85 = 170. The
// 4-bit table runs the other way, with index 1 as dark red and index 4 as dark blue.
TEST(FixedPalette, DocumentedEntries) {
    for (const auto &c : kFixedEntries) {
        const PaletteEntry *p = Z_IntGetFixedPalette(c.bits);
        ASSERT_NE(p, nullptr) << c.bits;
        EXPECT_TRUE(same_entry(p[c.index], rgb(c.r, c.g, c.b)))
            << "bits " << c.bits << " index " << c.index << " got " << int(p[c.index].Red) << ","
            << int(p[c.index].Green) << "," << int(p[c.index].Blue);
    }
}

// Structural properties of every table: the channel level sets, distinct entries, Reserved 0.
TEST(FixedPalette, EveryTableHasDistinctEntriesAndZeroReserved) {
    for (int bits = 1; bits <= 8; ++bits) {
        const PaletteEntry *p = Z_IntGetFixedPalette(bits);
        ASSERT_NE(p, nullptr);
        const uint32_t n = 1u << bits;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(p[i].Reserved, 0) << bits << ":" << i;
            // Compares each entry with those before it, so a pair is tested once; the 8-bit table
            // needs 32640 comparisons.
            for (uint32_t j = 0; j < i; ++j) {
                EXPECT_FALSE(same_entry(p[i], p[j])) << bits << ":" << i << "," << j;
            }
        }
        EXPECT_TRUE(same_entry(p[0], rgb(0, 0, 0))) << bits;
        EXPECT_TRUE(same_entry(p[n - 1], rgb(255, 255, 255))) << bits;
    }
    // Only 1 to 8 bits have a table. Zero is refused here, although the copying calls below give
    // it a meaning.
    EXPECT_EQ(Z_IntGetFixedPalette(0), nullptr);
    EXPECT_EQ(Z_IntGetFixedPalette(9), nullptr);
    EXPECT_EQ(Z_IntGetFixedPalette(-1), nullptr);
    EXPECT_EQ(Z_IntGetFixedPalette(1), Z_IntGetFixedPalette(1)) << "a pointer to one table";
}

TEST(FixedPalette, GetFixedPaletteCopiesOrWritesTheGrayRamp) {
    // One entry more than the largest palette. The marker has Reserved 4, which no fixed table
    // contains, so an overrun cannot go unnoticed.
    std::vector<PaletteEntry> dest(257, rgb(1, 2, 3, 4));
    ASSERT_EQ(Z_GetFixedPalette(dest.data(), 0), Z_SUCCESS);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_TRUE(same_entry(dest[i], rgb(i, i, i))) << i;
    EXPECT_TRUE(same_entry(dest[256], rgb(1, 2, 3, 4))) << "wrote past 256 entries";

    for (uint32_t bits = 1; bits <= 8; ++bits) {
        // The marker must be renewed on each pass, because the 256-entry ramp and the earlier
        // tables have overwritten the slot at n.
        std::fill(dest.begin(), dest.end(), rgb(1, 2, 3, 4));
        ASSERT_EQ(Z_GetFixedPalette(dest.data(), bits), Z_SUCCESS);
        const uint32_t n = 1u << bits;
        EXPECT_EQ(std::memcmp(dest.data(), Z_IntGetFixedPalette(bits), n * 4), 0) << bits;
        EXPECT_TRUE(same_entry(dest[n], rgb(1, 2, 3, 4))) << bits;
    }
    EXPECT_EQ(Z_GetFixedPalette(nullptr, 1), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetFixedPalette(dest.data(), 9), Z_ERR_INVALID_PARAMETER);
}

TEST(FixedPalette, CreateFixedPaletteMakesOwnedCopies) {
    // Zero bits begins with black and white here, whereas Z_GetFixedPalette takes zero as a
    // request for the 256-entry gray ramp.
    PaletteEntry *one = Z_CreateFixedPalette(0);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(same_entry(one[0], rgb(0, 0, 0)));
    EXPECT_TRUE(same_entry(one[1], rgb(255, 255, 255)));
    // The block must not be the shared table, since it is freed on the next line.
    EXPECT_NE(one, Z_IntGetFixedPalette(1));
    Z_OsFree(one);
    for (uint32_t bits = 1; bits <= 8; ++bits) {
        PaletteEntry *p = Z_CreateFixedPalette(bits);
        ASSERT_NE(p, nullptr);
        // An entry is 4 bytes, so 4 << bits is the size of the whole table: 8 bytes at 1 bit, 1024
        // at 8.
        EXPECT_EQ(std::memcmp(p, Z_IntGetFixedPalette(bits), (4u << bits)), 0) << bits;
        Z_OsFree(p);
    }
    EXPECT_EQ(Z_CreateFixedPalette(9), nullptr);
}

// Holds only the start of a ramp. The entries field locates the last entry, which is checked for
// white separately.
struct RampCase {
    uint32_t bits;
    uint32_t entries;
    std::vector<uint8_t> first_levels;
};

TEST(GrayPalette, RampsOfEverySize) {
    // Levels are 255 * i / (n - 1) cut to a whole number: with 8 entries, 255 * 2 / 7 gives 72,
    // where the fixed tables round the same step to 73. With 4096 entries index 17 is the first to
    // reach level 1. Zero bits means 256 entries.
    const RampCase cases[] = {
        {1, 2, {0, 255}},
        {2, 4, {0, 85, 170, 255}},
        {3, 8, {0, 36, 72, 109, 145, 182, 218, 255}},
        {4, 16, {0, 17, 34, 51}},
        {0, 256, {0, 1, 2, 3}},
        {8, 256, {0, 1, 2, 3}},
        {12, 4096, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {32 + 2, 4, {0, 85, 170, 255}},  // only the low 5 bits count
    };
    for (const auto &c : cases) {
        PaletteEntry *p = Z_CreateGrayPalette(c.bits);
        ASSERT_NE(p, nullptr) << c.bits;
        for (size_t i = 0; i < c.first_levels.size(); ++i) {
            const uint8_t v = c.first_levels[i];
            EXPECT_TRUE(same_entry(p[i], rgb(v, v, v))) << c.bits << ":" << i;
        }
        EXPECT_TRUE(same_entry(p[c.entries - 1], rgb(255, 255, 255))) << c.bits;
        Z_OsFree(p);
    }
    // The low 5 bits of 32 and 64 are 0, which would make 1 << 0 = 1 entry. A plain 0 is told
    // apart from these and gives the full 256-entry ramp.
    EXPECT_EQ(Z_CreateGrayPalette(32), nullptr) << "one-entry ramp refused";
    EXPECT_EQ(Z_CreateGrayPalette(64), nullptr);
}

TEST(NewPalette, CopiesOneTo256Entries) {
    const auto ramp = color_test::gray_ramp(256);
    // Both ends of the accepted range and their inner neighbours. A count of 257 is refused below,
    // before the 256-entry source could be read past its end.
    for (uint32_t count : {1u, 2u, 255u, 256u}) {
        PaletteEntry *p = Z_CreateNewPalette(ramp.data(), count);
        ASSERT_NE(p, nullptr) << count;
        EXPECT_EQ(std::memcmp(p, ramp.data(), count * 4), 0);
        Z_OsFree(p);
    }
    EXPECT_EQ(Z_CreateNewPalette(ramp.data(), 0), nullptr);
    EXPECT_EQ(Z_CreateNewPalette(ramp.data(), 257), nullptr);
    EXPECT_EQ(Z_CreateNewPalette(nullptr, 4), nullptr);
}

// The expected classes are 1 for an even ramp up from black, 2 for an even ramp down from white, 3
// for other gray palettes and 0 when an entry has colour.
struct GrayClassCase {
    const char *name;
    std::vector<PaletteEntry> entries;
    int32_t expected;
};

// Takes its argument by value, so the reversal works on a copy and the caller's palette keeps its
// order.
std::vector<PaletteEntry> reversed(std::vector<PaletteEntry> p) {
    std::reverse(p.begin(), p.end());
    return p;
}

TEST(IsGrayScalePalette, Classes) {
    auto one_coloured = color_test::gray_ramp(256);
    // One channel differs by 1 deep inside the ramp, so a check of the first entries alone would
    // miss it.
    one_coloured[200].Blue ^= 1;
    auto ramp16_broken = color_test::gray_ramp(16);
    // The even step for 16 entries is 255 / 15 = 17, so entry 5 should be 85. At 86 it is still
    // gray but no longer part of an even ramp. Eight or 32 entries have no whole step at all and
    // fall into class 3 by nature.
    ramp16_broken[5] = rgb(86, 86, 86);
    const GrayClassCase cases[] = {
        {"ramp 256", color_test::gray_ramp(256), 1},
        {"reversed 256", reversed(color_test::gray_ramp(256)), 2},
        {"ramp 16", color_test::gray_ramp(16), 1},
        {"reversed 16", reversed(color_test::gray_ramp(16)), 2},
        {"ramp 2", color_test::gray_ramp(2), 1},
        {"ramp 4", color_test::gray_ramp(4), 1},
        {"ramp 8 uneven step", color_test::gray_ramp(8), 3},
        {"reversed 8", reversed(color_test::gray_ramp(8)), 3},
        {"ramp 32", color_test::gray_ramp(32), 3},
        {"one coloured entry", one_coloured, 0},
        {"ramp 16 off by one", ramp16_broken, 3},
        {"gray not starting at 0 or 255", {rgb(10, 10, 10), rgb(20, 20, 20)}, 3},
        {"single black", {rgb(0, 0, 0)}, 1},
        {"single white", {rgb(255, 255, 255)}, 2},
        {"single gray", {rgb(7, 7, 7)}, 3},
        {"single colour", {rgb(0, 0, 1)}, 0},
        {"fixed 1", {rgb(0, 0, 0), rgb(255, 255, 255)}, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Z_IsGrayScalePalette(c.entries.data(), static_cast<uint32_t>(c.entries.size())),
                  c.expected)
            << c.name;
    }
    const PaletteEntry black = rgb(0, 0, 0);
    EXPECT_EQ(Z_IsGrayScalePalette(&black, 0), 0) << "empty palette";
    EXPECT_EQ(Z_IsGrayScalePalette(nullptr, 4), Z_ERR_INVALID_PARAMETER);
    // Even the library's own 8-entry ramp is class 3, because its steps alternate between 36 and
    // 37.
    PaletteEntry *made = Z_CreateGrayPalette(3);
    EXPECT_EQ(Z_IsGrayScalePalette(made, 8), 3);
    Z_OsFree(made);
}

}  // namespace
