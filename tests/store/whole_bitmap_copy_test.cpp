// Copies between memory bitmaps (rows copied where they lie) against the same copies between disk
// bitmaps (rows through the row exports), on random pictures of odd sizes at every depth.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orvakit.h"
#include "support/storage_kinds.h"

namespace {

using orva_test::KindBitmap;
using orva_test::Storage;

// Includes depths where a pixel is less than a byte, and 12 bits, where it ends in mid-byte.
const int32_t kDepths[] = {1, 2, 4, 8, 12, 16, 24, 32, 48, 64};

// The bytes depend only on the seed and the bitmap's dimensions, so equal calls give equal rows,
// padding included. A failed ASSERT leaves this function only; the calling test goes on.
void fill(BitmapHandle *bm, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> row(bm->BytesPerLine);
    for (int32_t y = 0; y < bm->Height; ++y) {
        for (auto &b : row) b = uint8_t(rng());
        ASSERT_EQ(Z_PutBitmapRow(bm, row.data(), y, bm->BytesPerLine), int32_t(bm->BytesPerLine));
    }
}

// Two bitmaps of the same size and contents that differ in storage, so a difference after the same
// operation comes from the way the rows were moved.
struct Pair {
    KindBitmap memory, disk;
    Pair(int32_t width, int32_t height, int32_t bpp, uint32_t seed)
        : memory(Storage::Conventional, width, height, bpp),
          disk(Storage::Disk, width, height, bpp) {
        EXPECT_EQ(memory.status(), Z_SUCCESS);
        EXPECT_EQ(disk.status(), Z_SUCCESS);
        fill(memory.get(), seed);
        fill(disk.get(), seed);
    }
};

TEST(WholeBitmapCopies, CopyDataAgrees) {
    // Declared before the bitmaps, so it is destroyed after them.
    orva_test::TempDirGuard dir;
    uint32_t seed = 1;
    for (const int32_t bpp : kDepths) {
        for (const int32_t width : {1, 7, 33, 101}) {
            // The target gets another seed than the source, so a copy that did nothing would not
            // go unnoticed.
            Pair source(width, 5, bpp, ++seed), target(width, 5, bpp, ++seed);
            ASSERT_EQ(Z_CopyBitmapData(target.memory.get(), source.memory.get()), Z_SUCCESS);
            ASSERT_EQ(Z_CopyBitmapData(target.disk.get(), source.disk.get()), Z_SUCCESS);
            EXPECT_EQ(orva_test::read_picture(target.memory.get()),
                      orva_test::read_picture(target.disk.get()))
                << bpp << " bits, width " << width;
            // Agreement alone would also hold if both copies were wrong in the same way; this ties
            // the result to the source.
            EXPECT_EQ(orva_test::read_picture(target.memory.get()),
                      orva_test::read_picture(source.memory.get()));
        }
    }
}

TEST(WholeBitmapCopies, RectangleCopiesAgree) {
    orva_test::TempDirGuard dir;
    struct Rect {
        int32_t left, top, width, height;
    };
    // Inside, at byte and sub-byte column positions, and partly outside the 37 x 11 source.
    const Rect rects[] = {{0, 0, 37, 11}, {8, 2, 17, 5},   {3, 1, 9, 4},
                          {16, 4, 21, 7}, {-5, -2, 20, 6}, {30, 8, 15, 9}};
    uint32_t seed = 50;
    for (const int32_t bpp : kDepths) {
        Pair source(37, 11, bpp, ++seed);
        for (const Rect &r : rects) {
            BitmapHandle from_memory{}, from_disk{};
            ASSERT_EQ(Z_CopyBitmapRect2(&from_memory, source.memory.get(), Z_BITMAPHANDLE_SIZE,
                                        r.left, r.top, r.width, r.height, Z_MEM_CONVENTIONAL),
                      Z_SUCCESS);
            ASSERT_EQ(Z_CopyBitmapRect2(&from_disk, source.disk.get(), Z_BITMAPHANDLE_SIZE, r.left,
                                        r.top, r.width, r.height, Z_MEM_DISK),
                      Z_SUCCESS);
            // The rectangle at 30,8 shares 7 columns and 3 rows with the source, the one at -5,-2
            // shares 15 and 4. For the rest, only agreement between the storages is required.
            // EXPECT lets the test go on to free both copies.
            EXPECT_EQ(orva_test::read_picture(&from_memory), orva_test::read_picture(&from_disk))
                << bpp << " bits, rectangle at " << r.left << "," << r.top << " " << r.width << "x"
                << r.height;
            Z_FreeBitmap(&from_memory);
            Z_FreeBitmap(&from_disk);
        }
    }
}

}  // namespace
