// Changing storage: Z_SetBitmapMemoryInfo (rebuilds into another kind, tile re-balancing in place),
// Z_ChangeBitmapCompression and Z_ToggleBitmapCompression. Every change keeps the pixels and what
// the record owns (palette, region, level map, attributes); refused or failed changes leave the
// bitmap as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "orvakit.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"
#include "store/tiled.h"
#include "support/region_module.h"
#include "support/storage_kinds.h"

namespace orva_test {
namespace {

using test_support::RegionRects;
using test_support::ScopedRegionModule;
using test_support::SetRectRegion;

// Stays 0 if the call fails. The check is an EXPECT because gtest's ASSERT macros return without a
// value, which a function that returns one cannot do.
uint32_t memory_type(const BitmapHandle *bm) {
    uint32_t type = 0;
    EXPECT_EQ(Z_GetBitmapMemoryInfo(bm, &type, nullptr, nullptr, nullptr, nullptr, nullptr),
              Z_SUCCESS);
    return type;
}

// The Width pixels of every row (pad bits differ between kinds).
std::vector<uint8_t> pixels(BitmapHandle *bm) {
    // The result holds one byte, 0 or 1, per pixel bit, so two kinds compare equal even when their
    // BytesPerLine or pad bits differ.
    const uint32_t bpl = bm->BytesPerLine;
    const uint64_t bits = uint64_t(bm->Width) * static_cast<uint32_t>(bm->BitsPerPixel);
    std::vector<uint8_t> row(bpl), out;
    for (int32_t r = 0; r < bm->Height; ++r) {
        EXPECT_EQ(Z_GetBitmapRow(bm, row.data(), r, bpl), int32_t(bpl)) << r;
        // Bits are taken from the top of each byte down. In a row of 203 one-bit pixels the last
        // is b = 202, found in byte 25 at shift 5, so the low five bits of that byte are left out.
        for (uint64_t b = 0; b < bits; ++b) out.push_back((row[b / 8] >> (7 - b % 8)) & 1);
    }
    return out;
}

// A bitmap with random pixels, a palette, a region, a changed level map and a resolution; freed
// on destruction (the region module must be installed).
class Owned {
public:
    // The fixed seed gives the same picture on each run. The checks here do not stop the
    // constructor, so a failed creation is reported but the lines after it still run.
    Owned(int32_t width, int32_t height, int32_t bpp, uint32_t type, uint32_t seed = 1) {
        EXPECT_EQ(Z_CreateBitmap(&bm_, Z_BITMAPHANDLE_SIZE, type, width, height, bpp, 0, nullptr, 0,
                                 nullptr, 0),
                  Z_SUCCESS);
        std::mt19937 rng(seed);
        std::vector<uint8_t> row(bm_.BytesPerLine);
        for (int32_t r = 0; r < height; ++r) {
            // About a quarter of the bytes are forced to 0xFF, so a 1-bit picture has solid
            // stretches as well as noise.
            for (auto &b : row) b = rng() % 4 == 0 ? 0xFF : static_cast<uint8_t>(rng());
            EXPECT_EQ(Z_PutBitmapRow(&bm_, row.data(), r, bm_.BytesPerLine),
                      int32_t(bm_.BytesPerLine));
        }
        // The rectangle must fit the smallest picture used with this class, 16 by 4 pixels. Its
        // right edge, 4, is what expect_kept looks for later.
        SetRectRegion(&bm_, {{1, 1, 4, 3}});
        // Written without a null check, so creation must already have given the record a level
        // map.
        bm_.LevelMap[5] = 77;
        bm_.XResolution = 321;
        bm_.Flags |= Z_FLAG_ATTRIBUTE;
        palette_ = bm_.Palette;
        // Read back through the library once the rows are written; this is the reference for each
        // later expect_kept.
        pixels_ = pixels(&bm_);
    }
    ~Owned() { Z_FreeBitmap(&bm_); }
    BitmapHandle *get() { return &bm_; }

    // Pixels, palette, region and the other owned parts are what they were.
    void expect_kept(const char *what) {
        // A failed ASSERT below leaves this helper only, and the calling test goes on. The ASSERTs
        // guard the lines that index the rectangles and the level map.
        EXPECT_EQ(pixels(&bm_), pixels_) << what;
        // Compares the address and not the entries: a change of storage has to hand over the very
        // palette block the record had, not a copy of it.
        EXPECT_EQ(bm_.Palette, palette_) << what;
        const std::vector<Z_RECT> rects = RegionRects(&bm_);
        ASSERT_EQ(rects.size(), 1u) << what;
        EXPECT_EQ(rects[0].right, 4) << what;
        ASSERT_NE(bm_.LevelMap, nullptr) << what;
        EXPECT_EQ(bm_.LevelMap[5], 77) << what;
        EXPECT_EQ(bm_.XResolution, 321) << what;
        EXPECT_TRUE(bm_.Flags & Z_FLAG_ATTRIBUTE) << what;
        EXPECT_TRUE(bm_.Flags & Z_FLAG_ALLOCATED) << what;
    }

private:
    BitmapHandle bm_{};
    // The address seen at construction, kept for comparison and never freed through this pointer.
    PaletteEntry *palette_ = nullptr;
    std::vector<uint8_t> pixels_;
};

// ---- Rebuilds into another kind -----------------------------------------------------------------

TEST(SetBitmapMemoryInfo, RebuildsIntoEachKindAndBack) {
    // Declared before any Owned bitmap. Locals are destroyed in reverse order, so the region
    // module is still installed when the bitmap and its region are freed.
    ScopedRegionModule regions;
    ThresholdsGuard thresholds;
    TempDirGuard temp;
    // Tiles of 4 rows, all in memory, so that a 40-row picture is large enough to be tiled.
    ASSERT_EQ(Z_SetMemoryThresholds(
                  0, 0, 4 * 16, -100, 1,
                  Z_THRESHOLD_TILE_SIZE | Z_THRESHOLD_CONV_TILES | Z_THRESHOLD_TILE_VIEWS),
              Z_SUCCESS);
    struct Case {
        int32_t bpp;
        std::vector<uint32_t> types;  // the kinds to go through, in order
    };
    // Each list starts from conventional storage, and each step converts what the step before
    // left, so an error in one conversion is carried into the later checks. The compressed kind
    // appears in the 1-bit list only, since it takes no other depth.
    const Case cases[] = {
        {8,
         {Z_MEM_DISK, Z_MEM_TILED, Z_MEM_CONVENTIONAL, Z_MEM_TILED, Z_MEM_DISK,
          Z_MEM_CONVENTIONAL}},
        {1,
         {Z_MEM_COMPRESSED, Z_MEM_DISK, Z_MEM_COMPRESSED, Z_MEM_TILED, Z_MEM_COMPRESSED,
          Z_MEM_CONVENTIONAL}},
    };
    for (const Case &c : cases) {
        // Both shapes hold 16 bytes of pixels a row (16 pixels of 8 bits, 128 pixels of 1 bit), so
        // the 64-byte tile size set above means four rows, and ten tiles, for either.
        Owned b(c.bpp == 8 ? 16 : 128, 40, c.bpp, Z_MEM_CONVENTIONAL);
        for (uint32_t type : c.types) {
            const std::string what = std::to_string(c.bpp) + " bpp to " + std::to_string(type);
            ASSERT_EQ(Z_SetBitmapMemoryInfo(b.get(), type, 0, 0, 0, 0, 0, Z_MEMINFO_TYPE),
                      Z_SUCCESS)
                << what;
            EXPECT_EQ(memory_type(b.get()), type) << what;
            b.expect_kept(what.c_str());
        }
    }
    // By now each bitmap has ended in conventional storage and been freed, so a file still open
    // here was left behind by one of the conversions.
    EXPECT_EQ(temp.open_files(), 0) << "no temporary file outlives its storage";
}

// Three requests that succeed without doing anything: a tile figure for a bitmap without tiles,
// the kind it already has, and an empty mask. The unchanged Data address stands for "no rebuild".
TEST(SetBitmapMemoryInfo, NothingToChange) {
    ScopedRegionModule regions;
    Owned b(16, 10, 8, Z_MEM_CONVENTIONAL);
    void *data = b.get()->Data;
    EXPECT_EQ(Z_SetBitmapMemoryInfo(b.get(), 0, 0, 0, 3, 0, 0, Z_MEMINFO_CONVTILES), Z_SUCCESS);
    EXPECT_EQ(Z_SetBitmapMemoryInfo(b.get(), Z_MEM_CONVENTIONAL, 0, 0, 0, 0, 0, Z_MEMINFO_TYPE),
              Z_SUCCESS);
    EXPECT_EQ(Z_SetBitmapMemoryInfo(b.get(), Z_MEM_DISK, 0, 0, 0, 0, 0, 0), Z_SUCCESS)
        << "a type without its mask bit is not taken";
    EXPECT_EQ(b.get()->Data, data);
    EXPECT_EQ(memory_type(b.get()), Z_MEM_CONVENTIONAL);
}

TEST(SetBitmapMemoryInfo, RefusedRequestsLeaveTheBitmapAlone) {
    ScopedRegionModule regions;
    ThresholdsGuard thresholds;
    // With 16-byte rows this makes four-row tiles, which the figures in the table below are built
    // around.
    ASSERT_EQ(Z_SetMemoryThresholds(0, 0, 64, -100, 1, Z_THRESHOLD_TILE_SIZE), Z_SUCCESS);
    Owned b(16, 40, 8, Z_MEM_CONVENTIONAL);  // 40 rows of 16 bytes
    BitmapHandle unallocated;
    Z_InitBitmap(&unallocated, Z_BITMAPHANDLE_SIZE, 4, 4, 8);
    // A plain copy of the record that points at the same storage as b. It has to be refused on
    // StructSize before anything is changed, and it is never freed here, as b owns what it points
    // to.
    BitmapHandle wrong = *b.get();
    wrong.StructSize = 3;
    const uint32_t tiles = Z_MEMINFO_TYPE | Z_MEMINFO_TILESIZE | Z_MEMINFO_TOTALTILES;
    struct Case {
        const char *name;
        BitmapHandle *bm;
        uint32_t type, tile_size, total, mask;
        Z_STATUS want;
    };
    // At four rows a tile, 40 rows need exactly ten tiles: nine cover 36 rows and eleven would
    // leave one tile without rows, so both are refused. A 15-byte tile cannot hold one 16-byte
    // row.
    const Case cases[] = {
        {"null", nullptr, Z_MEM_DISK, 0, 0, Z_MEMINFO_TYPE, Z_ERR_INVALID_BITMAP},
        {"struct size", &wrong, Z_MEM_DISK, 0, 0, Z_MEMINFO_TYPE, Z_ERR_BAD_STRUCT_SIZE},
        {"not allocated", &unallocated, Z_MEM_DISK, 0, 0, Z_MEMINFO_TYPE, Z_ERR_NO_BITMAP},
        {"caller storage is no kind to move to", b.get(), Z_MEM_USER, 0, 0, Z_MEMINFO_TYPE,
         Z_ERR_INVALID_PARAMETER},
        {"compressed needs 1 bit", b.get(), Z_MEM_COMPRESSED, 0, 0, Z_MEMINFO_TYPE,
         Z_ERR_INVALID_PARAMETER},
        {"tiles that do not cover the rows", b.get(), Z_MEM_TILED, 64, 9, tiles,
         Z_ERR_INVALID_PARAMETER},
        {"more tiles than rows need", b.get(), Z_MEM_TILED, 64, 11, tiles, Z_ERR_INVALID_PARAMETER},
        {"tiles smaller than a row", b.get(), Z_MEM_TILED, 15, 0,
         Z_MEMINFO_TYPE | Z_MEMINFO_TILESIZE, Z_ERR_INVALID_PARAMETER},
    };
    // Taken before the whole series, so that a refusal which replaced the storage shows up in the
    // comparison after the loop.
    void *data = b.get()->Data;
    for (const Case &c : cases) {
        EXPECT_EQ(Z_SetBitmapMemoryInfo(c.bm, c.type, c.tile_size, c.total, 0, 0, 0, c.mask),
                  c.want)
            << c.name;
    }
    EXPECT_EQ(b.get()->Data, data);
    b.expect_kept("after the refusals");
    // The same mask as the refused tile counts, now with the one count that fits. The in-memory
    // figure of 10 has no bit in this mask, so it is not part of the request.
    EXPECT_EQ(Z_SetBitmapMemoryInfo(b.get(), Z_MEM_TILED, 64, 10, 10, 0, 0, tiles), Z_SUCCESS)
        << "ten tiles of four rows cover forty rows";
    EXPECT_EQ(memory_type(b.get()), Z_MEM_TILED);
    b.expect_kept("tiled");
}

// A copy stopped by the copy status callback leaves the old storage in place.
TEST(SetBitmapMemoryInfo, StoppedCopyKeepsTheOldStorage) {
    ScopedRegionModule regions;
    Owned b(16, 10, 8, Z_MEM_CONVENTIONAL);
    // Counted before the copies: a stopped copy may have duplicated the region by then, and the
    // duplicate has to be released again.
    const int live = test_support::LiveRegionObjects();
    // Any status but success stops the copy and comes back as the result of the call. The value 5,
    // given from 50 percent on, is what the checks below look for.
    Z_SetCopyStatusCallBack([](int32_t percent, void *) { return percent >= 50 ? 5 : Z_SUCCESS; },
                            nullptr, nullptr, nullptr);
    const Z_STATUS by_info =
        Z_SetBitmapMemoryInfo(b.get(), Z_MEM_DISK, 0, 0, 0, 0, 0, Z_MEMINFO_TYPE);
    const Z_STATUS by_mode = Z_ChangeBitmapCompression(b.get(), 2);
    // Removed before the checks, so that later copies are not stopped as well.
    Z_SetCopyStatusCallBack(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(by_info, 5);
    // Mode 2 may fail for want of a codec module before the copy starts. Either result will do, as
    // the point is that the bitmap stays as it was.
    EXPECT_TRUE(by_mode == 5 || by_mode == Z_ERR_CODEC_MODULE) << by_mode;
    EXPECT_EQ(memory_type(b.get()), Z_MEM_CONVENTIONAL);
    EXPECT_EQ(test_support::LiveRegionObjects(), live);
    b.expect_kept("after the stopped copies");
}

// ---- Tiles re-balanced in place -----------------------------------------------------------------

struct TileState {
    // Tiles 0 to conv - 1 are held in memory and the rest in files; max_views limits how many file
    // tiles may be mapped at once, and mapped is how many are.
    uint32_t conv, max_views, mapped;
    std::vector<bool> file;  // per tile
};

// For tiled bitmaps only, as the table is used without a check. The figures are copied, so they
// still show the state at the call after later reads have mapped more tiles.
TileState tile_state(const BitmapHandle *bm) {
    const z::store::TileTable &t = *z::store::tile_table(*bm);
    TileState s{t.ConvTiles, t.MaxMapped, t.MappedCount, {}};
    for (uint32_t i = 0; i < t.TileCount; ++i)
        s.file.push_back(t.entries()[i].TileFile != Z_INVALID_FILE);
    return s;
}

// Seeded bytes written over the whole picture; the picture is returned.
std::vector<uint8_t> fill_picture(BitmapHandle *bm, std::mt19937 &rng) {
    // Size is taken as the byte count of the whole picture, which does not hold for compressed
    // storage. The single call starts at row 0 and runs across all rows, and so across tile
    // borders.
    std::vector<uint8_t> model(bm->Size);
    for (auto &b : model) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bm->Size), int32_t(bm->Size));
    return model;
}

// Takes one tiled bitmap through a chain of requests that move tiles between memory and files
// without replacing the table, then through a tile size that does need new tiles.
TEST(SetBitmapMemoryInfo, RebalancesTilesInPlace) {
    TempDirGuard temp;
    KindBitmap k(Storage::TiledMemory, 16, 24, 8);  // 8 tiles of 3 rows, all in memory
    ASSERT_EQ(k.status(), Z_SUCCESS);
    BitmapHandle *bm = k.get();
    std::mt19937 rng(3);
    std::vector<uint8_t> model = fill_picture(bm, rng);
    ASSERT_EQ(tile_state(bm).conv, 8u);
    const void *table = bm->Data;

    struct Step {
        const char *name;
        uint32_t conv, max_views, views, mask;
        uint32_t want_conv, want_max, want_mapped;
    };
    // Each step starts from the state the last one left, and a 0 whose bit is not in the mask asks
    // for nothing. With three of eight tiles in memory there are five file tiles, so 99 views
    // become 5. Raising the memory tiles to five brings tiles 3 and 4 back, which leaves 8 - 5 = 3
    // views, while the limit stays at 5. A request for 50 memory tiles is cut to 8, and no view
    // remains.
    const Step steps[] = {
        {"tiles 3 to 7 become files", 3, 0, 0, Z_MEMINFO_CONVTILES, 3, 0, 0},
        {"two views, both mapped now", 0, 2, 2, Z_MEMINFO_MAXTILEVIEWS | Z_MEMINFO_TILEVIEWS, 3, 2,
         2},
        {"views are capped by the file tiles", 0, 99, 99,
         Z_MEMINFO_MAXTILEVIEWS | Z_MEMINFO_TILEVIEWS, 3, 5, 5},
        {"two mapped file tiles come back to memory", 5, 0, 0, Z_MEMINFO_CONVTILES, 5, 5, 3},
        {"every tile a file", 0, 0, 1, Z_MEMINFO_CONVTILES | Z_MEMINFO_TILEVIEWS, 0, 5, 1},
        // Some of the file tiles are mapped by the reads of the step before, some are not.
        {"more than there are", 50, 0, 0, Z_MEMINFO_CONVTILES, 8, 5, 0},
    };
    for (const Step &s : steps) {
        ASSERT_EQ(Z_SetBitmapMemoryInfo(bm, 0, 0, 0, s.conv, s.max_views, s.views, s.mask),
                  Z_SUCCESS)
            << s.name;
        // Must come before read_picture, since reading rows maps file tiles and would change the
        // mapped count.
        const TileState t = tile_state(bm);
        EXPECT_EQ(t.conv, s.want_conv) << s.name;
        EXPECT_EQ(t.max_views, s.want_max) << s.name;
        EXPECT_EQ(t.mapped, s.want_mapped) << s.name;
        // Memory tiles come first and file tiles after them, with no mixing, whichever way the
        // split moved.
        for (uint32_t i = 0; i < t.file.size(); ++i) {
            EXPECT_EQ(t.file[i], i >= t.conv) << s.name << ": tile " << i;
        }
        EXPECT_EQ(read_picture(bm), model) << s.name;
        EXPECT_EQ(bm->Data, table) << s.name << ": the table stays, the tiles change";
        // A row written now lands in whatever kind its tile has become.
        const int32_t r = static_cast<int32_t>(rng() % 24);
        // The model gets the same bytes as the bitmap, so the next step checks that this write
        // survives the next move of its tile.
        for (uint32_t i = 0; i < bm->BytesPerLine; ++i) model[r * bm->BytesPerLine + i] = rng();
        ASSERT_EQ(Z_PutBitmapRow(bm, model.data() + r * bm->BytesPerLine, r, bm->BytesPerLine), 16);
    }
    EXPECT_EQ(read_picture(bm), model);
    EXPECT_EQ(temp.open_files(), 0) << "tiles back in memory closed their files";

    // A different tile size rebuilds the tiles.
    ThresholdsGuard thresholds;
    // The picture is 24 * 16 = 384 bytes, well above this 48-byte tile size, so it still counts as
    // large enough for tiles when it is rebuilt.
    ASSERT_EQ(Z_SetMemoryThresholds(0, 0, 48, -100, 1, Z_THRESHOLD_TILE_SIZE), Z_SUCCESS);
    // Five rows a tile need five tiles for 24 rows: four would cover 20, and the fifth holds the
    // last four.
    ASSERT_EQ(
        Z_SetBitmapMemoryInfo(bm, 0, 5 * 16, 5, 0, 0, 0, Z_MEMINFO_TILESIZE | Z_MEMINFO_TOTALTILES),
        Z_SUCCESS);
    EXPECT_EQ(z::store::tile_table(*bm)->RowsPerTile, 5u);
    EXPECT_EQ(z::store::tile_table(*bm)->TileCount, 5u);
    EXPECT_EQ(tile_state(bm).conv, 5u) << "tiles all in memory stay in memory";
    EXPECT_EQ(read_picture(bm), model);
    // The same number of rows per tile re-balances instead.
    const void *rebuilt = bm->Data;
    // 77 bytes hold four whole rows and part of a fifth. The size is taken as five rows, which is
    // what the tiles already have, so the table must stay.
    ASSERT_EQ(Z_SetBitmapMemoryInfo(bm, 0, 5 * 16 - 3, 0, 1, 0, 0,
                                    Z_MEMINFO_TILESIZE | Z_MEMINFO_CONVTILES),
              Z_SUCCESS);
    EXPECT_EQ(bm->Data, rebuilt);
    EXPECT_EQ(tile_state(bm).conv, 1u);
    EXPECT_EQ(read_picture(bm), model);
}

// Regression cases: a new tile size took the in-memory tile count, view limit and views from the
// thread's policy. Each figure is the argument's when its bit is set, else the bitmap's own;
// figures that then do not cover the rows are refused and change nothing.
TEST(SetBitmapMemoryInfo, NewTileSizeKeepsTheCurrentFigures) {
    // The first group is applied in place to eight three-row tiles, the second forms the request
    // under test, and the last is the state expected after it.
    struct Case {
        const char *name;
        uint32_t conv, max_views, views;  // set up first, in place
        uint32_t tile_rows, count, conv_arg, mask;
        Z_STATUS want;
        uint32_t want_count, want_conv, want_max, want_mapped;
    };
    const uint32_t size_count = Z_MEMINFO_TILESIZE | Z_MEMINFO_TOTALTILES;
    // Where all tiles were in memory, all the new ones are, even when 8 tiles become 12. With two
    // of four new tiles in memory there are two file tiles, so a limit of 3 views drops to 2; with
    // three in memory both the limit and the views drop to 1. Five-row tiles need exactly five for
    // 24 rows, so the old count of 8 and the given 6 are refused.
    const Case cases[] = {
        {"all in memory stay in memory", 8, 0, 0, 4, 6, 0, size_count, Z_SUCCESS, 6, 6, 0, 0},
        {"more tiles, all in memory", 8, 0, 0, 2, 12, 0, size_count, Z_SUCCESS, 12, 12, 0, 0},
        {"memory tiles and views kept", 2, 3, 2, 6, 4, 0, size_count, Z_SUCCESS, 4, 2, 2, 2},
        {"memory tiles given", 2, 3, 1, 6, 4, 3, size_count | Z_MEMINFO_CONVTILES, Z_SUCCESS, 4, 3,
         1, 1},
        {"the old count does not cover the new tiles", 8, 0, 0, 5, 0, 0, Z_MEMINFO_TILESIZE,
         Z_ERR_INVALID_PARAMETER, 8, 8, 0, 0},
        {"a given count that does not cover", 2, 3, 2, 5, 6, 0, size_count, Z_ERR_INVALID_PARAMETER,
         8, 2, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDirGuard temp;
        KindBitmap k(Storage::TiledMemory, 16, 24, 8);  // 8 tiles of 3 rows, all in memory
        ASSERT_EQ(k.status(), Z_SUCCESS);
        BitmapHandle *bm = k.get();
        std::mt19937 rng(9);
        const std::vector<uint8_t> model = fill_picture(bm, rng);
        // All three bits are set here, so a 0 in the table is a real request for none.
        ASSERT_EQ(Z_SetBitmapMemoryInfo(
                      bm, 0, 0, 0, c.conv, c.max_views, c.views,
                      Z_MEMINFO_CONVTILES | Z_MEMINFO_MAXTILEVIEWS | Z_MEMINFO_TILEVIEWS),
                  Z_SUCCESS);
        const void *table = bm->Data;
        // Tiles stay tiles: the picture is larger than the thread's tile size.
        ThresholdsGuard thresholds;
        ASSERT_EQ(Z_SetMemoryThresholds(0, 0, 48, -100, 1, Z_THRESHOLD_TILE_SIZE), Z_SUCCESS);

        // The view limit and the views are passed as 0 but their bits are never set, so the
        // bitmap's own figures have to be used in place of these zeros.
        EXPECT_EQ(Z_SetBitmapMemoryInfo(bm, 0, c.tile_rows * 16, c.count, c.conv_arg, 0, 0, c.mask),
                  c.want);
        if (c.want != Z_SUCCESS) EXPECT_EQ(bm->Data, table);
        // Taken before the picture is read, as reading could map further file tiles.
        const TileState t = tile_state(bm);
        EXPECT_EQ(t.file.size(), c.want_count);
        EXPECT_EQ(t.conv, c.want_conv);
        EXPECT_EQ(t.max_views, c.want_max);
        EXPECT_EQ(t.mapped, c.want_mapped);
        EXPECT_EQ(read_picture(bm), model);
    }
}

// ---- Compression modes --------------------------------------------------------------------------

TEST(ChangeBitmapCompression, RunLengthAndBackKeepEverything) {
    ScopedRegionModule regions;
    // 203 is not a multiple of 8, so each row ends in a partly used byte that the run-length form
    // has to restore correctly.
    Owned b(203, 30, 1, Z_MEM_CONVENTIONAL);
    ASSERT_EQ(Z_ChangeBitmapCompression(b.get(), 1), Z_SUCCESS);
    EXPECT_EQ(memory_type(b.get()), Z_MEM_COMPRESSED);
    // Filled with a marker value, so that any figure written for this untiled bitmap is noticed.
    uint32_t type = 0, f[5] = {7, 7, 7, 7, 7};
    ASSERT_EQ(Z_GetBitmapMemoryInfo(b.get(), &type, &f[0], &f[1], &f[2], &f[3], &f[4]), Z_SUCCESS);
    for (uint32_t v : f) EXPECT_EQ(v, 7u) << "tile figures are written for tiled storage only";
    const z::store::CompressedStore &d = z::store::compressed_store(*b.get());
    EXPECT_EQ(z::store::heap_last_free_payload(d.heap), 128u) << "the new heap is trimmed";
    // Size of a compressed bitmap is the size of its heap, not BytesPerLine times Height; the
    // plain figure has to return when it is toggled back.
    EXPECT_EQ(b.get()->Size, z::store::heap_size(d.heap));
    b.expect_kept("compressed");
    EXPECT_EQ(Z_ChangeBitmapCompression(b.get(), 1), Z_SUCCESS) << "already compressed";

    ASSERT_EQ(Z_ToggleBitmapCompression(b.get()), Z_SUCCESS);
    EXPECT_EQ(memory_type(b.get()), Z_MEM_CONVENTIONAL);
    EXPECT_EQ(b.get()->Size, b.get()->BytesPerLine * 30);
    b.expect_kept("toggled back");
    ASSERT_EQ(Z_ToggleBitmapCompression(b.get()), Z_SUCCESS);
    EXPECT_EQ(memory_type(b.get()), Z_MEM_COMPRESSED);
    ASSERT_EQ(Z_ChangeBitmapCompression(b.get(), 0), Z_SUCCESS);
    EXPECT_EQ(memory_type(b.get()), Z_MEM_CONVENTIONAL);
    b.expect_kept("plain again");
}

// The source need not be conventional memory: a toggle takes a 1-bit disk bitmap straight to
// compressed rows. The files are counted while b is still alive, so it is the conversion that must
// have closed the old one, not the destructor.
TEST(ChangeBitmapCompression, DiskBitmapsBecomeCompressed) {
    ScopedRegionModule regions;
    TempDirGuard temp;
    Owned b(64, 12, 1, Z_MEM_DISK);
    ASSERT_EQ(Z_ToggleBitmapCompression(b.get()), Z_SUCCESS);
    EXPECT_EQ(memory_type(b.get()), Z_MEM_COMPRESSED);
    b.expect_kept("compressed");
    EXPECT_EQ(temp.open_files(), 0) << "the old file is gone";
}

// Covers both entry points. They differ on what they accept: asking for the plain mode on a plain
// bitmap succeeds, while toggling an 8-bit bitmap is answered with Z_ERR_NO_BITMAP.
TEST(ChangeBitmapCompression, RefusedRequests) {
    ScopedRegionModule regions;
    Owned eight(16, 4, 8, Z_MEM_CONVENTIONAL);
    Owned one(16, 4, 1, Z_MEM_CONVENTIONAL);
    BitmapHandle unallocated;
    Z_InitBitmap(&unallocated, Z_BITMAPHANDLE_SIZE, 4, 4, 1);
    BitmapHandle wrong = *one.get();
    wrong.StructSize = 3;
    struct Case {
        const char *name;
        Z_STATUS got, want;
    };
    // The calls are made while this array is being initialized, in the order listed; the loop
    // below only compares the stored results.
    const Case cases[] = {
        {"null", Z_ChangeBitmapCompression(nullptr, 1), Z_ERR_NO_BITMAP},
        {"not allocated", Z_ChangeBitmapCompression(&unallocated, 1), Z_ERR_NO_BITMAP},
        {"struct size", Z_ChangeBitmapCompression(&wrong, 1), Z_ERR_BAD_STRUCT_SIZE},
        {"mode 3", Z_ChangeBitmapCompression(one.get(), 3), Z_ERR_INVALID_PARAMETER},
        {"plain to plain", Z_ChangeBitmapCompression(one.get(), 0), Z_SUCCESS},
        {"toggle: null", Z_ToggleBitmapCompression(nullptr), Z_ERR_NO_BITMAP},
        {"toggle: 8 bits", Z_ToggleBitmapCompression(eight.get()), Z_ERR_NO_BITMAP},
        {"toggle: struct size", Z_ToggleBitmapCompression(&wrong), Z_ERR_BAD_STRUCT_SIZE},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // The flag is the one thing wrong with this bitmap, so it alone causes the refusal. It is
    // cleared again before the final checks on the kind and the contents.
    one.get()->Flags |= Z_FLAG_SIGNED;
    EXPECT_EQ(Z_ToggleBitmapCompression(one.get()), Z_ERR_SIGNED_DATA);
    one.get()->Flags &= ~Z_FLAG_SIGNED;
    EXPECT_EQ(memory_type(one.get()), Z_MEM_CONVENTIONAL);
    one.expect_kept("after the refusals");
    eight.expect_kept("8 bits");
}

}  // namespace
}  // namespace orva_test
