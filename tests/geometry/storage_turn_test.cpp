// The quarter turns that keep their storage kind (compressed rows turned run by run, codec strips
// 16 columns at a time), which the bitmap turn takes only for pictures above the uncompressed
// limit: called directly on small pictures, against the reference turn.
#include <gtest/gtest.h>

#include <cstring>

#include "geometry/picture.h"
#include "geometry/turn.h"
#include "rows/rle_codec.h"
#include "store/duplicate.h"
#include "store/record.h"
#include "store/rle_store.h"

namespace geometry_test {
namespace {

using z::geometry::SpanProgress;

// Turns `bm` into a new record of its own kind through `turn`; the result is checked and freed.
template <class Turn>
void expect_kind_kept_turn(BitmapHandle *bm, const Grid &g, bool cw, Turn turn) {
    BitmapHandle dst;
    std::memset(&dst, 0, sizeof dst);
    ASSERT_EQ(z::store::dup_new_dim(&dst, bm, Z_BITMAPHANDLE_SIZE, bm->Height, bm->Width,
                                    bm->BitsPerPixel, Z_DUP_ALLOCATE),
              Z_SUCCESS);
    const uint32_t kind_flags = Z_FLAG_COMPRESSED | Z_FLAG_SUPER_COMPRESSED;
    EXPECT_EQ(dst.Flags & kind_flags, bm->Flags & kind_flags);
    SpanProgress progress(0, 100, 1);
    EXPECT_EQ(turn(*bm, dst, cw, progress), Z_SUCCESS);
    EXPECT_TRUE(load_grid(&dst) == turned(g, cw)) << (cw ? "clockwise" : "counterclockwise");
    (void)z::store::free_duplicate(&dst, Z_DUP_ALLOCATE);
}

TEST(KindKeepingTurns, CompressedRowsRunByRun) {
    struct Case {
        int32_t width, height;
    };
    for (Case c : {Case{1, 1}, Case{9, 5}, Case{70, 33}, Case{128, 3}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        Picture pic(Kind::Compressed, c.width, c.height, 1);
        ASSERT_EQ(pic.status(), Z_SUCCESS);
        const Grid g = random_grid(c.width, c.height, 1, 11u + c.width);
        ASSERT_TRUE(store_grid(pic.get(), g));
        for (bool cw : {true, false}) {
            expect_kind_kept_turn(pic.get(), g, cw, z::geometry::turn_compressed_rows);
        }
    }
}

// A destination row longer than one run can hold: the run is cut into 65535, 0, rest.
TEST(KindKeepingTurns, CompressedColumnLongerThanOneRun) {
    Picture pic(Kind::Compressed, 2, 70000, 1);
    ASSERT_EQ(pic.status(), Z_SUCCESS);
    Grid g{2, 70000, std::vector<uint64_t>(140000, 0)};
    for (int32_t y = 0; y < g.height; ++y) g.px[size_t(y) * 2 + 1] = 1;
    ASSERT_TRUE(store_grid(pic.get(), g));
    BitmapHandle dst;
    std::memset(&dst, 0, sizeof dst);
    ASSERT_EQ(
        z::store::dup_new_dim(&dst, pic.get(), Z_BITMAPHANDLE_SIZE, 70000, 2, 1, Z_DUP_ALLOCATE),
        Z_SUCCESS);
    SpanProgress progress(0, 100, 1);
    ASSERT_EQ(z::geometry::turn_compressed_rows(*pic.get(), dst, true, progress), Z_SUCCESS);
    const z::store::CompressedStore &d = z::store::compressed_store(dst);
    const z::rows::RunSpan zeros = z::store::stored_runs(d, 0);
    ASSERT_EQ(zeros.count, 3u);
    EXPECT_EQ(zeros[0], 65535);
    EXPECT_EQ(zeros[1], 0);
    EXPECT_EQ(zeros[2], 70000 - 65535);
    const z::rows::RunSpan ones = z::store::stored_runs(d, 1);
    ASSERT_EQ(ones.count, 4u);
    EXPECT_EQ(ones[0], 0);
    EXPECT_EQ(ones[1], 65535);
    EXPECT_EQ(ones[2], 0);
    EXPECT_EQ(ones[3], 70000 - 65535);
    EXPECT_TRUE(load_grid(&dst) == turned(g, true));
    (void)z::store::free_duplicate(&dst, Z_DUP_ALLOCATE);
}

// Run lists kept as a caller gave them need not add up to the width: the turn, the reverse and the
// half turn take each row as exactly Width pixels, as every reader does.
TEST(KindKeepingTurns, UnevenStoredRunLists) {
    Picture pic(Kind::Compressed, 10, 3, 1);
    ASSERT_EQ(pic.status(), Z_SUCCESS);
    BitmapHandle *bm = pic.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    // Row 0: 2 zeros, 3 ones, then nothing (pixels 5..9 are 0). Row 1: 4 zeros, 20 ones (cut at
    // 10). Row 2: a 0-run of 0, 1 one, a 0-run of 3 (pixels 4..9 are 0).
    std::vector<uint8_t> encoded;
    auto put = [&](std::initializer_list<uint16_t> runs) {
        const uint32_t n = uint32_t(runs.size());
        const uint8_t *c = reinterpret_cast<const uint8_t *>(&n);
        encoded.insert(encoded.end(), c, c + 4);
        for (uint16_t r : runs) {
            const uint8_t *b = reinterpret_cast<const uint8_t *>(&r);
            encoded.insert(encoded.end(), b, b + 2);
        }
    };
    put({2, 3});
    put({4, 20});
    put({0, 1, 3});
    std::vector<uint8_t> work(64);
    ASSERT_EQ(Z_PutBitmapRowCompressed(bm, work.data(), encoded.data(), 0, 3), Z_SUCCESS);
    const Grid g = load_grid(bm);
    ASSERT_EQ(g.at(4, 0), 1u);
    ASSERT_EQ(g.at(9, 1), 1u);
    for (bool cw : {true, false}) {
        expect_kind_kept_turn(bm, g, cw, z::geometry::turn_compressed_rows);
    }
    ASSERT_EQ(Z_ReverseBitmap(bm), Z_SUCCESS);
    EXPECT_TRUE(load_grid(bm) == reversed(g));
    ASSERT_EQ(z::geometry::rotate_bitmap_180(bm, 0, 100), Z_SUCCESS);
    EXPECT_TRUE(load_grid(bm) == flipped(g));
}

TEST(KindKeepingTurns, CodecStripsSixteenColumnsAtATime) {
    struct Case {
        int32_t width, height, bpp;
    };
    for (Case c : {Case{9, 5, 1}, Case{40, 33, 1}, Case{33, 20, 8}, Case{17, 40, 24}}) {
        if (!kind_supports(Kind::Codec, c.bpp, c.height)) GTEST_SKIP() << "codec module not built";
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.bpp << " bpp");
        Picture pic(Kind::Codec, c.width, c.height, c.bpp);
        ASSERT_EQ(pic.status(), Z_SUCCESS);
        const Grid g = random_grid(c.width, c.height, c.bpp, 3u + c.width);
        ASSERT_TRUE(store_grid(pic.get(), g));
        for (bool cw : {true, false}) {
            expect_kind_kept_turn(pic.get(), g, cw, z::geometry::turn_codec_strips);
        }
    }
}

}  // namespace
}  // namespace geometry_test
