// Codec-compressed storage: strips, the strip cache, Size accounting, the module table, height
// changes and copies. Every test needs the codec modules built beside the test binary and is
// skipped without them (a 32-bit build may lack them).
//
// A missing module is simulated with the table's file-name hook: a name containing '/' is loaded
// only as that path, so "/nonexistent/..." cannot be found whatever the search path holds, and a
// system library without the two entry points stands for a module that lacks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "orvakit.h"
#include "platform/mapping.h"
#include "rows/row_access.h"
#include "store/backends.h"
#include "store/codec_modules.h"
#include "store/codec_strips.h"

namespace {

using z::store::codec_module_state;
using z::store::kBitonalModule;
using z::store::kContoneModule;
using z::store::StripDescriptor;
using z::store::StripEntry;

uint32_t module_for(int32_t bpp) {
    return bpp == 1 ? kBitonalModule : kContoneModule;
}

bool module_available(uint32_t index) {
    z::store::CodecEntryPoints entry{};
    if (z::store::acquire_codec_module(index, &entry) != Z_SUCCESS) return false;
    z::store::release_codec_module(index);
    return true;
}

#define REQUIRE_MODULE(index)                                                   \
    do {                                                                        \
        if (!module_available(index)) GTEST_SKIP() << "codec module not built"; \
    } while (0)

// A bitmap in codec storage, freed on destruction.
class CodecBitmap {
public:
    CodecBitmap(int32_t width, int32_t height, int32_t bpp) {
        EXPECT_EQ(Z_InitBitmap(&bm_, Z_BITMAPHANDLE_SIZE, width, height, bpp), Z_SUCCESS);
        status_ = Z_AllocateBitmap(&bm_, Z_MEM_SUPER_COMPRESSED);
    }
    ~CodecBitmap() { Z_FreeBitmap(&bm_); }
    CodecBitmap(const CodecBitmap &) = delete;
    CodecBitmap &operator=(const CodecBitmap &) = delete;

    BitmapHandle *get() { return &bm_; }
    BitmapHandle &operator*() { return bm_; }
    BitmapHandle *operator->() { return &bm_; }
    Z_STATUS status() const { return status_; }
    StripDescriptor &desc() { return *z::store::strip_descriptor(bm_); }
    StripEntry &strip(uint32_t s) { return z::store::strip_entries(&desc())[s]; }
    uint32_t bpl() const { return bm_.BytesPerLine; }

private:
    BitmapHandle bm_{};
    Z_STATUS status_ = Z_ERR_NO_BITMAP;
};

// The picture a bitmap should hold, rows BytesPerLine apart, pad bytes included.
struct Model {
    uint32_t bpl;
    std::vector<uint8_t> bytes;
    uint8_t *row(int32_t y) { return bytes.data() + static_cast<size_t>(y) * bpl; }
};

Model zero_model(const BitmapHandle &bm) {
    return {bm.BytesPerLine, std::vector<uint8_t>(size_t{bm.BytesPerLine} * bm.Height, 0)};
}

void fill_random(uint8_t *p, size_t n, std::mt19937 &rng) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// Rows with long runs, as scanned pages and photographs have, so the codec has work to do.
void fill_runs(uint8_t *p, size_t n, std::mt19937 &rng) {
    size_t i = 0;
    while (i < n) {
        const size_t run = 1 + rng() % 24;
        const auto v = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : (rng() & 1) * 0xFF);
        for (size_t k = 0; k < run && i < n; ++k) p[i++] = v;
    }
}

std::vector<uint8_t> read_row(BitmapHandle *bm, int32_t y) {
    std::vector<uint8_t> row(bm->BytesPerLine, 0xCD);
    EXPECT_EQ(Z_GetBitmapRow(bm, row.data(), y, bm->BytesPerLine),
              static_cast<int32_t>(bm->BytesPerLine))
        << "row " << y;
    return row;
}

// Compares every row, in the order given.
void expect_rows(BitmapHandle *bm, Model &model, const std::vector<int32_t> &order) {
    for (int32_t y : order) {
        const std::vector<uint8_t> got = read_row(bm, y);
        ASSERT_EQ(0, std::memcmp(got.data(), model.row(y), model.bpl)) << "row " << y;
    }
}

std::vector<int32_t> shuffled_rows(int32_t height, std::mt19937 &rng) {
    std::vector<int32_t> rows(static_cast<size_t>(height));
    std::iota(rows.begin(), rows.end(), 0);
    std::shuffle(rows.begin(), rows.end(), rng);
    return rows;
}

// Rows with runs written over the whole picture, strips stored; the model receives them.
Model filled_and_stored(CodecBitmap &b, uint32_t seed) {
    std::mt19937 rng(seed);
    Model model = zero_model(*b);
    fill_runs(model.bytes.data(), model.bytes.size(), rng);
    const auto total = static_cast<uint32_t>(model.bytes.size());
    EXPECT_EQ(Z_PutBitmapRow(b.get(), model.bytes.data(), 0, total), static_cast<int32_t>(total));
    EXPECT_EQ(z::store::flush_codec(*b), Z_SUCCESS);
    return model;
}

uint32_t packed_total(CodecBitmap &b) {
    uint32_t total = 0;
    EXPECT_TRUE(z::store::codec_packed_total(*b, &total));
    return total;
}

// ---- Round trips over depths and shapes ------------------------------------------------------

struct Shape {
    int32_t bpp;
    int32_t width;
    int32_t height;
};

void PrintTo(const Shape &s, std::ostream *os) {
    *os << s.bpp << "bpp_" << s.width << "x" << s.height;
}

class CodecStorageRoundTrip : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override { REQUIRE_MODULE(module_for(GetParam().bpp)); }
};

// Writes in one random order, reads in another, rewrites rows between reads: every row comes back
// exactly (pad bytes included), whichever strip the cache held before.
TEST_P(CodecStorageRoundTrip, RandomOrderWritesAndReads) {
    const Shape s = GetParam();
    CodecBitmap b(s.width, s.height, s.bpp);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    std::mt19937 rng(1000u + static_cast<uint32_t>(s.bpp * 7 + s.width * 31 + s.height));
    Model model = zero_model(*b);
    expect_rows(b.get(), model, shuffled_rows(s.height, rng));

    for (int32_t y : shuffled_rows(s.height, rng)) {
        fill_runs(model.row(y), model.bpl, rng);
        ASSERT_EQ(Z_PutBitmapRow(b.get(), model.row(y), y, b.bpl()), static_cast<int32_t>(b.bpl()));
    }
    expect_rows(b.get(), model, shuffled_rows(s.height, rng));

    for (int i = 0; i < s.height; ++i) {
        const auto y = static_cast<int32_t>(rng() % static_cast<uint32_t>(s.height));
        if (rng() & 1) {
            fill_random(model.row(y), model.bpl, rng);
            ASSERT_EQ(Z_PutBitmapRow(b.get(), model.row(y), y, b.bpl()),
                      static_cast<int32_t>(b.bpl()));
        } else {
            expect_rows(b.get(), model, {y});
        }
    }
    expect_rows(b.get(), model, shuffled_rows(s.height, rng));
    ASSERT_EQ(z::store::flush_codec(*b), Z_SUCCESS);
    EXPECT_EQ(b->Size, packed_total(b));
    expect_rows(b.get(), model, shuffled_rows(s.height, rng));
}

// Requests longer than the rest of the row run on through the following rows and strips and
// report the whole count, reads and writes alike, from any starting column.
TEST_P(CodecStorageRoundTrip, RequestsSpanningRowsAndStrips) {
    const Shape s = GetParam();
    CodecBitmap b(s.width, s.height, s.bpp);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    std::mt19937 rng(2000u + static_cast<uint32_t>(s.bpp + s.width + s.height));
    Model model = zero_model(*b);
    fill_random(model.bytes.data(), model.bytes.size(), rng);
    const auto total = static_cast<uint32_t>(model.bytes.size());
    ASSERT_EQ(Z_PutBitmapRow(b.get(), model.bytes.data(), 0, total), static_cast<int32_t>(total));
    expect_rows(b.get(), model, shuffled_rows(s.height, rng));

    std::vector<uint8_t> whole(total);
    ASSERT_EQ(Z_GetBitmapRow(b.get(), whole.data(), 0, total), static_cast<int32_t>(total));
    EXPECT_EQ(whole, model.bytes);

    for (int i = 0; i < 24; ++i) {
        const auto row = static_cast<int32_t>(rng() % static_cast<uint32_t>(s.height));
        const auto col = static_cast<int32_t>(rng() % static_cast<uint32_t>(s.width));
        const size_t start = size_t(row) * model.bpl + size_t(col) * s.bpp / 8;
        const auto count = static_cast<uint32_t>(1 + rng() % (total - start));
        if (i % 2 == 0) {
            fill_random(model.bytes.data() + start, count, rng);
            ASSERT_EQ(Z_PutBitmapRowCol(b.get(), model.bytes.data() + start, row, col, count),
                      static_cast<int32_t>(count));
        } else {
            std::vector<uint8_t> got(count);
            ASSERT_EQ(Z_GetBitmapRowCol(b.get(), got.data(), row, col, count),
                      static_cast<int32_t>(count));
            ASSERT_EQ(0, std::memcmp(got.data(), model.bytes.data() + start, count))
                << "row " << row << " col " << col << " count " << count;
        }
    }
    expect_rows(b.get(), model, shuffled_rows(s.height, rng));
}

// The segment writer, the single-pixel reader and the row address all reach the cached strip;
// a row written in place or through segments survives the strip's compression.
TEST_P(CodecStorageRoundTrip, SegmentsPixelsAndRowAddress) {
    const Shape s = GetParam();
    CodecBitmap b(s.width, s.height, s.bpp);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    std::mt19937 rng(3000u + static_cast<uint32_t>(s.bpp * 3 + s.width + s.height));
    Model model = zero_model(*b);
    const int32_t px_bytes = s.bpp == 24 ? 3 : 1;
    std::vector<uint8_t> buffer(model.bpl);

    for (int32_t y : shuffled_rows(s.height, rng)) {
        fill_random(buffer.data(), buffer.size(), rng);
        const auto a = static_cast<uint32_t>(rng() % static_cast<uint32_t>(s.width + 1));
        const auto e = static_cast<uint32_t>(rng() % static_cast<uint32_t>(s.width + 1));
        const uint32_t segs[4] = {std::min(a, e), std::max(a, e), 0,
                                  std::min<uint32_t>(1, s.width)};
        ASSERT_EQ(Z_PutBitmapRowSegments(b.get(), buffer.data(), y, 0, segs, 4, 0), Z_SUCCESS);
        for (int seg = 0; seg < 2; ++seg) {
            for (uint32_t p = segs[2 * seg]; p < segs[2 * seg + 1]; ++p) {
                if (s.bpp == 1) {
                    const uint8_t mask = static_cast<uint8_t>(0x80u >> (p % 8));
                    uint8_t &dst = model.row(y)[p / 8];
                    dst = static_cast<uint8_t>((dst & ~mask) | (buffer[p / 8] & mask));
                } else {
                    std::memcpy(model.row(y) + p * px_bytes, buffer.data() + p * px_bytes,
                                px_bytes);
                }
            }
        }
    }
    // Every other row rewritten in place through its address.
    for (int32_t y = 0; y < s.height; y += 2) {
        uint8_t *row = nullptr;
        ASSERT_EQ(z::rows::row_address(b.get(), y, true, &row), Z_SUCCESS);
        fill_random(model.row(y), model.bpl, rng);
        std::memcpy(row, model.row(y), model.bpl);
    }
    for (int32_t y : shuffled_rows(s.height, rng)) {
        const auto x = static_cast<int32_t>(rng() % static_cast<uint32_t>(s.width));
        uint8_t dest[8] = {};
        ASSERT_EQ(z::rows::read_pixel_bytes(b.get(), dest, y, x), Z_SUCCESS);
        const size_t at = s.bpp == 1 ? size_t(x) / 8 : size_t(x) * px_bytes;
        ASSERT_EQ(0, std::memcmp(dest, model.row(y) + at, px_bytes)) << "row " << y << " x " << x;
    }
    expect_rows(b.get(), model, shuffled_rows(s.height, rng));
}

INSTANTIATE_TEST_SUITE_P(Shapes, CodecStorageRoundTrip,
                         ::testing::Values(Shape{1, 1, 1}, Shape{1, 33, 40}, Shape{1, 200, 35},
                                           Shape{8, 7, 16}, Shape{8, 31, 17}, Shape{8, 100, 40},
                                           Shape{24, 1, 33}, Shape{24, 9, 40}, Shape{24, 64, 48}));

// ---- Descriptor, cache and Size ----------------------------------------------------------------

// Allocation lays out the strips, the codec settings by depth and the strip header; a new bitmap
// reads as zeros and holds no compressed data.
TEST(CodecStorage, SetUpByDepth) {
    struct Case {
        int32_t bpp;
        int32_t height;
        std::vector<uint32_t> strip_rows;
        uint32_t module, format;
        int32_t option;
    };
    const Case cases[] = {
        {24, 40, {16, 16, 8}, kContoneModule, 5, -1},     {8, 16, {16}, kContoneModule, 5, -1},
        {8, 17, {16, 1}, kContoneModule, 5, -1},          {1, 5, {5}, kBitonalModule, 68, 0},
        {1, 64, {16, 16, 16, 16}, kBitonalModule, 68, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bpp, " << c.height << " rows");
        if (!module_available(c.module)) GTEST_SKIP() << "codec module not built";
        CodecBitmap b(10, c.height, c.bpp);
        ASSERT_EQ(b.status(), Z_SUCCESS);
        EXPECT_EQ(b->Flags & 0xD517u, 0x8003u);
        EXPECT_EQ(b->StorageHandle, 0u);
        EXPECT_EQ(b->Size, 0u);
        StripDescriptor &d = b.desc();
        ASSERT_EQ(d.StripCount, c.strip_rows.size());
        for (uint32_t s = 0; s < d.StripCount; ++s) {
            EXPECT_EQ(b.strip(s).StripRows, c.strip_rows[s]);
            EXPECT_EQ(b.strip(s).StripMapping, 0u);
        }
        EXPECT_EQ(d.CachedFirstRow, 0);
        EXPECT_EQ(d.CacheDirty, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d.StripCache) % 32, 0u);
        EXPECT_EQ(d.PackBufferSize, 32 * b.bpl());
        EXPECT_EQ(d.ModuleIndex, c.module);
        EXPECT_EQ(d.CodecFormat, c.format);
        EXPECT_EQ(d.CodecOption, c.option);
        const uint8_t *info = d.StripInfo;
        uint8_t expected[40] = {40, 0, 0, 0, 10, 0, 0, 0};
        expected[14] = static_cast<uint8_t>(c.bpp);
        EXPECT_EQ(0, std::memcmp(info, expected, 8));
        EXPECT_EQ(info[14], c.bpp);
        EXPECT_EQ(0, std::memcmp(info + 12, expected + 12, 2));
        EXPECT_EQ(0, std::memcmp(info + 15, expected + 15, 25));
        Model zeros = zero_model(*b);
        expect_rows(b.get(), zeros, {c.height - 1, 0});
    }
}

// A changed strip is compressed only when another strip is needed; Size is the sum of the
// compressed strips, each in a mapping of exactly its length.
TEST(CodecStorage, LazyFlushAndSize) {
    REQUIRE_MODULE(kContoneModule);
    CodecBitmap b(40, 40, 24);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    std::mt19937 rng(7);
    Model model = zero_model(*b);

    fill_runs(model.row(5), model.bpl, rng);
    ASSERT_EQ(Z_PutBitmapRow(b.get(), model.row(5), 5, b.bpl()), static_cast<int32_t>(b.bpl()));
    fill_runs(model.row(5), model.bpl, rng);
    ASSERT_EQ(Z_PutBitmapRow(b.get(), model.row(5), 5, b.bpl()), static_cast<int32_t>(b.bpl()));
    expect_rows(b.get(), model, {3, 15, 5});
    EXPECT_EQ(b->Size, 0u);
    EXPECT_NE(b.desc().CacheDirty, 0u);
    EXPECT_EQ(b.strip(0).StripMapping, 0u);

    // Row 20 needs strip 1: strip 0 is compressed, strip 1 (never stored) reads as zeros.
    expect_rows(b.get(), model, {20});
    EXPECT_EQ(b.desc().CachedFirstRow, 16);
    EXPECT_EQ(b.desc().CacheDirty, 0u);
    const StripEntry &s0 = b.strip(0);
    ASSERT_NE(s0.StripMapping, 0u);
    EXPECT_GT(s0.StripPackedSize, 0u);
    EXPECT_EQ(b->Size, s0.StripPackedSize);
    const z::platform::Mapping *m = z::platform::from_handle(s0.StripMapping);
    EXPECT_EQ(m->length, s0.StripPackedSize);
    EXPECT_EQ(m->view, s0.StripView);

    // Reading strips back and forth compresses nothing more.
    expect_rows(b.get(), model, {0, 39, 5, 17});
    EXPECT_EQ(b->Size, s0.StripPackedSize);

    // Two more strips stored: Size follows, and Z_UpdateBitmapSize agrees.
    fill_runs(model.row(39), model.bpl, rng);
    ASSERT_EQ(Z_PutBitmapRow(b.get(), model.row(39), 39, b.bpl()), static_cast<int32_t>(b.bpl()));
    fill_runs(model.row(16), model.bpl, rng);
    ASSERT_EQ(Z_PutBitmapRow(b.get(), model.row(16), 16, b.bpl()), static_cast<int32_t>(b.bpl()));
    ASSERT_EQ(z::store::flush_codec(*b), Z_SUCCESS);
    const uint32_t total =
        s0.StripPackedSize + b.strip(1).StripPackedSize + b.strip(2).StripPackedSize;
    EXPECT_NE(b.strip(2).StripMapping, 0u);
    EXPECT_EQ(b->Size, total);
    b->Size = 12345;
    ASSERT_EQ(Z_UpdateBitmapSize(b.get()), Z_SUCCESS);
    EXPECT_EQ(b->Size, total);
    expect_rows(b.get(), model, shuffled_rows(40, rng));

    // Rewriting a stored strip replaces its mapping and its share of Size.
    fill_random(model.row(1), model.bpl, rng);
    ASSERT_EQ(Z_PutBitmapRow(b.get(), model.row(1), 1, b.bpl()), static_cast<int32_t>(b.bpl()));
    ASSERT_EQ(z::store::flush_codec(*b), Z_SUCCESS);
    EXPECT_EQ(b->Size, packed_total(b));
    EXPECT_EQ(z::platform::from_handle(b.strip(0).StripMapping)->length,
              b.strip(0).StripPackedSize);
    expect_rows(b.get(), model, shuffled_rows(40, rng));
}

// Damaged compressed data is reported as a codec failure on every access path, never read as
// pixels, and leaves the other strips usable.
TEST(CodecStorage, DamagedStripFailsCleanly) {
    for (int32_t bpp : {1, 8, 24}) {
        SCOPED_TRACE(testing::Message() << bpp << " bpp");
        if (!module_available(module_for(bpp))) continue;
        CodecBitmap b(50, 40, bpp);
        ASSERT_EQ(b.status(), Z_SUCCESS);
        std::mt19937 rng(11);
        Model model = zero_model(*b);
        fill_runs(model.bytes.data(), model.bytes.size(), rng);
        const auto total = static_cast<uint32_t>(model.bytes.size());
        ASSERT_EQ(Z_PutBitmapRow(b.get(), model.bytes.data(), 0, total),
                  static_cast<int32_t>(total));
        expect_rows(b.get(), model, {0});  // strips 1 and 2 stored, strip 0 cached

        StripEntry &s1 = b.strip(1);
        ASSERT_NE(s1.StripMapping, 0u);
        for (uint32_t i = 0; i < s1.StripPackedSize; i += 7) s1.StripView[i] ^= 0x5A;
        std::vector<uint8_t> row(b.bpl());
        uint8_t px[8];
        uint8_t *addr = nullptr;
        EXPECT_EQ(Z_GetBitmapRow(b.get(), row.data(), 20, b.bpl()), Z_ERR_CODEC_FAILED);
        EXPECT_EQ(Z_PutBitmapRow(b.get(), row.data(), 20, b.bpl()), Z_ERR_CODEC_FAILED);
        EXPECT_EQ(z::rows::read_pixel_bytes(b.get(), px, 17, 0), Z_ERR_CODEC_FAILED);
        EXPECT_EQ(z::rows::row_address(b.get(), 31, false, &addr), Z_ERR_CODEC_FAILED);
        EXPECT_EQ(addr, nullptr);
        const uint32_t segs[2] = {0, 1};
        EXPECT_EQ(Z_PutBitmapRowSegments(b.get(), row.data(), 16, 0, segs, 2, 0),
                  Z_ERR_CODEC_FAILED);
        // A read from a sound strip into the damaged one stops there with the failure.
        std::vector<uint8_t> two(2 * size_t{b.bpl()});
        EXPECT_EQ(Z_GetBitmapRow(b.get(), two.data(), 15, 2 * b.bpl()), Z_ERR_CODEC_FAILED);
        expect_rows(b.get(), model, {39, 0, 15, 32});
        EXPECT_EQ(Z_GetBitmapRow(b.get(), row.data(), 16, b.bpl()), Z_ERR_CODEC_FAILED);
    }
}

// ---- The module table ---------------------------------------------------------------------------

// Bitmaps share one load of a module; the last one freed unloads it.
TEST(CodecStorageModules, ReferenceCounting) {
    REQUIRE_MODULE(kContoneModule);
    const auto before = codec_module_state(kContoneModule);
    ASSERT_EQ(before.references, 0u);
    ASSERT_FALSE(before.loaded);
    {
        CodecBitmap a(8, 8, 8);
        CodecBitmap c(8, 20, 24);
        ASSERT_EQ(a.status(), Z_SUCCESS);
        ASSERT_EQ(c.status(), Z_SUCCESS);
        auto now = codec_module_state(kContoneModule);
        EXPECT_EQ(now.references, 2u);
        EXPECT_TRUE(now.loaded);
        EXPECT_EQ(now.loads, before.loads + 1);
        Z_FreeBitmap(a.get());
        now = codec_module_state(kContoneModule);
        EXPECT_EQ(now.references, 1u);
        EXPECT_TRUE(now.loaded);
        // A failed allocation at the wrong depth takes no reference.
        BitmapHandle bad{};
        ASSERT_EQ(Z_InitBitmap(&bad, Z_BITMAPHANDLE_SIZE, 8, 8, 4), Z_SUCCESS);
        EXPECT_EQ(Z_AllocateBitmap(&bad, Z_MEM_SUPER_COMPRESSED), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(codec_module_state(kContoneModule).references, 1u);
    }
    const auto after = codec_module_state(kContoneModule);
    EXPECT_EQ(after.references, 0u);
    EXPECT_FALSE(after.loaded);
    EXPECT_EQ(after.loads, before.loads + 1);

    CodecBitmap again(8, 8, 8);
    ASSERT_EQ(again.status(), Z_SUCCESS);
    EXPECT_EQ(codec_module_state(kContoneModule).loads, before.loads + 2);
}

// Threads allocating and freeing codec bitmaps at once keep the counts exact: when all are done
// no reference is left and the module is unloaded.
TEST(CodecStorageModules, ConcurrentUsersKeepCountsExact) {
    REQUIRE_MODULE(kContoneModule);
    REQUIRE_MODULE(kBitonalModule);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 40; ++i) {
                CodecBitmap b(16, 20, (t + i) % 3 == 0 ? 1 : (t % 2 ? 8 : 24));
                std::vector<uint8_t> row(b.bpl(), static_cast<uint8_t>(i));
                if (b.status() != Z_SUCCESS ||
                    Z_PutBitmapRow(b.get(), row.data(), 19, b.bpl()) != int32_t(b.bpl()) ||
                    Z_GetBitmapRow(b.get(), row.data(), 0, b.bpl()) != int32_t(b.bpl())) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    for (uint32_t index : {kContoneModule, kBitonalModule}) {
        const auto state = codec_module_state(index);
        EXPECT_EQ(state.references, 0u);
        EXPECT_FALSE(state.loaded);
    }
}

// Restores a module's file name at scope exit.
class ModuleNameGuard {
public:
    ModuleNameGuard(uint32_t index, const char *name)
        : index_(index), previous_(z::store::set_codec_module_file_name(index, name)) {}
    ~ModuleNameGuard() { z::store::set_codec_module_file_name(index_, previous_); }
    ModuleNameGuard(const ModuleNameGuard &) = delete;
    ModuleNameGuard &operator=(const ModuleNameGuard &) = delete;

private:
    uint32_t index_;
    const char *previous_;
};

// A module that cannot be found, or that lacks the entry points, fails allocation at the depths
// it serves with its own code and leaves the record without storage; the other module's depths
// still allocate.
TEST(CodecStorageModules, MissingModule) {
    struct Case {
        uint32_t index;
        const char *file;
        int32_t refused_bpp;
        Z_STATUS code;
        int32_t other_bpp;
    };
    const Case cases[] = {
        {kBitonalModule, "/nonexistent/NXZFFAX14NU.DLL", 1, Z_ERR_FAX_CODEC_MODULE, 8},
        {kBitonalModule, "libm.so.6", 1, Z_ERR_FAX_CODEC_MODULE, 24},
        {kContoneModule, "/nonexistent/NXZFQPK14NU.DLL", 8, Z_ERR_CODEC_MODULE, 1},
        {kContoneModule, "libm.so.6", 24, Z_ERR_CODEC_MODULE, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const uint32_t other = module_for(c.other_bpp);
        if (!module_available(other)) continue;
        ModuleNameGuard guard(c.index, c.file);
        BitmapHandle bm{};
        ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 16, 20, c.refused_bpp), Z_SUCCESS);
        EXPECT_EQ(Z_AllocateBitmap(&bm, Z_MEM_SUPER_COMPRESSED), c.code);
        EXPECT_EQ(bm.Flags & 0xD517u, 0u);
        EXPECT_EQ(bm.Data, nullptr);
        EXPECT_EQ(bm.LevelMap, nullptr);
        // The record keeps its geometry, so the caller can fall back to another kind.
        EXPECT_EQ(bm.Size, bm.BytesPerLine * 20);
        EXPECT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
        Z_FreeBitmap(&bm);
        const auto state = codec_module_state(c.index);
        EXPECT_EQ(state.references, 0u);
        EXPECT_FALSE(state.loaded);

        CodecBitmap ok(16, 20, c.other_bpp);
        EXPECT_EQ(ok.status(), Z_SUCCESS);
    }
}

// Strips whose buffers cannot be sized fail with Z_ERR_NO_MEMORY, give the module back and leave
// the record's geometry (Size included) as it was.
TEST(CodecStorage, UnsizableStripsFailCleanly) {
    REQUIRE_MODULE(kContoneModule);
    BitmapHandle bm{};
    // 300 000 000 bytes per row: 16 rows of it do not fit a 32-bit block size.
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 100000000, 1, 24), Z_SUCCESS);
    const uint32_t size = bm.Size;
    EXPECT_EQ(Z_AllocateBitmap(&bm, Z_MEM_SUPER_COMPRESSED), Z_ERR_NO_MEMORY);
    EXPECT_EQ(bm.Size, size);
    EXPECT_EQ(bm.Flags & 0xD517u, 0u);
    EXPECT_EQ(bm.Data, nullptr);
    EXPECT_EQ(codec_module_state(kContoneModule).references, 0u);
    EXPECT_FALSE(codec_module_state(kContoneModule).loaded);
}

// ---- Height changes ----------------------------------------------------------------------------

struct HeightCase {
    const char *name;
    int32_t bpp;
    int32_t height;
    std::vector<int32_t> steps;
    int32_t touch_before;  // row read before each step: decides which strip is cached and dirty
};

void PrintTo(const HeightCase &c, std::ostream *os) {
    *os << c.name;
}

class CodecStorageHeight : public ::testing::TestWithParam<HeightCase> {
protected:
    void SetUp() override { REQUIRE_MODULE(module_for(GetParam().bpp)); }
};

// Kept rows keep their contents, added rows read as zeros, strips follow ceil(h / 16) with a
// short last strip, Size stays the sum of the stored strips.
TEST_P(CodecStorageHeight, KeepsRowsAndZeroFillsNewOnes) {
    const HeightCase &c = GetParam();
    CodecBitmap b(45, c.height, c.bpp);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    std::mt19937 rng(5);
    Model model = zero_model(*b);
    fill_runs(model.bytes.data(), model.bytes.size(), rng);
    ASSERT_EQ(
        Z_PutBitmapRow(b.get(), model.bytes.data(), 0, static_cast<uint32_t>(model.bytes.size())),
        static_cast<int32_t>(model.bytes.size()));

    for (int32_t h : c.steps) {
        SCOPED_TRACE(testing::Message() << "to " << h << " rows");
        expect_rows(b.get(), model, {std::min(c.touch_before, b->Height - 1)});
        ASSERT_EQ(z::store::change_codec_height(*b, h), Z_SUCCESS);
        EXPECT_EQ(b->Height, h);
        model.bytes.resize(size_t{model.bpl} * h, 0);
        const uint32_t strips = static_cast<uint32_t>((h + 15) / 16);
        ASSERT_EQ(b.desc().StripCount, strips);
        for (uint32_t s = 0; s + 1 < strips; ++s) EXPECT_EQ(b.strip(s).StripRows, 16u);
        EXPECT_EQ(b.strip(strips - 1).StripRows, static_cast<uint32_t>(h) - 16 * (strips - 1));
        EXPECT_EQ(b->Size, packed_total(b));
        std::vector<int32_t> order = shuffled_rows(h, rng);
        expect_rows(b.get(), model, order);
        // New rows take writes like any other.
        const int32_t y = h - 1;
        fill_random(model.row(y), model.bpl, rng);
        ASSERT_EQ(Z_PutBitmapRow(b.get(), model.row(y), y, b.bpl()), static_cast<int32_t>(b.bpl()));
    }
    ASSERT_EQ(z::store::flush_codec(*b), Z_SUCCESS);
    EXPECT_EQ(b->Size, packed_total(b));
    expect_rows(b.get(), model, shuffled_rows(b->Height, rng));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CodecStorageHeight,
    ::testing::Values(HeightCase{"grow_40_to_70_last_cached", 24, 40, {70}, 39},
                      HeightCase{"grow_40_to_70_last_stored", 24, 40, {70}, 0},
                      HeightCase{"grow_within_strip", 8, 40, {45, 48}, 0},
                      HeightCase{"grow_within_strip_cached", 8, 40, {45, 48}, 47},
                      HeightCase{"shrink_to_middle_of_strip", 8, 40, {20}, 0},
                      HeightCase{"shrink_drops_cached_strip", 8, 40, {20}, 39},
                      HeightCase{"shrink_then_grow", 1, 40, {33, 8, 1, 30}, 5},
                      HeightCase{"shrink_then_grow_last_cached", 1, 17, {16, 40, 18}, 100},
                      HeightCase{"grow_from_one_row", 24, 1, {16, 17, 64}, 0}),
    [](const testing::TestParamInfo<HeightCase> &info) { return std::string(info.param.name); });

// A height below one row is refused and changes nothing.
TEST(CodecStorage, HeightBelowOneRowIsRefused) {
    REQUIRE_MODULE(kContoneModule);
    CodecBitmap b(10, 20, 8);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    EXPECT_EQ(z::store::change_codec_height(*b, 0), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(z::store::change_codec_height(*b, -16), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(b->Height, 20);
    EXPECT_EQ(b.desc().StripCount, 2u);
}

// Regression cases: a height change that fails on a strip that does not decode leaves the bitmap
// exactly as it was -- height, strips, row counts, Size, the changed cached strip -- and every
// other row readable; a later change to a sound shape then works.
TEST(CodecStorage, FailedHeightChangeLeavesTheBitmap) {
    struct Case {
        const char *name;
        int32_t height;
        uint32_t damaged;   // strip whose compressed data is damaged
        int32_t dirty_row;  // a row written just before, left in the cache
        int32_t new_height;
        int32_t retry_height;  // a change that needs no damaged strip
    };
    const Case cases[] = {
        {"shrink_69_to_1_dirty_cut_strip", 69, 0, 40, 1, 33},
        {"shrink_69_to_20_dirty_kept_strip", 69, 1, 5, 20, 64},
        {"grow_40_to_70_last_damaged", 40, 2, 17, 70, 17},
        {"grow_within_last_strip", 40, 2, 0, 44, 16},
    };
    REQUIRE_MODULE(kContoneModule);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CodecBitmap b(37, c.height, 8);
        ASSERT_EQ(b.status(), Z_SUCCESS);
        Model model = filled_and_stored(b, 31);
        std::mt19937 rng(32);
        fill_runs(model.row(c.dirty_row), model.bpl, rng);
        ASSERT_EQ(Z_PutBitmapRow(b.get(), model.row(c.dirty_row), c.dirty_row, b.bpl()),
                  static_cast<int32_t>(b.bpl()));
        StripEntry &bad = b.strip(c.damaged);
        ASSERT_NE(bad.StripMapping, 0u);
        for (uint32_t i = 0; i < bad.StripPackedSize; i += 5) bad.StripView[i] ^= 0x5A;

        const uint32_t strips = b.desc().StripCount;
        std::vector<uint32_t> rows_before;
        for (uint32_t i = 0; i < strips; ++i) rows_before.push_back(b.strip(i).StripRows);
        const uint32_t size_before = b->Size;
        const int32_t cached_before = b.desc().CachedFirstRow;

        EXPECT_EQ(Z_ChangeBitmapHeight(b.get(), c.new_height), Z_ERR_CODEC_FAILED);
        EXPECT_EQ(b->Height, c.height);
        ASSERT_EQ(b.desc().StripCount, strips);
        for (uint32_t i = 0; i < strips; ++i) EXPECT_EQ(b.strip(i).StripRows, rows_before[i]) << i;
        EXPECT_EQ(b->Size, size_before);
        EXPECT_EQ(b.desc().CachedFirstRow, cached_before);
        EXPECT_NE(b.desc().CacheDirty, 0u);
        std::vector<int32_t> sound;
        for (int32_t y = 0; y < c.height; ++y) {
            if (static_cast<uint32_t>(y / 16) != c.damaged) sound.push_back(y);
        }
        expect_rows(b.get(), model, sound);

        ASSERT_EQ(Z_ChangeBitmapHeight(b.get(), c.retry_height), Z_SUCCESS);
        model.bytes.resize(size_t{model.bpl} * c.retry_height, 0);
        sound.clear();
        for (int32_t y = 0; y < c.retry_height; ++y) {
            if (static_cast<uint32_t>(y / 16) != c.damaged) sound.push_back(y);
        }
        expect_rows(b.get(), model, sound);
    }
}

// A strip that no longer decodes fails every move into other storage: the bitmap keeps its
// strips and the rows that still decode; nothing is left allocated.
TEST(CodecStorage, DamagedStripFailsStorageChanges) {
    REQUIRE_MODULE(kBitonalModule);
    CodecBitmap b(64, 40, 1);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    Model model = filled_and_stored(b, 41);
    StripEntry &s1 = b.strip(1);
    for (uint32_t i = 0; i < s1.StripPackedSize; i += 5) s1.StripView[i] ^= 0x5A;
    const Z_HANDLE strip0 = b.strip(0).StripMapping;

    EXPECT_EQ(Z_ChangeBitmapCompression(b.get(), 0), Z_ERR_CODEC_FAILED);
    EXPECT_EQ(Z_ChangeBitmapCompression(b.get(), 1), Z_ERR_CODEC_FAILED);
    EXPECT_EQ(Z_ToggleBitmapCompression(b.get()), Z_ERR_CODEC_FAILED);
    EXPECT_EQ(Z_SetBitmapMemoryInfo(b.get(), Z_MEM_DISK, 0, 0, 0, 0, 0, Z_MEMINFO_TYPE),
              Z_ERR_CODEC_FAILED);
    BitmapHandle copy{};
    EXPECT_EQ(Z_CopyBitmap(&copy, b.get(), Z_BITMAPHANDLE_SIZE), Z_ERR_CODEC_FAILED);
    EXPECT_EQ(copy.Flags & Z_FLAG_ALLOCATED, 0u);
    EXPECT_EQ(b->Flags & Z_FLAG_SUPER_COMPRESSED, Z_FLAG_SUPER_COMPRESSED);
    EXPECT_EQ(b.strip(0).StripMapping, strip0);
    std::vector<int32_t> sound;
    for (int32_t y = 0; y < 40; ++y) {
        if (y / 16 != 1) sound.push_back(y);
    }
    expect_rows(b.get(), model, sound);
    EXPECT_EQ(codec_module_state(kBitonalModule).references, 1u);
}

// ---- Storage changes ----------------------------------------------------------------------------

// Seeded rows with the bits past the last pixel zero: run-length storage keeps pixels only.
void fill_pixels(Model &model, int32_t y, int32_t width, int32_t bpp, std::mt19937 &rng) {
    uint8_t *row = model.row(y);
    fill_runs(row, model.bpl, rng);
    const uint64_t bits = uint64_t(width) * static_cast<uint32_t>(bpp);
    if (bits % 8 != 0) row[bits / 8] &= static_cast<uint8_t>(0xFF00u >> (bits % 8));
    std::memset(row + (bits + 7) / 8, 0, model.bpl - (bits + 7) / 8);
}

// A bitmap in `type` storage filled with seeded rows; the model receives them.
BitmapHandle filled_bitmap(int32_t width, int32_t height, int32_t bpp, uint32_t type,
                           Model *model) {
    BitmapHandle bm{};
    EXPECT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, width, height, bpp), Z_SUCCESS);
    EXPECT_EQ(Z_AllocateBitmap(&bm, type), Z_SUCCESS);
    *model = zero_model(bm);
    std::mt19937 rng(static_cast<uint32_t>(width * 131 + height * 7 + bpp));
    for (int32_t y = 0; y < height; ++y) {
        fill_pixels(*model, y, width, bpp, rng);
        EXPECT_EQ(Z_PutBitmapRow(&bm, model->row(y), y, bm.BytesPerLine),
                  static_cast<int32_t>(bm.BytesPerLine));
    }
    return bm;
}

uint32_t memory_type(BitmapHandle *bm) {
    uint32_t type = 0;
    EXPECT_EQ(Z_GetBitmapMemoryInfo(bm, &type, nullptr, nullptr, nullptr, nullptr, nullptr),
              Z_SUCCESS);
    return type;
}

// Moving pixels into codec storage and out again keeps every pixel, through each way a caller has
// of asking for it; rows written while codec-compressed (still in the cache) move along too.
TEST(CodecStorage, StorageChangesKeepPixels) {
    struct Step {
        enum { Compression, MemoryInfo, Toggle } how;
        uint32_t arg;       // compression mode or memory type
        uint32_t expected;  // memory type afterwards
    };
    struct Case {
        const char *name;
        int32_t bpp;
        uint32_t start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"conventional_24",
         24,
         Z_MEM_CONVENTIONAL,
         {{Step::Compression, 2, 0x400}, {Step::Compression, 0, 1}}},
        {"conventional_8_via_memory_info",
         8,
         Z_MEM_CONVENTIONAL,
         {{Step::MemoryInfo, 0x400, 0x400},
          {Step::MemoryInfo, 0x80, 0x80},
          {Step::Compression, 2, 0x400},
          {Step::MemoryInfo, 1, 1}}},
        {"disk_8", 8, Z_MEM_DISK, {{Step::Compression, 2, 0x400}, {Step::Compression, 0, 1}}},
        {"bitonal_through_run_lengths",
         1,
         Z_MEM_CONVENTIONAL,
         {{Step::Compression, 2, 0x400},
          {Step::Compression, 1, 0x200},
          {Step::Compression, 2, 0x400},
          {Step::Toggle, 0, 1},
          {Step::Compression, 2, 0x400},
          {Step::Toggle, 0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!module_available(module_for(c.bpp))) continue;
        Model model{};
        BitmapHandle bm = filled_bitmap(53, 45, c.bpp, c.start, &model);
        std::mt19937 rng(17);
        for (const Step &st : c.steps) {
            SCOPED_TRACE(testing::Message() << "to " << st.expected);
            Z_STATUS s = Z_ERR_INVALID_PARAMETER;
            if (st.how == Step::Compression) s = Z_ChangeBitmapCompression(&bm, st.arg);
            if (st.how == Step::MemoryInfo) {
                s = Z_SetBitmapMemoryInfo(&bm, st.arg, 0, 0, 0, 0, 0, Z_MEMINFO_TYPE);
            }
            if (st.how == Step::Toggle) s = Z_ToggleBitmapCompression(&bm);
            ASSERT_EQ(s, Z_SUCCESS);
            ASSERT_EQ(memory_type(&bm), st.expected);
            expect_rows(&bm, model, shuffled_rows(bm.Height, rng));
            // A changed row in the new storage, left for the next change to carry.
            const int32_t y = static_cast<int32_t>(rng() % 45);
            fill_pixels(model, y, bm.Width, c.bpp, rng);
            ASSERT_EQ(Z_PutBitmapRow(&bm, model.row(y), y, bm.BytesPerLine),
                      static_cast<int32_t>(bm.BytesPerLine));
        }
        expect_rows(&bm, model, shuffled_rows(bm.Height, rng));
        Z_FreeBitmap(&bm);
        EXPECT_EQ(codec_module_state(module_for(c.bpp)).references, 0u);
    }
}

// Through the export: 40 to 70 rows gives 5 strips, the last of 6 rows, the new rows zeros; the
// row-offset cache restarts at row 0.
TEST(CodecStorage, ChangeHeightExport) {
    REQUIRE_MODULE(kContoneModule);
    CodecBitmap b(30, 40, 24);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    Model model = zero_model(*b);
    std::mt19937 rng(23);
    fill_runs(model.bytes.data(), model.bytes.size(), rng);
    const auto total = static_cast<uint32_t>(model.bytes.size());
    ASSERT_EQ(Z_PutBitmapRow(b.get(), model.bytes.data(), 0, total), static_cast<int32_t>(total));
    b->CachedRow = 7;
    ASSERT_EQ(Z_ChangeBitmapHeight(b.get(), 70), Z_SUCCESS);
    EXPECT_EQ(b->Height, 70);
    EXPECT_EQ(b->CachedRow, 0);
    ASSERT_EQ(b.desc().StripCount, 5u);
    EXPECT_EQ(b.strip(4).StripRows, 6u);
    EXPECT_EQ(b.strip(2).StripRows, 16u);
    model.bytes.resize(size_t{model.bpl} * 70, 0);
    expect_rows(b.get(), model, shuffled_rows(70, rng));
    ASSERT_EQ(Z_ChangeBitmapHeight(b.get(), 10), Z_SUCCESS);
    model.bytes.resize(size_t{model.bpl} * 10);
    EXPECT_EQ(b.desc().StripCount, 1u);
    EXPECT_EQ(b->Size, packed_total(b));
    expect_rows(b.get(), model, shuffled_rows(10, rng));
}

// ---- Copies ------------------------------------------------------------------------------------

// Rows written just before a copy (still in the cache) arrive in the copy; the source's strips
// hold them afterwards and Size counts them, also when the copy never needed another strip.
TEST(CodecStorage, CopyFlushesTheCache) {
    struct Case {
        int32_t bpp;
        int32_t height;
        std::vector<int32_t> written;
    };
    const Case cases[] = {
        {1, 40, {0, 17, 38, 39}}, {8, 40, {39, 2}}, {24, 40, {20, 0}},
        {1, 12, {3, 11}},         {8, 16, {0, 15}}, {24, 9, {8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bpp, " << c.height << " rows");
        if (!module_available(module_for(c.bpp))) continue;
        CodecBitmap b(37, c.height, c.bpp);
        ASSERT_EQ(b.status(), Z_SUCCESS);
        std::mt19937 rng(13);
        Model model = zero_model(*b);
        for (int32_t y : c.written) {
            fill_random(model.row(y), model.bpl, rng);
            ASSERT_EQ(Z_PutBitmapRow(b.get(), model.row(y), y, b.bpl()),
                      static_cast<int32_t>(b.bpl()));
        }
        ASSERT_NE(b.desc().CacheDirty, 0u);

        BitmapHandle copy{};
        ASSERT_EQ(Z_CopyBitmap(&copy, b.get(), Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
        EXPECT_EQ(b.desc().CacheDirty, 0u);
        EXPECT_GT(b->Size, 0u);
        EXPECT_EQ(b->Size, packed_total(b));
        for (int32_t y : c.written)
            EXPECT_NE(b.strip(static_cast<uint32_t>(y / 16)).StripMapping, 0u);
        expect_rows(&copy, model, shuffled_rows(c.height, rng));
        Z_FreeBitmap(&copy);
        expect_rows(b.get(), model, shuffled_rows(c.height, rng));
    }
}

}  // namespace
