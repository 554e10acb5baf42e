// Palette builder on hand-made histograms: halving, dominant colours, median-cut tie rules, the
// end of the cut, the exchange sort and the match table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvakit.h"
#include "reduce/median_cut.h"

namespace {

using z::reduce::build_palette;
using z::reduce::color_key;
using z::reduce::KeyHistogram;

struct Rgb5 {
    uint32_t r, g, b;
    uint32_t key() const { return (r << 10) | (g << 5) | b; }
};

uint32_t key5(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 10) | (g << 5) | b;
}

uint8_t widen(uint32_t c) {
    return static_cast<uint8_t>((c << 3) | (c >> 2));
}

void add(KeyHistogram &h, Rgb5 c, uint32_t times) {
    for (uint32_t i = 0; i < times; ++i) h.add(c.key());
}

struct Built {
    uint32_t boxes;
    std::vector<PaletteEntry> palette;
    uint32_t *table = nullptr;
    ~Built() { Z_Free(table); }
};

void build(KeyHistogram &h, uint32_t n, uint32_t t, Built &out) {
    out.palette.assign(n + 1, PaletteEntry{0xEE, 0xEE, 0xEE, 0xEE});
    out.boxes = build_palette(h, n, t, out.palette.data(), &out.table);
    const PaletteEntry guard = out.palette.back();
    EXPECT_EQ(guard.Blue, 0xEE) << "wrote past n entries";
    out.palette.pop_back();
}

// Palette entry i as 5-bit components widened (R, G, B).
void expect_entry(const Built &b, uint32_t i, Rgb5 c) {
    const PaletteEntry &e = b.palette[i];
    EXPECT_EQ(e.Red, widen(c.r)) << "entry " << i;
    EXPECT_EQ(e.Green, widen(c.g)) << "entry " << i;
    EXPECT_EQ(e.Blue, widen(c.b)) << "entry " << i;
    EXPECT_EQ(e.Reserved, 0) << "entry " << i;
}

TEST(KeyHistogram, KeysInOrderOfFirstAppearance) {
    KeyHistogram h;
    ASSERT_TRUE(h.ok());
    for (uint32_t key : {7u, 3u, 7u, 32767u, 0u, 3u}) h.add(key);
    ASSERT_EQ(h.listed(), 4u);
    EXPECT_EQ(h.keys()[0], 7);
    EXPECT_EQ(h.keys()[1], 3);
    EXPECT_EQ(h.keys()[2], 32767);
    EXPECT_EQ(h.keys()[3], 0);
    EXPECT_EQ(h.counts()[7], 2u);
    EXPECT_EQ(h.counts()[0], 1u);
    EXPECT_EQ(color_key(255, 0, 8), (31u << 10) | 1u);
}

TEST(KeyHistogram, CounterAtLimitHalvesEveryCounterFirst) {
    KeyHistogram h;
    ASSERT_TRUE(h.ok());
    add(h, {0, 0, 1}, 1);
    add(h, {0, 0, 2}, 3);
    add(h, {0, 0, 3}, 32768);  // reaches the limit without halving
    EXPECT_EQ(h.counts()[3], 32768u);
    EXPECT_EQ(h.counts()[2], 3u);
    h.add(3);
    EXPECT_EQ(h.counts()[3], 16385u);
    EXPECT_EQ(h.counts()[1], 1u) << "a counter of 1 stays 1";
    EXPECT_EQ(h.counts()[2], 2u) << "3 becomes 2";
    EXPECT_EQ(h.counts()[4], 0u) << "absent keys stay absent";
    EXPECT_EQ(h.listed(), 3u);
}

// The eight corners of a cube of side 10 with equal weights: every variance ties, so red is cut
// before green before blue, and among equal boxes the first is cut.
TEST(MedianCut, TiesCutRedThenGreenAndTheFirstBox) {
    struct Case {
        uint32_t n;
        std::vector<Rgb5> entries;  // sorted output
        uint32_t cell[2][2];        // cell of corner (r, g) for r, g in {0, 10}
    } cases[] = {
        {1, {{5, 5, 5}}, {{1, 1}, {1, 1}}},
        {2, {{0, 5, 5}, {10, 5, 5}}, {{1, 1}, {2, 2}}},
        {3, {{0, 0, 5}, {0, 10, 5}, {10, 5, 5}}, {{1, 2}, {3, 3}}},
        {4, {{0, 0, 5}, {0, 10, 5}, {10, 0, 5}, {10, 10, 5}}, {{1, 2}, {3, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        KeyHistogram h;
        ASSERT_TRUE(h.ok());
        for (uint32_t i = 0; i < 8; ++i)
            add(h, {i & 4 ? 10u : 0u, i & 2 ? 10u : 0u, i & 1 ? 10u : 0u}, 3);
        Built b;
        build(h, c.n, 64, b);
        ASSERT_EQ(b.boxes, c.n);
        for (uint32_t i = 0; i < c.n; ++i) expect_entry(b, i, c.entries[i]);
        for (uint32_t i = 0; i < 8; ++i) {
            const Rgb5 corner{i & 4 ? 10u : 0u, i & 2 ? 10u : 0u, i & 1 ? 10u : 0u};
            EXPECT_EQ(b.table[corner.key()], c.cell[i >> 2][(i >> 1) & 1]) << "corner " << i;
        }
        EXPECT_EQ(b.table[key5(5, 5, 5)], 0u) << "keys the picture lacks stay 0";
    }
}

// Box means are weighted by the counters: 3 : 1 on blue 0 and 20 gives 5.
TEST(MedianCut, MeansAreWeightedAndTruncated) {
    KeyHistogram h;
    ASSERT_TRUE(h.ok());
    add(h, {4, 0, 0}, 3);
    add(h, {4, 0, 20}, 1);
    add(h, {4, 3, 0}, 1);
    Built b;
    build(h, 1, 64, b);
    // red 4; green 3 / 5 = 0; blue 20 / 5 = 4.
    expect_entry(b, 0, {4, 0, 4});
}

// Geometric weights: each colour is more than twice as frequent as the next.
void add_dominant_picture(KeyHistogram &h) {
    add(h, {31, 0, 0}, 19683);
    add(h, {0, 31, 0}, 6561);
    add(h, {0, 0, 31}, 2187);
    add(h, {8, 8, 8}, 729);
    add(h, {8, 8, 16}, 243);
}

TEST(MedianCut, DominantColoursTakeEntriesUntilTwoRemain) {
    KeyHistogram h;
    ASSERT_TRUE(h.ok());
    add_dominant_picture(h);
    Built b;
    build(h, 4, 2, b);
    // Three peeled colours keep their values; the rest is one box of mean blue
    // (8 * 729 + 16 * 243) / 972 = 10.
    ASSERT_EQ(b.boxes, 4u);
    expect_entry(b, 0, {0, 0, 31});
    expect_entry(b, 1, {0, 31, 0});
    expect_entry(b, 2, {8, 8, 10});
    expect_entry(b, 3, {31, 0, 0});
    EXPECT_EQ(b.table[key5(31, 0, 0)], 4u);
    EXPECT_EQ(b.table[key5(0, 31, 0)], 2u);
    EXPECT_EQ(b.table[key5(8, 8, 8)], 3u);
    EXPECT_EQ(b.table[key5(8, 8, 16)], 3u);
}

TEST(MedianCut, NoPeelingWhenFewerThanSixtyFourAreWanted) {
    KeyHistogram h;
    ASSERT_TRUE(h.ok());
    add_dominant_picture(h);
    Built b;
    build(h, 4, 64, b);
    ASSERT_EQ(b.boxes, 4u);
    // The cut alone: red first (the red colour weighs most), and the two grays share a box.
    EXPECT_EQ(b.table[key5(8, 8, 8)], b.table[key5(8, 8, 16)]);
    bool exact_blue = false;
    for (const PaletteEntry &e : b.palette) exact_blue |= e.Blue == 255 && e.Red == 0;
    EXPECT_TRUE(exact_blue);
}

TEST(MedianCut, PeelingStopsAtEqualLeaders) {
    KeyHistogram h;
    ASSERT_TRUE(h.ok());
    add(h, {31, 0, 0}, 100);
    add(h, {0, 31, 0}, 100);
    add(h, {0, 0, 31}, 1);
    Built b;
    build(h, 2, 2, b);
    // No colour leads by more than twice: the cut splits on red (variance of the weighted
    // means), leaving green and blue together.
    ASSERT_EQ(b.boxes, 2u);
    EXPECT_EQ(b.table[key5(0, 31, 0)], b.table[key5(0, 0, 31)]);
    EXPECT_NE(b.table[key5(31, 0, 0)], b.table[key5(0, 31, 0)]);
}

TEST(MedianCut, ConstantComponentEndsTheCut) {
    // Every variance truncates to 0, so red is chosen, and red is the same for both colours:
    // the split would leave one side empty, so one box remains.
    KeyHistogram h;
    ASSERT_TRUE(h.ok());
    add(h, {0, 0, 0}, 1000);
    add(h, {0, 1, 0}, 1);
    Built b;
    build(h, 2, 64, b);
    EXPECT_EQ(b.boxes, 1u);
    expect_entry(b, 0, {0, 0, 0});
    expect_entry(b, 1, {0, 0, 0});
    EXPECT_EQ(b.table[key5(0, 1, 0)], 1u);
}

TEST(MedianCut, FewerKeysThanWantedGiveOneBoxEach) {
    KeyHistogram h;
    ASSERT_TRUE(h.ok());
    add(h, {3, 1, 2}, 1);
    add(h, {1, 2, 30}, 1);
    add(h, {1, 2, 2}, 1);
    Built b;
    build(h, 8, 64, b);
    // Blue is cut first (variance 174), then red; the entries past the three boxes are zero.
    ASSERT_EQ(b.boxes, 3u);
    expect_entry(b, 0, {1, 2, 2});
    expect_entry(b, 1, {1, 2, 30});
    expect_entry(b, 2, {3, 1, 2});
    for (uint32_t i = 3; i < 8; ++i) expect_entry(b, i, {0, 0, 0});
}

TEST(SortPalette, ExchangeSortCarriesThePermutation) {
    PaletteEntry e[] = {{1, 2, 3, 9}, {0, 0, 3, 8}, {5, 0, 0, 7}, {0, 0, 3, 6}};
    uint16_t perm[] = {0, 1, 2, 3};
    z::reduce::sort_palette(e, 4, perm);
    // Red, then green, then blue; the fourth byte moves with its entry but is not compared.
    const uint8_t reds[] = {0, 3, 3, 3}, blues[] = {5, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].Red, reds[i]);
        EXPECT_EQ(e[i].Blue, blues[i]);
        EXPECT_EQ(e[i].Reserved, 9 - perm[i]);
    }
}

}  // namespace
