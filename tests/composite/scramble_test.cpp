// Scrambling: the generator sequence, the permutation, flag and rectangle checks, round trips over
// every depth and storage kind, view perspectives and progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "composite/scramble_permutation.h"
#include "orvakit.h"
#include "support/progress_recorder.h"
#include "support/storage_kinds.h"

namespace {

using orva_test::KindBitmap;
using orva_test::Storage;

// Pixel value at column c of a packed row, read independently of the library's kernels.
uint64_t pixel_at(const std::vector<uint8_t> &row, int32_t bpp, int32_t c) {
    if (bpp == 12) {
        // Pixel c starts at bit 12c. Pixel 3 starts at bit 36, in the middle of byte 4, so the low
        // four bits of the 16-bit word belong to pixel 2 and are shifted out. Even pixels start on
        // a byte and mask off the top four bits instead.
        const size_t b = static_cast<size_t>(c) * 12 / 8;
        const uint32_t word = row[b] | (row[b + 1] << 8);
        return (c & 1) ? word >> 4 : word & 0xFFF;
    }
    if (bpp < 8) {
        uint64_t v = 0;
        for (int32_t k = 0; k < bpp; ++k) {
            // Gathering bit by bit handles depths whose pixels cross byte boundaries: at 3 bits,
            // pixel 2 is made of bits 6, 7 and 8.
            const size_t bit = static_cast<size_t>(c) * bpp + k;
            v = (v << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return v;
    }
    uint64_t v = 0;
    // At 24 and 48 bits only 3 or 6 bytes are copied and the rest of v stays 0. The values are
    // only compared with one another, so the host's byte order does not matter.
    std::memcpy(&v, row.data() + static_cast<size_t>(c) * (bpp / 8), bpp / 8);
    return v;
}

// Every row, BytesPerLine bytes each (compressed storage reports its heap size in Size).
std::vector<uint8_t> all_rows(BitmapHandle *bm) {
    std::vector<uint8_t> out(size_t{bm->BytesPerLine} * static_cast<uint32_t>(bm->Height));
    for (int32_t y = 0; y < bm->Height; ++y) {
        EXPECT_EQ(Z_GetBitmapRow(bm, out.data() + static_cast<size_t>(y) * bm->BytesPerLine, y,
                                 bm->BytesPerLine),
                  static_cast<int32_t>(bm->BytesPerLine));
    }
    return out;
}

// One generator runs through all rows from top to bottom, so the contents depend on the seed and
// the bitmap's dimensions. The padding at the row ends is random too.
void fill_random(BitmapHandle *bm, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> row(bm->BytesPerLine);
    for (int32_t y = 0; y < bm->Height; ++y) {
        for (auto &b : row) b = static_cast<uint8_t>(rng());
        ASSERT_EQ(Z_PutBitmapRow(bm, row.data(), y, bm->BytesPerLine),
                  static_cast<int32_t>(bm->BytesPerLine));
    }
}

TEST(ScrambleGenerator, FollowsTheDefinedSequence) {
    // The first values of the sequence from seed 1 and from seed 0.
    z::composite::ScrambleGenerator one(1);
    // Each generator carries its own state, so every call to next() advances the sequence by one
    // value.
    for (uint32_t want : {41u, 18467u, 6334u, 26500u, 19169u}) EXPECT_EQ(one.next(), want);
    z::composite::ScrambleGenerator zero(0);
    for (uint32_t want : {38u, 7719u, 21238u, 2437u}) EXPECT_EQ(zero.next(), want);
}

TEST(ScramblePermutation, IsAPermutationAndInvertsExactly) {
    // The smallest size, 1, allows only the identity; the others cover even and odd counts.
    for (uint32_t n : {1u, 2u, 7u, 1000u}) {
        std::vector<uint32_t> table;
        ASSERT_EQ(z::composite::build_scramble_permutation(12345, n, table), Z_SUCCESS);
        std::vector<uint32_t> sorted = table;
        std::sort(sorted.begin(), sorted.end());
        // If the sorted table reads 0 to n - 1, every index occurs exactly once, so no pixel can
        // be lost or doubled.
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i) << n;
        // The inversion works in place, so it is given a copy and the original table remains for
        // the check.
        std::vector<uint32_t> inverse = table;
        ASSERT_EQ(z::composite::invert_scramble_permutation(inverse), Z_SUCCESS);
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(inverse[table[i]], i) << n;
    }
    std::vector<uint32_t> table;
    // The count is passed as 64 bits. At 2^31 entries the builder has to refuse with an error
    // code.
    EXPECT_EQ(z::composite::build_scramble_permutation(1, uint64_t{1} << 31, table),
              Z_ERR_NO_MEMORY);
}

TEST(ScramblePermutation, StepRuleOnThreeEntries) {
    // Each step draws two values (seed 1: 41, 18467, 6334, 26500, 19169, 15724): i = 0 takes j = 0;
    // i = 1: j = (6334 * 32768 + 26500) % 2 = 0; i = 2: j = (19169 * 32768 + 15724) % 3 = 2.
    std::vector<uint32_t> t;
    ASSERT_EQ(z::composite::build_scramble_permutation(1, 3, t), Z_SUCCESS);
    // Starting from {0, 1, 2}, only step i = 1 with j = 0 exchanges two different entries and
    // gives {1, 0, 2}. The other two steps have j equal to i and change nothing.
    EXPECT_EQ(t, (std::vector<uint32_t>{1, 0, 2}));
}

TEST(ScrambleBitmap, RefusesBadArguments) {
    KindBitmap k(Storage::Conventional, 8, 4, 8);
    BitmapHandle *bm = k.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    struct Case {
        int32_t left, top, width, height;
        uint32_t flags;
        Z_STATUS want;
    };
    // The bitmap is 8 by 4. Adding 4 to the flags makes a rectangle that hangs over the edge
    // acceptable: (1, 0, 8, 4) would end at column 9, so it fails with 0x1 and passes with 0x5.
    // Some overlap is still needed, which is why left = 9 fails even with 0x5. The INT32_MAX rows
    // overflow if left + width is computed in 32 bits, and INT32_MIN + INT32_MAX ends at -1,
    // entirely outside.
    const Case cases[] = {
        {0, 0, 8, 4, 0x3, Z_ERR_INVALID_PARAMETER},
        {0, 0, 8, 4, 0x0, Z_ERR_INVALID_PARAMETER},
        {0, 0, 8, 4, 0x401, Z_ERR_INVALID_PARAMETER},
        {0, 0, 8, 4, 0x9, Z_SUCCESS},
        {1, 0, 8, 4, 0x1, Z_ERR_INVALID_PARAMETER},
        {1, 0, 8, 4, 0x5, Z_SUCCESS},
        {0, 0, 0, 4, 0x1, Z_ERR_INVALID_PARAMETER},
        {-1, 0, 2, 2, 0x1, Z_ERR_INVALID_PARAMETER},
        {-1, 0, 2, 2, 0x5, Z_SUCCESS},
        {9, 0, 2, 2, 0x5, Z_ERR_INVALID_PARAMETER},
        {INT32_MAX, 0, INT32_MAX, 2, 0x5, Z_ERR_INVALID_PARAMETER},
        {2, 1, INT32_MAX, INT32_MAX, 0x1, Z_ERR_INVALID_PARAMETER},
        {2, 1, INT32_MAX, INT32_MAX, 0x5, Z_SUCCESS},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0x5, Z_ERR_INVALID_PARAMETER},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        // Accepted cases really do scramble the bitmap. That does not disturb later cases, because
        // only the status is compared.
        EXPECT_EQ(Z_ScrambleBitmap(bm, c.left, c.top, c.width, c.height, 7, c.flags), c.want)
            << "case " << i;
    }
    EXPECT_EQ(Z_ScrambleBitmap(nullptr, 0, 0, 1, 1, 7, 1), Z_ERR_NO_BITMAP);
    // The copied handle shares its storage with bm, and only its size field is spoiled. It must
    // not be freed, since k still holds the original.
    BitmapHandle copy = *bm;
    copy.StructSize = 100;
    EXPECT_EQ(Z_ScrambleBitmap(&copy, 0, 0, 1, 1, 7, 1), Z_ERR_BAD_STRUCT_SIZE);
}

TEST(ScrambleBitmap, PlacesPixelsByThePermutation) {
    KindBitmap k(Storage::Conventional, 7, 3, 8);
    BitmapHandle *bm = k.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    std::vector<uint8_t> row(bm->BytesPerLine);
    for (int32_t y = 0; y < 3; ++y) {
        // The value encodes the position, so a wrong result tells where the pixel came from: 24 is
        // row 2, column 4.
        for (int32_t x = 0; x < 7; ++x) row[x] = static_cast<uint8_t>(10 * y + x);
        Z_PutBitmapRow(bm, row.data(), y, bm->BytesPerLine);
    }
    // Rectangle columns 2..6 of rows 1..2: pixel k takes the old pixel table[k].
    ASSERT_EQ(Z_ScrambleBitmap(bm, 2, 1, 5, 2, 99, Z_SCRAMBLE_FORWARD), Z_SUCCESS);
    std::vector<uint32_t> table;
    // The table covers the rectangle's ten pixels, counted row by row from its top-left corner.
    ASSERT_EQ(z::composite::build_scramble_permutation(99, 10, table), Z_SUCCESS);
    for (int32_t y = 0; y < 3; ++y) {
        Z_GetBitmapRow(bm, row.data(), y, bm->BytesPerLine);
        for (int32_t x = 0; x < 7; ++x) {
            uint8_t want = static_cast<uint8_t>(10 * y + x);
            if (y >= 1 && x >= 2) {
                // p is the source pixel counted inside the rectangle. For p = 7 that is its second
                // row and third column, hence picture row 2, column 4 and the value 24.
                const uint32_t p = table[(y - 1) * 5 + (x - 2)];
                want = static_cast<uint8_t>(10 * (1 + p / 5) + 2 + p % 5);
            }
            ASSERT_EQ(row[x], want) << x << "," << y;
        }
    }
}

struct DepthKind {
    int32_t bpp;
    Storage kind;
};

class ScrambleRoundTrip : public ::testing::TestWithParam<DepthKind> {};

TEST_P(ScrambleRoundTrip, RestoresEveryByteAndKeepsThePixels) {
    const auto [bpp, kind] = GetParam();
    // Declared before k, so it is destroyed after the bitmap; a storage kind that keeps files
    // there has let go of them by then.
    orva_test::TempDirGuard temp;
    const int32_t w = 33, h = 9;
    KindBitmap k(kind, w, h, bpp);
    ASSERT_EQ(k.status(), Z_SUCCESS);
    BitmapHandle *bm = k.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;  // stored coordinates are displayed coordinates
    fill_random(bm, static_cast<uint32_t>(bpp));
    const auto before = orva_test::read_picture(bm);

    const int32_t left = 3, top = 2, rw = 27, rh = 6;  // odd start column, inside the picture
    ASSERT_EQ(Z_ScrambleBitmap(bm, left, top, rw, rh, 0xC0FFEE, Z_SCRAMBLE_FORWARD), Z_SUCCESS);
    const auto scrambled = orva_test::read_picture(bm);
    // Without this check, a call that does nothing would pass all the comparisons below.
    EXPECT_NE(scrambled, before);

    std::vector<uint64_t> a, b;
    const uint32_t bpl = bm->BytesPerLine;
    for (int32_t y = 0; y < h; ++y) {
        std::vector<uint8_t> r0(before.begin() + y * bpl, before.begin() + (y + 1) * bpl);
        std::vector<uint8_t> r1(scrambled.begin() + y * bpl, scrambled.begin() + (y + 1) * bpl);
        for (int32_t x = 0; x < w; ++x) {
            const bool inside = y >= top && y < top + rh && x >= left && x < left + rw;
            if (inside) {
                a.push_back(pixel_at(r0, bpp, x));
                b.push_back(pixel_at(r1, bpp, x));
            } else {
                // Pixel values are compared rather than bytes, because at low depths a byte on the
                // rectangle's edge holds pixels from both sides.
                ASSERT_EQ(pixel_at(r0, bpp, x), pixel_at(r1, bpp, x)) << x << "," << y;
            }
        }
    }
    // Order is removed by sorting, so equal lists mean that the same values are present equally
    // often: scrambling moves pixels but alters none.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);

    // The inverse needs the same seed and rectangle as the forward call, because the permutation
    // follows from the seed and the number of pixels.
    ASSERT_EQ(Z_ScrambleBitmap(bm, left, top, rw, rh, 0xC0FFEE, Z_SCRAMBLE_INVERSE), Z_SUCCESS);
    EXPECT_EQ(orva_test::read_picture(bm), before);
}

// Every depth runs on conventional storage, while the other kinds run only at 3 bits, where pixels
// cross bytes, and at 24. Conventional is skipped in the second loop because its cases would
// repeat and produce duplicate test names.
std::vector<DepthKind> round_trip_cases() {
    std::vector<DepthKind> cases;
    for (int32_t bpp : {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64}) {
        cases.push_back({bpp, Storage::Conventional});
    }
    for (Storage kind : orva_test::kAllStorage) {
        if (kind != Storage::Conventional) cases.push_back({3, kind});
        if (kind != Storage::Conventional) cases.push_back({24, kind});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DepthsAndKinds, ScrambleRoundTrip, ::testing::ValuesIn(round_trip_cases()),
                         [](const auto &info) {
                             // GoogleTest requires these names to be unique and limited to
                             // letters, digits and underscores, so kind and depth together form
                             // the name.
                             return std::string(orva_test::storage_name(info.param.kind)) + "_" +
                                    std::to_string(info.param.bpp);
                         });

TEST(ScrambleBitmap, CompressedAndCodecStorage) {
    for (uint32_t type : {Z_MEM_COMPRESSED, Z_MEM_SUPER_COMPRESSED}) {
        BitmapHandle bm;
        ASSERT_EQ(
            Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, 40, 20, 1, 0, nullptr, 0, nullptr, 0),
            Z_SUCCESS)
            << type;
        fill_random(&bm, 5);
        const auto before = all_rows(&bm);
        // The rectangle covers columns 5 to 34 of 40, so at 1 bit per pixel both its sides fall
        // inside a byte. The first and last bytes of each of its rows must keep the bits of pixels
        // outside.
        ASSERT_EQ(Z_ScrambleBitmap(&bm, 5, 3, 30, 15, 42, Z_SCRAMBLE_FORWARD), Z_SUCCESS);
        EXPECT_NE(all_rows(&bm), before);
        ASSERT_EQ(Z_ScrambleBitmap(&bm, 5, 3, 30, 15, 42, Z_SCRAMBLE_INVERSE), Z_SUCCESS);
        EXPECT_EQ(all_rows(&bm), before) << type;
        Z_FreeBitmap(&bm);
    }
}

// A single pixel has only the identity permutation. The call must still succeed rather than treat
// the rectangle as too small.
TEST(ScrambleBitmap, OnePixelIsLeftAlone) {
    KindBitmap k(Storage::Conventional, 5, 5, 24);
    fill_random(k.get(), 3);
    const auto before = orva_test::read_picture(k.get());
    ASSERT_EQ(Z_ScrambleBitmap(k.get(), 2, 2, 1, 1, 1234, Z_SCRAMBLE_FORWARD), Z_SUCCESS);
    EXPECT_EQ(orva_test::read_picture(k.get()), before);
}

TEST(ScrambleBitmap, RectangleIsDisplayed) {
    // Bottom-left perspective: displayed rows 0..1 are stored rows H-1 and H-2.
    KindBitmap k(Storage::Conventional, 16, 6, 8);
    BitmapHandle *bm = k.get();
    bm->ViewPerspective = Z_VIEW_BOTTOM_LEFT;
    fill_random(bm, 11);
    const auto before = orva_test::read_picture(bm);
    ASSERT_EQ(Z_ScrambleBitmap(bm, 0, 0, 16, 2, 8, Z_SCRAMBLE_FORWARD), Z_SUCCESS);
    const auto after = orva_test::read_picture(bm);
    const uint32_t bpl = bm->BytesPerLine;
    // Stored rows 0 to 3 are displayed rows 5 to 2, outside the rectangle, and must be unchanged.
    // The last two stored rows must differ.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 4 * bpl, after.begin()));
    EXPECT_FALSE(std::equal(before.begin() + 4 * bpl, before.end(), after.begin() + 4 * bpl));
    ASSERT_EQ(Z_ScrambleBitmap(bm, 0, 0, 16, 2, 8, Z_SCRAMBLE_INVERSE), Z_SUCCESS);
    EXPECT_EQ(orva_test::read_picture(bm), before);
}

class ScrambleProgress : public test_support::ProgressTest {};

TEST_F(ScrambleProgress, ReportsPerRowAndStopsOnRequest) {
    KindBitmap k(Storage::Conventional, 10, 4, 8);
    k.get()->ViewPerspective = Z_VIEW_TOP_LEFT;
    fill_random(k.get(), 9);
    ASSERT_EQ(Z_ScrambleBitmap(k.get(), 0, 0, 10, 4, 5, Z_SCRAMBLE_FORWARD), Z_SUCCESS);
    // Four rows give steps of 25, with an additional report of 0 before the first row.
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 25, 50, 75, 100}));

    const auto before = orva_test::read_picture(k.get());
    // Reports of the first run have to be cleared so that the recorder starts afresh for the
    // second.
    rec_.seen.clear();
    rec_.stop_at = 50;
    // The callback's answer must come back unchanged as the result of the call.
    rec_.answer = -77;
    ASSERT_EQ(Z_ScrambleBitmap(k.get(), 0, 0, 10, 4, 6, Z_SCRAMBLE_FORWARD), -77);
    const auto after = orva_test::read_picture(k.get());
    const uint32_t bpl = k.get()->BytesPerLine;
    // Rows 0 and 1 were permuted before the stop, rows 2 and 3 were not touched.
    EXPECT_TRUE(std::equal(before.begin() + 2 * bpl, before.end(), after.begin() + 2 * bpl));
}

}  // namespace
