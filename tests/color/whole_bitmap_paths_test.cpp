// Whole-bitmap gray scale and colour counting: memory storage (rows worked on where they lie,
// branch-free counting without an output array) against the same pixels on disk (rows through the
// row exports) and against counting with an array (one colour at a time), on random pictures of
// odd sizes and every depth.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "color/color_count.h"
#include "orvakit.h"
#include "support/storage_kinds.h"

namespace {

using orva_test::KindBitmap;
using orva_test::Storage;

struct Layout {
    int32_t bpp;
    uint32_t order;
};

const Layout kLayouts[] = {{1, Z_ORDER_RGB},  {2, Z_ORDER_RGB},       {4, Z_ORDER_RGB},
                           {8, Z_ORDER_RGB},  {12, Z_ORDER_GRAY},     {16, Z_ORDER_GRAY},
                           {16, Z_ORDER_BGR}, {16, Z_ORDER_RGB},      {24, Z_ORDER_BGR},
                           {24, Z_ORDER_RGB}, {24, Z_ORDER_WIDE_BGR}, {32, Z_ORDER_BGR},
                           {32, Z_ORDER_RGB}, {48, Z_ORDER_BGR},      {64, Z_ORDER_RGB}};

struct Size {
    int32_t width, height;
};
const Size kSizes[] = {{1, 1}, {7, 5}, {33, 9}, {257, 3}};

// Random pixels, and for palette depths a random palette with repeated colours. `few` limits
// the channel values so that colours repeat.
void fill(BitmapHandle *bm, uint32_t order, uint32_t seed, bool few) {
    std::mt19937 rng(seed);
    bm->Order = order;
    if (bm->BitsPerPixel <= 8) {
        std::vector<PaletteEntry> pal(size_t{1} << bm->BitsPerPixel);
        for (auto &e : pal) {
            const uint32_t v = rng() % 5;  // five colours at most: canonical indexes matter
            e = PaletteEntry{uint8_t(v * 50), uint8_t(v * 20), uint8_t(255 - v), 0};
        }
        // Some palettes are shorter than their depth allows: the other indexes read as black.
        const uint32_t colors =
            (seed & 1) != 0 ? uint32_t(pal.size()) : uint32_t(pal.size() + 1) / 2;
        ASSERT_NE(Z_SetBitmapNewPalette(bm, pal.data(), colors), 0);
    }
    std::vector<uint8_t> row(bm->BytesPerLine);
    for (int32_t y = 0; y < bm->Height; ++y) {
        for (auto &b : row) b = uint8_t(few ? (rng() % 3) * 0x41 : rng());
        ASSERT_EQ(Z_PutBitmapRow(bm, row.data(), y, bm->BytesPerLine), int32_t(bm->BytesPerLine));
    }
}

// The same picture in conventional and disk storage.
struct PicturePair {
    orva_test::TempDirGuard dir;
    KindBitmap memory, disk;
    PicturePair(const Layout &l, const Size &s, uint32_t seed, bool few)
        : memory(Storage::Conventional, s.width, s.height, l.bpp),
          disk(Storage::Disk, s.width, s.height, l.bpp) {
        EXPECT_EQ(memory.status(), Z_SUCCESS);
        EXPECT_EQ(disk.status(), Z_SUCCESS);
        fill(memory.get(), l.order, seed, few);
        fill(disk.get(), l.order, seed, few);
    }
};

std::string describe(const Layout &l, const Size &s, uint32_t seed) {
    return std::to_string(l.bpp) + "/" + std::to_string(l.order) + " " + std::to_string(s.width) +
           "x" + std::to_string(s.height) + " seed " + std::to_string(seed);
}

TEST(WholeBitmapPaths, ColourCountsAgree) {
    uint32_t seed = 100;
    for (const Layout &l : kLayouts) {
        for (const Size &s : kSizes) {
            for (const bool few : {false, true}) {
                PicturePair p(l, s, ++seed, few);
                const std::string what = describe(l, s, seed);
                // Without an array: batches of bits on memory rows and on disk rows, against one
                // pixel at a time.
                uint32_t batch = 0, batch_disk = 0, single = 0;
                ASSERT_EQ(z::color::count_colors(p.memory.get(), &batch, nullptr), Z_SUCCESS);
                ASSERT_EQ(z::color::count_colors(p.disk.get(), &batch_disk, nullptr), Z_SUCCESS);
                ASSERT_EQ(z::color::count_colors(p.memory.get(), &single, nullptr, false),
                          Z_SUCCESS);
                EXPECT_EQ(batch, single) << what;
                EXPECT_EQ(batch, batch_disk) << what;
                // With room for every pixel's colour: the same list from both kinds of rows.
                uint32_t listed = uint32_t(s.width * s.height), listed_disk = listed;
                std::vector<PaletteEntry> colors(listed), colors_disk(listed);
                ASSERT_EQ(Z_GetBitmapColorCountExt(p.memory.get(), &listed, colors.data()),
                          Z_SUCCESS);
                ASSERT_EQ(Z_GetBitmapColorCountExt(p.disk.get(), &listed_disk, colors_disk.data()),
                          Z_SUCCESS);
                ASSERT_EQ(listed, listed_disk) << what;
                for (uint32_t i = 0; i < listed; ++i) {
                    ASSERT_EQ(std::memcmp(&colors[i], &colors_disk[i], sizeof colors[i]), 0)
                        << what << " colour " << i;
                }
            }
        }
    }
}

TEST(WholeBitmapPaths, GrayScaleAgrees) {
    uint32_t seed = 500;
    for (const Layout &l : kLayouts) {
        for (const Size &s : kSizes) {
            for (const int32_t bits : {8, 12, 16}) {
                PicturePair p(l, s, ++seed, false);
                const std::string what = describe(l, s, seed) + " to " + std::to_string(bits);
                ASSERT_EQ(Z_GrayScaleBitmap(p.memory.get(), bits), Z_SUCCESS) << what;
                ASSERT_EQ(Z_GrayScaleBitmap(p.disk.get(), bits), Z_SUCCESS) << what;
                EXPECT_EQ(orva_test::read_picture(p.memory.get()),
                          orva_test::read_picture(p.disk.get()))
                    << what;
            }
        }
    }
}

}  // namespace
