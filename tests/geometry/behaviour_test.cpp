// Flip, reverse and the bitmap turns beyond the pixels: the view-perspective direction rule,
// compressed run lists, progress and stopping, the display module's hooks, overlays that follow
// the bitmap, and the turned record's fields.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "geometry/picture.h"
#include "geometry/turn.h"
#include "rows/rle_codec.h"
#include "store/rle_store.h"
#include "support/progress_recorder.h"

namespace geometry_test {
namespace {

// A conventional bitmap with random pixels in the given perspective.
struct Filled {
    Filled(int32_t w, int32_t h, int32_t bpp, uint32_t view, Kind kind = Kind::Conventional)
        : pic(kind, w, h, bpp), grid(random_grid(w, h, bpp, 17u * w + h)) {
        EXPECT_EQ(pic.status(), Z_SUCCESS);
        pic.get()->ViewPerspective = view;
        EXPECT_TRUE(store_grid(pic.get(), grid));
    }
    BitmapHandle *get() { return pic.get(); }
    Picture pic;
    Grid grid;
};

// ---- Direction rule ---------------------------------------------------------------------------

TEST(DirectionRule, TransposedPerspectiveSwapsFlipAndReverse) {
    for (uint32_t view : {5u, 6u, 7u, 8u}) {
        Filled f(7, 5, 8, view);
        ASSERT_EQ(Z_FlipBitmap(f.get()), Z_SUCCESS);
        EXPECT_TRUE(load_grid(f.get()) == reversed(f.grid)) << "flip of view " << view;
        Filled r(7, 5, 8, view);
        ASSERT_EQ(Z_ReverseBitmap(r.get()), Z_SUCCESS);
        EXPECT_TRUE(load_grid(r.get()) == flipped(r.grid)) << "reverse of view " << view;
        EXPECT_EQ(r.get()->ViewPerspective, view);
    }
}

// Perspectives 2, 4, 5 and 7 reach the display through a flip, so their stored pixels turn the
// other way; the others turn as asked.
TEST(DirectionRule, QuarterTurnOfFlippedPerspectives) {
    for (uint32_t view = 1; view <= 8; ++view) {
        const bool mirrored = view == 2 || view == 4 || view == 5 || view == 7;
        for (int32_t cw : {1, 0}) {
            Filled f(6, 3, 24, view);
            ASSERT_EQ(Z_RotateBitmap90(f.get(), cw, 0, 100), Z_SUCCESS);
            EXPECT_TRUE(load_grid(f.get()) == turned(f.grid, (cw != 0) != mirrored))
                << "view " << view << (cw ? " clockwise" : " counterclockwise");
            EXPECT_EQ(f.get()->ViewPerspective, view);
        }
    }
}

// ---- Compressed run lists ---------------------------------------------------------------------

std::vector<uint16_t> runs_of(BitmapHandle *bm, int32_t row) {
    const z::rows::RunSpan s = z::store::stored_runs(z::store::compressed_store(*bm), row);
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < s.count; ++i) out.push_back(s[i]);
    return out;
}

TEST(CompressedReverse, RunListsByFirstRunAndCount) {
    struct Case {
        const char *name;
        uint8_t bits;  // 6 pixels, MSB first
        std::vector<uint16_t> before, after;
    };
    const Case cases[] = {
        {"first run set, odd count", 0x30, {2, 2, 2}, {2, 2, 2}},
        {"first run set, even count: grows by one", 0x3C, {2, 4}, {0, 4, 2}},
        {"zero first run, even count: keeps its length", 0xCC, {0, 2, 2, 2}, {0, 2, 2, 2}},
        {"zero first run, odd count: loses the zero run", 0xC0, {0, 2, 4}, {4, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Picture pic(Kind::Compressed, 6, 1, 1);
        ASSERT_EQ(pic.status(), Z_SUCCESS);
        BitmapHandle *bm = pic.get();
        bm->ViewPerspective = Z_VIEW_TOP_LEFT;
        const uint8_t row[4] = {c.bits, 0, 0, 0};
        ASSERT_EQ(Z_PutBitmapRow(bm, row, 0, 4), 4);
        ASSERT_EQ(runs_of(bm, 0), c.before);
        ASSERT_EQ(Z_ReverseBitmap(bm), Z_SUCCESS);
        EXPECT_EQ(runs_of(bm, 0), c.after);
        ASSERT_EQ(Z_ReverseBitmap(bm), Z_SUCCESS);
        uint8_t back[4] = {};
        ASSERT_EQ(Z_GetBitmapRow(bm, back, 0, 4), 4);
        EXPECT_EQ(back[0] & 0xFC, c.bits);
    }
}

TEST(CompressedFlip, RowTableReorderedWithoutMovingRuns) {
    Filled f(20, 5, 1, Z_VIEW_TOP_LEFT, Kind::Compressed);
    const z::store::CompressedRow *rows = z::store::compressed_store(*f.get()).rows();
    std::vector<z::store::CompressedRow> before(rows, rows + 5);
    ASSERT_EQ(Z_FlipBitmap(f.get()), Z_SUCCESS);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(rows[r].block, before[4 - r].block);
        EXPECT_EQ(rows[r].runs, before[4 - r].runs);
    }
    EXPECT_TRUE(load_grid(f.get()) == flipped(f.grid));
}

// ---- Progress and stopping --------------------------------------------------------------------

class Progress : public test_support::ProgressTest {};

TEST_F(Progress, FlipCountsRowPairsAndReverseRows) {
    Filled f(8, 5, 8, Z_VIEW_TOP_LEFT);
    ASSERT_EQ(Z_FlipBitmap(f.get()), Z_SUCCESS);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 33, 66})) << "3 steps, 2 pairs exchanged";
    rec_.seen.clear();
    ASSERT_EQ(Z_ReverseBitmap(f.get()), Z_SUCCESS);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 20, 40, 60, 80, 100}));
}

TEST_F(Progress, QuarterTurnReportsWithinItsSpan) {
    Filled f(8, 4, 8, Z_VIEW_TOP_LEFT);
    ASSERT_EQ(Z_RotateBitmap90(f.get(), 1, 10, 30), Z_SUCCESS);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{10, 15, 20, 25, 30}));
    rec_.seen.clear();
    ASSERT_EQ(z::geometry::rotate_bitmap_180(f.get(), 50, 53), Z_SUCCESS);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{50, 51, 52, 53})) << "8 rows: 4 pairs over 3 points";
}

TEST_F(Progress, StoppedFlipKeepsRowsDoneAndSkipsHooks) {
    Filled f(8, 6, 8, Z_VIEW_TOP_LEFT);
    rec_.stop_at = 33;
    rec_.answer = 7;
    EXPECT_EQ(Z_FlipBitmap(f.get()), 7);
    Grid partial = f.grid;
    for (int32_t x = 0; x < 8; ++x) std::swap(partial.px[x], partial.px[5 * 8 + x]);
    EXPECT_TRUE(load_grid(f.get()) == partial) << "only the first pair exchanged";
}

TEST_F(Progress, StoppedQuarterTurnLeavesTheRecord) {
    for (Kind kind : {Kind::Conventional, Kind::Compressed}) {
        Filled f(8, 6, 1, Z_VIEW_TOP_LEFT, kind);
        const BitmapHandle before = *f.get();
        rec_.stop_at = 50;
        rec_.answer = -77;
        EXPECT_EQ(Z_RotateBitmap90(f.get(), 1, 0, 100), -77);
        EXPECT_EQ(std::memcmp(&before, f.get(), sizeof before), 0) << kind_name(kind);
        EXPECT_TRUE(load_grid(f.get()) == f.grid);
    }
}

// The codec-strip flip and half turn build a reversed copy: stopped, they leave the bitmap as it
// was.
TEST_F(Progress, StoppedCodecCopyLeavesTheRecord) {
    if (!kind_supports(Kind::Codec, 8, 40)) GTEST_SKIP() << "codec module not built";
    orva_test::TempDirGuard temp;
    Filled f(20, 40, 8, Z_VIEW_TOP_LEFT, Kind::Codec);
    ASSERT_EQ(Z_FlipBitmap(f.get()), Z_SUCCESS) << "stores every strip";
    ASSERT_EQ(Z_FlipBitmap(f.get()), Z_SUCCESS);
    const BitmapHandle before = *f.get();
    rec_.stop_at = 50;
    rec_.answer = 3;
    EXPECT_EQ(Z_FlipBitmap(f.get()), 3);
    EXPECT_EQ(z::geometry::rotate_bitmap_180(f.get(), 0, 100), 3);
    EXPECT_EQ(std::memcmp(&before, f.get(), sizeof before), 0);
    EXPECT_TRUE(load_grid(f.get()) == f.grid);
}

// ---- Hooks ------------------------------------------------------------------------------------

struct HookLog {
    std::vector<int> slots;
    std::vector<int32_t> args;
    Z_STATUS answer = Z_SUCCESS;
};
HookLog g_log;

Z_STATUS after_mirror(BitmapHandle *) {
    g_log.slots.push_back(0);
    return g_log.answer;
}
Z_STATUS after_flip(BitmapHandle *) {
    g_log.slots.push_back(18);
    return g_log.answer;
}
Z_STATUS rotate_region(BitmapHandle *, int32_t w, int32_t h, int32_t angle) {
    g_log.slots.push_back(12);
    g_log.args.insert(g_log.args.end(), {w, h, angle});
    return g_log.answer;
}

class Hooks : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = {};
        DisDispatch table{};
        table.Entry[0] = reinterpret_cast<Z_DIS_ENTRY>(after_mirror);
        table.Entry[12] = reinterpret_cast<Z_DIS_ENTRY>(rotate_region);
        table.Entry[18] = reinterpret_cast<Z_DIS_ENTRY>(after_flip);
        Z_SetDisDispatch(&table);
    }
    void TearDown() override {
        DisDispatch empty{};
        Z_SetDisDispatch(&empty);
    }
};

TEST_F(Hooks, EachOperationCallsItsSlot) {
    orva_test::TempDirGuard temp;
    std::vector<Kind> kinds = {Kind::Conventional, Kind::Compressed};
    if (kind_supports(Kind::Codec, 1, 8)) kinds.push_back(Kind::Codec);
    for (Kind kind : kinds) {
        SCOPED_TRACE(kind_name(kind));
        Filled f(9, 8, 1, Z_VIEW_TOP_LEFT, kind);
        g_log = {};
        ASSERT_EQ(Z_FlipBitmap(f.get()), Z_SUCCESS);
        ASSERT_EQ(Z_ReverseBitmap(f.get()), Z_SUCCESS);
        ASSERT_EQ(z::geometry::rotate_bitmap_180(f.get(), 0, 100), Z_SUCCESS);
        ASSERT_EQ(Z_RotateBitmap90(f.get(), 1, 0, 100), Z_SUCCESS);
        ASSERT_EQ(Z_RotateBitmap90(f.get(), 0, 0, 100), Z_SUCCESS);
        EXPECT_EQ(g_log.slots, (std::vector<int>{18, 0, 12, 12, 12}));
        EXPECT_EQ(g_log.args, (std::vector<int32_t>{9, 8, 18000, 9, 8, 9000, 8, 9, -9000}));
    }
}

TEST_F(Hooks, HookAnswerIsTheStatus) {
    Filled f(9, 8, 8, Z_VIEW_TOP_LEFT);
    g_log.answer = -42;
    EXPECT_EQ(Z_FlipBitmap(f.get()), -42);
    EXPECT_EQ(Z_ReverseBitmap(f.get()), -42);
    const BitmapHandle before = *f.get();
    EXPECT_EQ(Z_RotateBitmap90(f.get(), 1, 0, 100), -42);
    EXPECT_EQ(std::memcmp(&before, f.get(), sizeof before), 0) << "a failed turn keeps the record";
}

// ---- Overlays ---------------------------------------------------------------------------------

// Gives `bm` an overlay set whose entry 0 holds a 1-bit overlay of w x h at (x, y).
BitmapHandle *add_overlay(BitmapHandle *bm, int32_t w, int32_t h, uint32_t view, int32_t x,
                          int32_t y, uint32_t flags) {
    auto *set = static_cast<OverlaySet *>(Z_OsAllocInit(sizeof(OverlaySet), 1));
    set->StructSize = Z_OVERLAYSET_SIZE;
    auto *ov = static_cast<BitmapHandle *>(Z_OsAllocInit(sizeof(BitmapHandle), 1));
    EXPECT_EQ(Z_InitBitmap(ov, Z_BITMAPHANDLE_SIZE, w, h, 1), Z_SUCCESS);
    EXPECT_EQ(Z_AllocateBitmap(ov, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    ov->ViewPerspective = view;
    set->Entry[0].Bitmap = ov;
    set->Entry[0].Flags = flags;
    set->Entry[0].X = x;
    set->Entry[0].Y = y;
    bm->Overlays = set;
    return ov;
}

TEST(Overlays, FollowFlipAndReverse) {
    Picture pic(Kind::Conventional, 50, 100, 8);
    BitmapHandle *bm = pic.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    BitmapHandle *ov = add_overlay(bm, 10, 20, Z_VIEW_TOP_LEFT, 5, 0, Z_OVERLAY_FOLLOWS_BITMAP);
    const Grid g = random_grid(10, 20, 1, 9);
    ASSERT_TRUE(store_grid(ov, g));
    ASSERT_EQ(Z_FlipBitmap(bm), Z_SUCCESS);
    EXPECT_EQ(bm->Overlays->Entry[0].Y, 80);
    EXPECT_EQ(bm->Overlays->Entry[0].X, 5);
    EXPECT_TRUE(load_grid(ov) == flipped(g)) << "the overlay is flipped too";
    ASSERT_EQ(Z_ReverseBitmap(bm), Z_SUCCESS);
    EXPECT_EQ(bm->Overlays->Entry[0].X, 35);
    EXPECT_TRUE(load_grid(ov) == reversed(flipped(g)));
}

TEST(Overlays, ExtentsFollowPerspectives) {
    // A transposed owner: its displayed height is its Width (60); a transposed overlay of 10 x 20
    // shows 10 rows.
    Picture pic(Kind::Conventional, 60, 30, 8);
    BitmapHandle *bm = pic.get();
    bm->ViewPerspective = Z_VIEW_LEFT_TOP;
    add_overlay(bm, 10, 20, Z_VIEW_LEFT_TOP, 0, 4, Z_OVERLAY_FOLLOWS_BITMAP);
    ASSERT_EQ(Z_FlipBitmap(bm), Z_SUCCESS);
    EXPECT_EQ(bm->Overlays->Entry[0].Y, 60 - 4 - 10);
}

TEST(Overlays, OnlyFollowingOverlaysMove) {
    Picture pic(Kind::Conventional, 50, 100, 8);
    BitmapHandle *bm = pic.get();
    bm->ViewPerspective = Z_VIEW_TOP_LEFT;
    add_overlay(bm, 10, 20, Z_VIEW_TOP_LEFT, 5, 0, 0);
    ASSERT_EQ(Z_FlipBitmap(bm), Z_SUCCESS);
    EXPECT_EQ(bm->Overlays->Entry[0].Y, 0);
    bm->Overlays->StructSize = 12;
    EXPECT_EQ(Z_FlipBitmap(bm), Z_ERR_BAD_STRUCT_SIZE);
    bm->Overlays->StructSize = Z_OVERLAYSET_SIZE;
}

// ---- Records ----------------------------------------------------------------------------------

TEST(Records, QuarterTurnExchangesGeometryAndKeepsAttributes) {
    Filled f(7, 3, 8, Z_VIEW_BOTTOM_LEFT);
    BitmapHandle *bm = f.get();
    bm->XResolution = 300;
    bm->YResolution = 150;
    PaletteEntry *palette = bm->Palette;
    ASSERT_EQ(Z_RotateBitmap90(bm, 1, 0, 100), Z_SUCCESS);
    EXPECT_EQ(bm->Width, 3);
    EXPECT_EQ(bm->Height, 7);
    EXPECT_EQ(bm->BytesPerLine, 4u);
    EXPECT_EQ(bm->XResolution, 150);
    EXPECT_EQ(bm->YResolution, 300);
    EXPECT_EQ(bm->Palette, palette);
    EXPECT_EQ(bm->ViewPerspective, uint32_t{Z_VIEW_BOTTOM_LEFT});
}

TEST(Records, ArgumentChecks) {
    EXPECT_EQ(Z_FlipBitmap(nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_ReverseBitmap(nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_RotateBitmap90(nullptr, 1, 0, 100), Z_ERR_INVALID_BITMAP);
    EXPECT_EQ(z::geometry::rotate_bitmap_180(nullptr, 0, 100), Z_ERR_INVALID_BITMAP);
    BitmapHandle bm;
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 4, 4, 8), Z_SUCCESS);
    EXPECT_EQ(Z_FlipBitmap(&bm), Z_ERR_INVALID_PARAMETER) << "unallocated";
    EXPECT_EQ(Z_ReverseBitmap(&bm), Z_ERR_NO_BITMAP) << "unallocated";
    EXPECT_EQ(Z_RotateBitmap90(&bm, 1, 0, 100), Z_ERR_NO_BITMAP) << "unallocated";
    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    bm.StructSize = 100;
    EXPECT_EQ(Z_FlipBitmap(&bm), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(Z_ReverseBitmap(&bm), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(Z_RotateBitmap90(&bm, 1, 0, 100), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(z::geometry::rotate_bitmap_180(&bm, 0, 100), Z_ERR_BAD_STRUCT_SIZE);
    bm.StructSize = Z_BITMAPHANDLE_SIZE;
    Z_FreeBitmap(&bm);
}

}  // namespace
}  // namespace geometry_test
