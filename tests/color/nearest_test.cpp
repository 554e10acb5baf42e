// Z_FindPaletteIndex: shortcuts, tie rule, early stop; and a brute-force reference over random
// palettes.
#include <gtest/gtest.h>

#include <algorithm>

#include <random>

#include "palette_test_support.h"

using color_test::rgb;

namespace {

struct NearestCase {
    const char *name;
    std::vector<PaletteEntry> palette;
    uint32_t r, g, b;
    uint32_t expected;
};

TEST(FindPaletteIndex, Cases) {
    const PaletteEntry black = rgb(0, 0, 0), white = rgb(255, 255, 255);
    const PaletteEntry red = rgb(255, 0, 0), gray = rgb(128, 128, 128);
    // In the tie cases the distances are equal by construction: (90, 100, 110) and (110, 100, 90)
    // are both 200 away from (100, 100, 100). Only the order of the channels separates them, and
    // the second has class 0 like the wanted gray.
    const NearestCase cases[] = {
        {"exact match, first occurrence", {red, gray, rgb(9, 9, 9), gray}, 128, 128, 128, 1},
        {"black at the end without scanning", {red, black, gray, black}, 0, 0, 0, 3},
        {"black at index 0 wins over the end", {black, gray, black}, 0, 0, 0, 0},
        {"black in the middle only", {red, black, gray}, 0, 0, 0, 1},
        {"white at index 0, last not white", {white, red, white, gray}, 255, 255, 255, 0},
        {"white at the end wins over index 0", {white, red, white}, 255, 255, 255, 2},
        {"white in the middle only", {red, white, gray}, 255, 255, 255, 1},
        {"tie: later entry with the wanted class",
         {rgb(90, 100, 110), rgb(110, 100, 90)},
         100,
         100,
         100,
         1},
        {"tie: earlier entry with the wanted class stays",
         {rgb(110, 100, 90), rgb(90, 100, 110)},
         100,
         100,
         100,
         0},
        {"tie: no entry with the wanted class keeps the first",
         {rgb(90, 100, 100), rgb(100, 100, 110), rgb(100, 90, 100)},
         100,
         100,
         100,
         0},
        {"tie: the last of several matching-class entries",
         {rgb(100, 100, 110), rgb(110, 100, 100), rgb(100, 100, 90), rgb(90, 100, 100)},
         100,
         100,
         100,
         2},
        {"tie: green-below class (value 2)", {rgb(50, 50, 50), rgb(50, 40, 50)}, 50, 45, 50, 1},
        {"tie: green-above class (value 1)", {rgb(50, 50, 50), rgb(50, 60, 50)}, 50, 55, 50, 1},
        {"strictly nearer beats class", {rgb(99, 100, 100), rgb(110, 100, 90)}, 100, 100, 100, 0},
        {"single entry", {red}, 1, 2, 3, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Z_FindPaletteIndex(c.palette.data(), static_cast<uint32_t>(c.palette.size()), c.r,
                                     c.g, c.b),
                  c.expected)
            << c.name;
    }
    // An empty palette gives the all-ones index even with a valid pointer, while a null palette
    // gives 0, which looks like an ordinary index.
    EXPECT_EQ(Z_FindPaletteIndex(&red, 0, 1, 2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Z_FindPaletteIndex(nullptr, 4, 1, 2, 3), 0u);
}

// Sums up how the channels compare: 4 for red below blue, 2 for green below both, 1 for green
// above both. The comparisons are strict, so any gray is class 0, (90, 100, 110) is 4 and (50, 45,
// 50) is 2.
uint32_t cls(int r, int g, int b) {
    return (r < b ? 4 : 0) | (g < std::min(r, b) ? 2 : 0) | (g > std::max(r, b) ? 1 : 0);
}

// The rule restated over the complete set of equally near entries: the first nearest entry,
// replaced by the last later nearest entry whose class matches; black/white shortcuts first.
uint32_t reference(const std::vector<PaletteEntry> &p, int r, int g, int b) {
    // Needs a palette with at least one entry; size() - 1 would wrap around for an empty one.
    const uint32_t last = static_cast<uint32_t>(p.size() - 1);
    auto is = [&](uint32_t i, int v) { return p[i].Red == v && p[i].Green == v && p[i].Blue == v; };
    // Black looks at index 0 before the last entry and white does the reverse. The two are not
    // interchangeable: with matches at both ends black gives 0 and white gives the last index.
    if (r == 0 && g == 0 && b == 0) {
        if (is(0, 0)) return 0;
        if (is(last, 0)) return last;
    }
    if (r == 255 && g == 255 && b == 255) {
        if (is(last, 255)) return last;
        if (is(0, 255)) return 0;
    }
    int best = INT32_MAX;
    for (const auto &e : p) {
        const int d =
            (e.Red - r) * (e.Red - r) + (e.Green - g) * (e.Green - g) + (e.Blue - b) * (e.Blue - b);
        best = std::min(best, d);
    }
    uint32_t answer = UINT32_MAX;
    for (uint32_t i = 0; i <= last; ++i) {
        const auto &e = p[i];
        const int d =
            (e.Red - r) * (e.Red - r) + (e.Green - g) * (e.Green - g) + (e.Blue - b) * (e.Blue - b);
        if (d != best) continue;
        // An exact match ends the search at its first occurrence, before the class rule could move
        // the answer to a later duplicate.
        if (best == 0) return i;
        // The first nearest entry is taken whatever its class. After that only a matching class
        // replaces it, so the last match wins, and the first entry stays if none matches.
        if (answer == UINT32_MAX || cls(e.Red, e.Green, e.Blue) == cls(r, g, b)) answer = i;
    }
    return answer;
}

TEST(FindPaletteIndex, MatchesReferenceOnCoarseRandomPalettes) {
    // Coarse levels make ties and exact matches frequent; 255 makes the white shortcut reachable.
    const int kLevels[] = {0, 63, 126, 189, 255};
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // One generator per seed, so the seed in a failure message is enough to rebuild the
        // palette and its queries.
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> level(0, 4), size(1, 64);
        auto pick = [&] { return kLevels[level(rng)]; };
        std::vector<PaletteEntry> p(size(rng));
        for (auto &e : p) {
            const int r = pick(), g = pick(), b = pick();
            e = rgb(r, g, b);
        }
        for (int k = 0; k < 40; ++k) {
            // Green is moved by 0, 1 or 2 and capped at 255, so 63 is also asked as 64 and 65.
            // This adds queries that fall just beside the palette's levels.
            int r = pick(), g = std::min(255, pick() + k % 3), b = pick();
            // The first two queries are forced to black and white, so each palette goes through
            // both shortcuts.
            if (k == 0) r = g = b = 0;
            if (k == 1) r = g = b = 255;
            ASSERT_EQ(Z_FindPaletteIndex(p.data(), static_cast<uint32_t>(p.size()), r, g, b),
                      reference(p, r, g, b))
                << "seed " << seed << " query " << k;
        }
    }
}

// Because an exact match returns its first occurrence, this also requires that no fixed palette of
// 1 to 8 bits repeats a colour.
TEST(FindPaletteIndex, EveryFixedPaletteFindsItsOwnEntries) {
    for (int bits = 1; bits <= 8; ++bits) {
        const PaletteEntry *p = Z_IntGetFixedPalette(bits);
        for (uint32_t i = 0; i < (1u << bits); ++i) {
            EXPECT_EQ(Z_FindPaletteIndex(p, 1u << bits, p[i].Red, p[i].Green, p[i].Blue), i);
        }
    }
}

}  // namespace
