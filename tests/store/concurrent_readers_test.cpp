// Concurrent readers: threads that each hold their own copy of a record (Z_CopyBitmapHandle)
// may read one bitmap's pixels at the same time when its storage is conventional or the caller's.
// Other storage kinds keep per-bitmap access state (file offsets, mapped tile views, run-list and
// strip caches) and are used by one thread at a time. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "orvakit.h"
#include "support/storage_kinds.h"

namespace {

using orva_test::KindBitmap;
using orva_test::Storage;

constexpr int kThreads = 4;

class ConcurrentReaders : public testing::TestWithParam<Storage> {};

TEST_P(ConcurrentReaders, SeeTheSamePixels) {
    KindBitmap src(GetParam(), 61, 40, 24);
    ASSERT_EQ(src.status(), Z_SUCCESS);
    BitmapHandle *bm = src.get();
    std::vector<uint8_t> picture(size_t{bm->BytesPerLine} * uint32_t(bm->Height));
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
    ASSERT_EQ(Z_PutBitmapRow(bm, picture.data(), 0, uint32_t(picture.size())),
              int32_t(picture.size()));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            BitmapHandle mine;
            if (Z_CopyBitmapHandle(&mine, bm, Z_BITMAPHANDLE_SIZE) != Z_SUCCESS) {
                ++mismatches;
                return;
            }
            std::vector<uint8_t> row(mine.BytesPerLine);
            for (int pass = 0; pass < 20; ++pass) {
                for (int32_t r = (t + pass) % mine.Height, n = 0; n < mine.Height;
                     ++n, r = (r + 1) % mine.Height) {
                    const bool ok =
                        Z_GetBitmapRow(&mine, row.data(), r, mine.BytesPerLine) ==
                            int32_t(row.size()) &&
                        std::memcmp(row.data(), picture.data() + row.size() * r, row.size()) == 0;
                    const Z_COLOR c = Z_GetPixelColor(&mine, r, (r * 3 + t) % mine.Width);
                    if (!ok || c == Z_COLOR_INVALID) ++mismatches;
                }
            }
        });
    }
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(SharedStorage, ConcurrentReaders,
                         testing::Values(Storage::Conventional, Storage::Caller),
                         [](const testing::TestParamInfo<Storage> &info) {
                             return std::string(orva_test::storage_name(info.param));
                         });

}  // namespace
