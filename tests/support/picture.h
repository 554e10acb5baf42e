// A conventional (or chosen-kind) bitmap for tests that read and write whole rows: made in the
// constructor (top-left perspective, the depth's natural order), freed in the destructor.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orvakit.h"

namespace test_support {

// Owns its bitmap; copying is deleted because two owners would free the same one.
struct Picture {
    BitmapHandle bm{};
    Picture(int32_t w, int32_t h, int32_t bpp, int32_t order = -1,
            uint32_t type = Z_MEM_CONVENTIONAL) {
        // Any order from 0 up is taken as given. Otherwise the depth decides: 8 bits gives 0, 12
        // gives gray, 24 gives BGR.
        const int32_t o = order >= 0  ? order
                          : bpp <= 8  ? 0
                          : bpp == 12 ? Z_ORDER_GRAY
                                      : Z_ORDER_BGR;
        // ASSERT cannot be used in a constructor, so a failure is recorded and the test goes on.
        EXPECT_EQ(
            Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, w, h, bpp, o, nullptr, 0, nullptr, 0),
            Z_SUCCESS);
    }
    ~Picture() { Z_FreeBitmap(&bm); }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    // Any result that is not negative passes, so a short read leaves zeros at the end of the row.
    std::vector<uint8_t> row(int32_t y) {
        std::vector<uint8_t> r(bm.BytesPerLine);
        EXPECT_GE(Z_GetBitmapRow(&bm, r.data(), y, bm.BytesPerLine), 0);
        return r;
    }
    // r must hold at least BytesPerLine bytes, because that many are passed on whatever its size.
    void put(int32_t y, const std::vector<uint8_t> &r) {
        ASSERT_GE(Z_PutBitmapRow(&bm, r.data(), y, bm.BytesPerLine), 0);
    }
    void fill(uint8_t v) {
        for (int32_t y = 0; y < bm.Height; ++y) put(y, std::vector<uint8_t>(bm.BytesPerLine, v));
    }
    // The same seed and dimensions give the same rows, padding included.
    void randomize(uint32_t seed) {
        std::mt19937 rng(seed);
        for (int32_t y = 0; y < bm.Height; ++y) {
            std::vector<uint8_t> r(bm.BytesPerLine);
            for (auto &b : r) b = static_cast<uint8_t>(rng());
            put(y, r);
        }
    }
    std::vector<std::vector<uint8_t>> rows() {
        std::vector<std::vector<uint8_t>> all;
        for (int32_t y = 0; y < bm.Height; ++y) all.push_back(row(y));
        return all;
    }
};

}  // namespace test_support
