// Tiled storage: the budget split, the tile geometry, the tile table made at allocation, the
// mapping policy, direct file access, failure reporting and release.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "platform/blocks.h"
#include "rows/row_access.h"
#include "store/backends.h"
#include "store/tiled.h"
#include "support/storage_kinds.h"

namespace orva_test {
namespace {

using z::store::TileTable;

// ---- Budget split and geometry
// -------------------------------------------------------------------

TEST(SplitTiles, SharesTheMemoryBudgetBetweenMemoryTilesAndViews) {
    // So much free memory that only the two limits decide the split.
    constexpr uint64_t kPlenty = uint64_t{1} << 50;
    // A positive limit is a number of blocks and a negative one a percentage. The memory limit
    // sets the budget of blocks, which memory tiles and views share: a limit of 2 with one view
    // leaves one memory tile.
    struct Case {
        const char *name;
        uint32_t tiles;
        uint64_t bytes, available;
        int32_t conv_limit, view_limit;
        uint32_t conv, views;
    };
    // The view percentage refers to the tiles kept in files, and each view pushes one more tile
    // out of memory. With 10 tiles, 4 blocks and 20%, v = 0.2 * (10 - 4 + v) gives the 1.5 of the
    // case name, rounded to 2 views and 2 memory tiles. Free memory caps the budget first: 350
    // bytes hold three tiles of 100, split into 2 and 1.
    const Case cases[] = {
        {"defaults keep every tile in memory", 7, 1 << 20, kPlenty, -100, 1, 7, 0},
        {"two blocks, one view", 7, 1 << 20, kPlenty, 2, 1, 1, 1},
        {"half of ten, views take all", 10, 1 << 20, kPlenty, -50, -100, 0, 5},
        {"half of ten, 20% views", 10, 1 << 20, kPlenty, -50, -20, 4, 1},
        {"1.5 tiles round up to 2", 3, 100, kPlenty, -50, 1, 1, 1},
        {"2.5 tiles round up to 3, no views", 5, 100, kPlenty, -50, 0, 3, 0},
        {"1.5 views round up to 2", 10, 100, kPlenty, 4, -20, 2, 2},
        {"views at least one", 100, 100, kPlenty, 99, -1, 98, 1},
        {"free memory lowers the budget", 10, 100, 350, -100, 1, 2, 1},
        {"more views than blocks", 10, 100, kPlenty, 2, 5, 0, 2},
        {"views equal to blocks", 10, 100, kPlenty, 3, 3, 0, 3},
        {"no memory at all still maps one view", 4, 100, 0, -100, 1, 0, 1},
        {"budget covers every tile", 4, 100, kPlenty, 9, 1, 4, 0},
    };
    for (const Case &c : cases) {
        const z::store::TileSplit got =
            z::store::split_tiles(c.tiles, c.bytes, c.available, c.conv_limit, c.view_limit);
        EXPECT_EQ(got.conv_tiles, c.conv) << c.name;
        EXPECT_EQ(got.views, c.views) << c.name;
    }
}

TEST(TileGeometry, WholeRowsPerTileAndARemainderTile) {
    struct Case {
        uint32_t height, bpl;
        uint64_t tile_size;
        uint32_t rows_per_tile, tiles;
    };
    // Rows per tile are tile_size / bpl rounded down, but at least 1: 4500 / 1000 gives 4, and 100
    // rows then need 25 tiles. The figure is not cut to the height, so 1 << 30 gives 1073741 rows
    // in a single tile.
    const Case cases[] = {
        {100, 1 << 20, 16 << 20, 16, 7},  // 7 tiles of 16 rows and a last one of 4
        {100, 1000, 4500, 4, 25},         // tile size rounded down to whole rows
        {10, 1000, 10, 1, 10},            // a tile holds at least one row
        {10, 1000, 1 << 30, 1073741, 1},  // more rows per tile than the bitmap has
    };
    for (const Case &c : cases) {
        const z::store::TileGeometry g = z::store::tile_geometry(c.height, c.bpl, c.tile_size);
        EXPECT_EQ(g.rows_per_tile, c.rows_per_tile) << c.height << " " << c.tile_size;
        EXPECT_EQ(g.tile_count, c.tiles) << c.height << " " << c.tile_size;
    }
}

// ---- Tiled bitmaps of 7 tiles
// -----------------------------------------------------------------------

constexpr int32_t kWidth = 256;          // 8-bit rows of 256 bytes
constexpr int32_t kRows = 26;            // 6 tiles of 4 rows and a last one of 2
constexpr int32_t kTileBytes = 4 * 256;  // TileSize

// A bitmap of 7 tiles whose split between memory and files follows from the two limits. The
// constructor cannot use ASSERT macros, so it leaves its result in status, which each test checks
// before using the table.
struct TiledBitmap {
    BitmapHandle bm{};
    Z_STATUS status;

    TiledBitmap(int32_t conv_limit, int32_t view_limit) {
        // The guard ends with the constructor, so the thresholds set here are meant for this one
        // allocation.
        ThresholdsGuard keep;
        Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, kWidth, kRows, 8);
        status = Z_SetMemoryThresholds(0, 0, kTileBytes, conv_limit, view_limit, 0x1C);
        if (status == Z_SUCCESS) status = Z_AllocateBitmap(&bm, Z_MEM_TILED);
    }
    // Also runs after a test has freed the bitmap itself, so a second Z_FreeBitmap on the same
    // record has to be harmless.
    ~TiledBitmap() { Z_FreeBitmap(&bm); }
    // Call this only while the bitmap is tiled; an allocation that fell back to a disk file has no
    // tile table to return.
    TileTable &table() { return *z::store::tile_table(bm); }
    // The queue is spread over the tile entries: entry i stores slot i of the queue, and the value
    // there is the index of a mapped tile, not a fact about tile i. Only the first MappedCount
    // slots count, oldest first.
    std::vector<uint32_t> queue() {
        std::vector<uint32_t> q;
        for (uint32_t i = 0; i < table().MappedCount; ++i) q.push_back(table().tile(i).MappedQueue);
        return q;
    }
    // Reads one row of tile t (which maps the tile when it is a file tile).
    void touch(uint32_t t) {
        // Row t * 4 is the first row of tile t, which also works for the short tile 6 at row 24. A
        // failed ASSERT returns only from this function, not from the test that called it.
        uint8_t row[kWidth];
        ASSERT_EQ(Z_GetBitmapRow(&bm, row, int32_t(t * 4), kWidth), kWidth);
    }
};

TEST(TiledAllocation, TheThresholdsShapeTheTileTable) {
    struct Case {
        const char *name;
        int32_t conv_limit, view_limit;
        uint32_t conv, max_mapped;
        std::vector<uint32_t> queue;
    };
    // Memory tiles come first, so the initial views start right after them: three blocks with two
    // views keep tile 0 in memory and map tiles 1 and 2. Half of 7 tiles is 3.5, rounded to 4
    // blocks, all of them used as views in the last case.
    const Case cases[] = {
        {"defaults: every tile in memory", -100, 1, 7, 0, {}},
        {"two blocks, one view: tile 1 mapped", 2, 1, 1, 1, {1}},
        {"three blocks, two views", 3, 2, 1, 2, {1, 2}},
        {"no views wanted: one is mapped anyway", 2, 0, 2, 0, {2}},
        {"half the tiles, all as views", -50, -100, 0, 4, {0, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TiledBitmap t(c.conv_limit, c.view_limit);
        ASSERT_EQ(t.status, Z_SUCCESS);
        ASSERT_EQ(t.bm.Flags & Z_FLAG_STORAGE_MASK, 0x4003u);
        // The record holds no handle of its own, because every file tile keeps its file in the
        // tile table.
        EXPECT_EQ(t.bm.StorageHandle, 0u);
        TileTable &table = t.table();
        EXPECT_EQ(table.TileCount, 7u);
        EXPECT_EQ(table.RowsPerTile, 4u);
        EXPECT_EQ(table.ConvTiles, c.conv);
        EXPECT_EQ(table.MaxMapped, c.max_mapped);
        EXPECT_EQ(t.queue(), c.queue);
        // Tile 6 has only 26 - 6 * 4 = 2 rows, so it takes 512 bytes instead of 1024.
        EXPECT_EQ(z::store::tile_bytes(table, t.bm, 6), 2u * kWidth);
        for (uint32_t i = 0; i < 7; ++i) {
            // A tile either lives in memory, with a view and no file, or has a file and a view
            // only while it is queued.
            const bool memory = i < c.conv;
            EXPECT_EQ(table.tile(i).TileFile == Z_INVALID_FILE, memory) << i;
            const bool queued = std::find(c.queue.begin(), c.queue.end(), i) != c.queue.end();
            EXPECT_EQ(table.tile(i).TileView != nullptr, memory || queued) << i;
        }

        // The limit and the current number of views are reported separately. They differ in the
        // case with no views wanted, where the limit is 0 and one tile is mapped all the same.
        uint32_t type = 0, size = 0, total = 0, conv = 0, max_views = 0, views = 0;
        ASSERT_EQ(Z_GetBitmapMemoryInfo(&t.bm, &type, &size, &total, &conv, &max_views, &views),
                  Z_SUCCESS);
        EXPECT_EQ(type, Z_MEM_TILED);
        EXPECT_EQ(size, uint32_t(kTileBytes));
        EXPECT_EQ(total, 7u);
        EXPECT_EQ(conv, c.conv);
        EXPECT_EQ(max_views, c.max_mapped);
        EXPECT_EQ(views, uint32_t(c.queue.size()));
    }
}

// Makes tiles larger than the given number of bytes fail while it is in scope; 0 means no limit.
// The destructor lifts the limit, so it does not reach later allocations.
struct TileSizeLimit {
    explicit TileSizeLimit(uint64_t bytes) { z::store::set_tile_size_limit(bytes); }
    ~TileSizeLimit() { z::store::set_tile_size_limit(0); }
};

TEST(TiledAllocation, AFailedAttemptRetriesWithHalvedTilesDownToEightRows) {
    // 26 rows of 256 bytes with TileSize 4096 (16 rows): the halving goes 16 -> 8 rows and stops
    // there (8 rows is the floor), so tiles that cannot exceed 8 rows still succeed and smaller
    // ones fall back to a file.
    struct Case {
        uint64_t limit;
        uint32_t flags, rows_per_tile, tiles;
    };
    // 16 rows take 4096 bytes and 8 rows take 2048, so a limit of 2048 just admits the second
    // attempt and 2047 does not. The 26 rows make 2 tiles of 16 or 4 tiles of 8.
    const Case cases[] = {
        {0, 0x4003, 16, 2},     // the first attempt succeeds
        {2048, 0x4003, 8, 4},   // 16 rows fail, 8 rows fit
        {2047, 0x5, 0, 0},      // 8 rows fail too: no further halving, a temporary file
        {4096, 0x4003, 16, 2},  // exactly the limit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        TempDirGuard dir;
        ThresholdsGuard keep;
        BitmapHandle bm;
        ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, kWidth, kRows, 8), Z_SUCCESS);
        ASSERT_EQ(Z_SetMemoryThresholds(0, 0, 4 * kTileBytes, -100, 1, 0x1C), Z_SUCCESS);
        {
            TileSizeLimit limit(c.limit);
            ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_TILED), Z_SUCCESS);
        }
        EXPECT_EQ(bm.Flags & Z_FLAG_STORAGE_MASK, c.flags);
        // Only the tiled outcomes have a table to look at; 0x5 is the single disk file.
        if (c.flags == 0x4003) {
            EXPECT_EQ(z::store::tile_table(bm)->RowsPerTile, c.rows_per_tile);
            EXPECT_EQ(z::store::tile_table(bm)->TileCount, c.tiles);
            // A memory limit of -100 keeps every tile in memory, so this matches TileCount
            // whatever size was settled on.
            EXPECT_EQ(z::store::tile_table(bm)->ConvTiles, c.tiles);
        }
        Z_FreeBitmap(&bm);
    }
}

// ---- Mapping policy
// ---------------------------------------------------------------------------------

// The queue as the policy must leave it: first in, first out by mapping time; at most `max` views
// (at least one when a file tile is touched).
void expect_fifo(int32_t conv_limit, int32_t view_limit, const std::vector<uint32_t> &accesses) {
    TiledBitmap t(conv_limit, view_limit);
    ASSERT_EQ(t.status, Z_SUCCESS);
    const uint32_t conv = t.table().ConvTiles;
    const uint32_t max = t.table().MaxMapped;
    // The model starts from the views made at allocation, since they are the first to be pushed
    // out.
    std::vector<uint32_t> initial = t.queue();
    std::deque<uint32_t> model(initial.begin(), initial.end());
    for (const uint32_t tile : accesses) {
        SCOPED_TRACE("access tile " + std::to_string(tile));
        t.touch(tile);
        // Memory tiles do not enter the queue, and touching a mapped tile does not move it. The
        // order is therefore that of mapping, not of last use.
        if (tile >= conv && std::find(model.begin(), model.end(), tile) == model.end()) {
            while (!model.empty() && model.size() >= std::max<uint32_t>(max, 1)) model.pop_front();
            // Room is made before the tile is added, so even a maximum of 0 leaves the tile just
            // touched in the queue.
            model.push_back(tile);
        }
        EXPECT_EQ(t.queue(), std::vector<uint32_t>(model.begin(), model.end()));
        EXPECT_LE(t.table().MappedCount, std::max<uint32_t>(max, 1));
        // For file tiles the view pointer and the queue must agree both ways: a queued tile
        // without a view, or a view outside the queue, would break later eviction.
        for (uint32_t i = conv; i < 7; ++i) {
            const bool queued = std::find(model.begin(), model.end(), i) != model.end();
            EXPECT_EQ(t.table().tile(i).TileView != nullptr, queued) << i;
        }
    }
}

// Three blocks with two views start with queue 1, 2. Tile 3 then pushes out 1, tile 1 pushes out
// 2, and tile 4 pushes out 3; the second access to 4 changes nothing, and neither does tile 0,
// which is in memory.
TEST(TileMapping, OldestViewGoesFirstAndAMappedTileKeepsItsPlace) {
    expect_fifo(3, 2, {3, 1, 4, 4, 2, 5, 6, 0, 3, 5});
}

// Tiles 0 and 1 are in memory and tile 2 is mapped at allocation in spite of the limit of 0. Each
// new file tile then replaces the only view.
TEST(TileMapping, WithoutViewsOneFileTileAtATimeIsExchanged) {
    expect_fifo(2, 0, {4, 2, 6, 6, 3});
}

TEST(TileMapping, ABitmapLeftWithoutViewsStillMapsTheTileItTouches) {
    TiledBitmap t(2, 1);
    ASSERT_EQ(t.status, Z_SUCCESS);
    // No views allowed and none mapped: the next access still maps its tile, then exchanges it.
    ASSERT_EQ(Z_SetBitmapMemoryInfo(&t.bm, 0, 0, 0, 0, 0, 0,
                                    Z_MEMINFO_MAXTILEVIEWS | Z_MEMINFO_TILEVIEWS),
              Z_SUCCESS);
    // Unlike an allocation with a view limit of 0, this leaves the queue really empty, so the
    // first access has no older view to replace.
    ASSERT_EQ(t.table().MaxMapped, 0u);
    ASSERT_EQ(t.queue(), std::vector<uint32_t>{});
    for (const uint32_t tile : {4u, 4u, 2u, 6u}) {
        SCOPED_TRACE("access tile " + std::to_string(tile));
        t.touch(tile);
        EXPECT_EQ(t.queue(), std::vector<uint32_t>{tile});
        EXPECT_NE(t.table().tile(tile).TileView, nullptr);
    }
}

// The count passed is a target for this call and overrides a MaxMapped of 1. Asking for 3 extends
// queue 1 to 1, 2, 3; asking for 1 then drops the two oldest and keeps tile 3.
TEST(TileMapping, InitialMappingIgnoresTheLimitAndDropsOldestFirst) {
    TiledBitmap t(2, 1);
    ASSERT_EQ(t.status, Z_SUCCESS);
    ASSERT_EQ(z::store::map_initial_tiles(t.table(), t.bm, 3), Z_SUCCESS);
    EXPECT_EQ(t.queue(), (std::vector<uint32_t>{1, 2, 3}));
    ASSERT_EQ(z::store::map_initial_tiles(t.table(), t.bm, 1), Z_SUCCESS);
    EXPECT_EQ(t.queue(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(t.table().tile(1).TileView, nullptr);
}

TEST(TileMapping, ReleasingARangeTakesItsTilesOutOfTheQueue) {
    TiledBitmap t(3, 2);
    ASSERT_EQ(t.status, Z_SUCCESS);
    t.touch(5);  // queue 2, 5
    ASSERT_EQ(t.queue(), (std::vector<uint32_t>{2, 5}));
    // The arguments are the first tile and a count, so this releases tiles 5 and 6. Tile 6 was not
    // mapped, and its file has to go as well; the remaining queue closes up without a gap.
    z::store::release_tile_range(t.table(), 5, 2);
    EXPECT_EQ(t.queue(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(t.table().tile(5).TileFile, Z_INVALID_FILE);
    EXPECT_EQ(t.table().tile(5).TileView, nullptr);
    EXPECT_EQ(t.table().tile(6).TileFile, Z_INVALID_FILE);
    EXPECT_NE(t.table().tile(4).TileFile, Z_INVALID_FILE);
}

// ---- Direct file access
// -----------------------------------------------------------------------------

struct ViewsFail {
    // While this is in scope, file tiles cannot be mapped. Being a guard, it also ends the failure
    // when an ASSERT leaves the test early.
    ViewsFail() { z::store::set_tile_views_fail(true); }
    ~ViewsFail() { z::store::set_tile_views_fail(false); }
};

TEST(TileFiles, WithoutViewsEveryAccessGoesToTheTileFiles) {
    TiledBitmap t(2, 1);
    ASSERT_EQ(t.status, Z_SUCCESS);
    BitmapHandle *bm = &t.bm;
    std::mt19937 rng(7);
    std::vector<uint8_t> model(bm->Size);
    for (uint8_t &b : model) b = uint8_t(rng());
    // Written while views still work, so the read below also shows that bytes stored through a
    // view can be read from the file.
    ASSERT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bm->Size), int32_t(bm->Size));
    {
        ViewsFail fail;
        EXPECT_EQ(read_picture(bm), model);
        // Tile 1 was mapped at allocation. With room for one view it is dropped to make way for
        // tile 2, whose mapping then fails, so no view is left.
        EXPECT_EQ(t.table().MappedCount, 0u);

        // Rows 2..9 span the memory tile and two file tiles.
        std::vector<uint8_t> patch(8 * kWidth);
        for (uint8_t &b : patch) b = uint8_t(rng());
        // One call is split at the tile borders: rows 2 and 3 go to tile 0, rows 4 to 7 to tile 1,
        // and rows 8 and 9 to tile 2. The result is still the total, 2048 bytes.
        ASSERT_EQ(Z_PutBitmapRow(bm, patch.data(), 2, uint32_t(patch.size())),
                  int32_t(patch.size()));
        std::copy(patch.begin(), patch.end(), model.begin() + 2 * kWidth);

        // Segments into a file tile merge through the file.
        std::vector<uint8_t> buffer(kWidth, 0xEE);
        // Two pairs with exclusive ends: columns 3 to 9 and 200 to 255 of row 13, which lies in
        // tile 3. Everything between them must keep its old bytes.
        const uint32_t seg[] = {3, 10, 200, 256};
        ASSERT_EQ(Z_PutBitmapRowSegments(bm, buffer.data(), 13, 0, seg, 4, 0), Z_SUCCESS);
        std::fill(model.begin() + 13 * kWidth + 3, model.begin() + 13 * kWidth + 10, 0xEE);
        std::fill(model.begin() + 13 * kWidth + 200, model.begin() + 14 * kWidth, 0xEE);

        uint8_t pixel[8] = {};
        ASSERT_EQ(z::rows::read_pixel_bytes(bm, pixel, 21, 77), Z_SUCCESS);
        EXPECT_EQ(pixel[0], model[21 * kWidth + 77]);
        uint8_t *row = nullptr;
        // Reading a pixel copies bytes and can use the file, but an address needs the tile in
        // memory. Without a view for tile 5 there is nothing to point to, hence the error.
        EXPECT_EQ(z::rows::row_address(bm, 21, false, &row), Z_ERR_NO_MEMORY);

        EXPECT_EQ(read_picture(bm), model);
        EXPECT_EQ(t.table().MappedCount, 0u);
    }
    // The files and the views show the same bytes.
    EXPECT_EQ(read_picture(bm), model);
    // Views work again, and the one left is what the limit of one allows after reading all the
    // tiles.
    EXPECT_EQ(t.table().MappedCount, 1u);
}

TEST(TileFiles, AFailedFileTransferIsReportedNotCounted) {
    TempDirGuard dir;
    TiledBitmap t(2, 1);
    ASSERT_EQ(t.status, Z_SUCCESS);
    BitmapHandle *bm = &t.bm;
    // With views failing, each access to tile 3 uses its TileFile, so changing that one field
    // selects the failure.
    ViewsFail fail;

    // An empty read-only file stands in for tile 3 (rows 12..15); then a handle that is no file.
    const std::string stand_in = dir.path() + "/readonly";
    const int ro = open(stand_in.c_str(), O_RDONLY | O_CREAT, 0600);
    ASSERT_GE(ro, 0);
    const Z_HFILE real = t.table().tile(3).TileFile;
    uint8_t row[kWidth] = {};
    uint8_t pixel[8];
    // The same array serves two counts: with 2 entries it covers columns 0 to 15, with 4 also
    // column 20.
    const uint32_t seg[] = {0, 16, 20, 21};

    t.table().tile(3).TileFile = ro;
    EXPECT_EQ(Z_PutBitmapRow(bm, row, 13, kWidth), Z_ERR_FILE_WRITE);
    // Differs from a plain disk bitmap, where a short row read returns the bytes read, 0 in that
    // case; a tile reports the error.
    EXPECT_EQ(Z_GetBitmapRow(bm, row, 13, kWidth), Z_ERR_FILE_READ);
    EXPECT_EQ(Z_PutBitmapRowSegments(bm, row, 13, 0, seg, 2, 0), Z_ERR_FILE_WRITE);
    EXPECT_EQ(z::rows::read_pixel_bytes(bm, pixel, 13, 5), Z_ERR_FILE_READ);

    t.table().tile(3).TileFile = 1 << 20;  // no such descriptor: the seek fails
    EXPECT_EQ(Z_GetBitmapRow(bm, row, 12, kWidth), Z_ERR_FILE_SEEK);
    EXPECT_EQ(Z_PutBitmapRowCol(bm, row, 15, 3, 8), Z_ERR_FILE_SEEK);
    EXPECT_EQ(Z_PutBitmapRowSegments(bm, row, 14, 0, seg, 4, 0), Z_ERR_FILE_SEEK);

    // The table closes whatever handle it holds, so the real one goes back before t is destroyed,
    // and the test closes ro itself.
    t.table().tile(3).TileFile = real;
    close(ro);
    EXPECT_EQ(Z_GetBitmapRow(bm, row, 13, kWidth), kWidth);
}

// ---- Failure and release
// -------------------------------------------------------------------------

TEST(TiledRelease, FreeingClosesEveryTileFileAndTheTable) {
    TempDirGuard dir;
    // Counted before the bitmap exists, so that a block left over from the tiles or their table
    // shows as a difference at the end.
    const size_t blocks = z::platform::live_block_count();
    {
        TiledBitmap t(2, 1);
        ASSERT_EQ(t.status, Z_SUCCESS);
        EXPECT_EQ(dir.open_files(), 6);   // tiles 1..6
        EXPECT_EQ(dir.named_files(), 0);  // removed from the folder at once
        // Freed by hand so that the effects can be checked while t still exists; the destructor
        // then meets a record that is already free.
        Z_FreeBitmap(&t.bm);
        EXPECT_EQ(dir.open_files(), 0);
        EXPECT_EQ(t.bm.Data, nullptr);
    }
    EXPECT_EQ(z::platform::live_block_count(), blocks);
}

TEST(TiledRelease, AFailedInitialMappingReleasesTilesAndTable) {
    TempDirGuard dir;
    const size_t blocks = z::platform::live_block_count();
    // Set before the allocation, so the very first view fails and the tiles already created have
    // to be undone.
    ViewsFail fail;
    {
        // Allocation falls back to one temporary file.
        TiledBitmap t(2, 1);
        ASSERT_EQ(t.status, Z_SUCCESS);
        EXPECT_EQ(t.bm.Flags & Z_FLAG_STORAGE_MASK, 0x5u);
        EXPECT_EQ(dir.open_files(), 1);
    }
    EXPECT_EQ(dir.open_files(), 0);

    BitmapHandle bm;
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, kWidth, kRows, 8), Z_SUCCESS);
    // Called directly to see the error that Z_AllocateBitmap covers up by falling back to a file.
    // The figures are 4 rows per tile and 7 tiles, one of them in memory; the files already
    // created must be closed again.
    EXPECT_EQ(z::store::build_tiles(bm, 4, 7, 1, 1, 1), Z_ERR_NO_MEMORY);
    EXPECT_EQ(bm.Data, nullptr);
    EXPECT_EQ(dir.open_files(), 0);
    EXPECT_EQ(z::platform::live_block_count(), blocks);
}

// The tiles must cover the height and the last one must not be empty. For 26 rows in tiles of 4,
// six tiles reach only 24 and the eighth would start at row 28, so only 7 fits; two tiles of 13
// match exactly.
TEST(TiledRelease, InconsistentTileFiguresAreRefused) {
    BitmapHandle bm;
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, kWidth, kRows, 8), Z_SUCCESS);
    EXPECT_EQ(z::store::build_tiles(bm, 4, 0, 0, 0, 0), Z_ERR_NO_BITMAP);
    EXPECT_EQ(z::store::build_tiles(bm, 4, 6, 6, 0, 0), Z_ERR_INVALID_PARAMETER);  // 24 rows
    EXPECT_EQ(z::store::build_tiles(bm, 4, 8, 8, 0, 0), Z_ERR_INVALID_PARAMETER);  // empty last
    ASSERT_EQ(z::store::build_tiles(bm, 13, 2, 2, 0, 0), Z_SUCCESS);
    // These tiles were made by build_tiles without Z_AllocateBitmap, so they are released by its
    // counterpart and not through Z_FreeBitmap.
    z::store::release_tiles(bm);
    EXPECT_EQ(bm.Data, nullptr);
}

// ---- Memory info over every kind
// --------------------------------------------------------------------

TEST(MemoryInfo, ReportsTheKindAndTileFiguresOnlyForTiles) {
    struct Case {
        Storage kind;
        uint32_t type;
    };
    // Caller and movable storage are reported as conventional, so the type alone does not tell who
    // owns the memory.
    const Case cases[] = {
        {Storage::Conventional, Z_MEM_CONVENTIONAL}, {Storage::Caller, Z_MEM_CONVENTIONAL},
        {Storage::Movable, Z_MEM_CONVENTIONAL},      {Storage::Disk, Z_MEM_DISK},
        {Storage::TiledMemory, Z_MEM_TILED},         {Storage::TiledFiles, Z_MEM_TILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(storage_name(c.kind));
        KindBitmap k(c.kind, 64, 8, 8);
        ASSERT_EQ(k.status(), Z_SUCCESS);
        // A marker value that shows whether an output was written. For kinds without tiles the
        // five tile figures must be left as they were, so a caller cannot rely on them being
        // zeroed.
        constexpr uint32_t kUntouched = 0xDEADBEEF;
        uint32_t type = 0, f[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
        ASSERT_EQ(Z_GetBitmapMemoryInfo(k.get(), &type, &f[0], &f[1], &f[2], &f[3], &f[4]),
                  Z_SUCCESS);
        EXPECT_EQ(type, c.type);
        if (c.type != Z_MEM_TILED) {
            for (uint32_t v : f) EXPECT_EQ(v, kUntouched);
        } else {
            // At 8 bits a row of 64 pixels takes 64 bytes, so the tile size is the rows per tile
            // times 64. The 8 rows make three tiles, all in memory for one kind and only the first
            // for the other.
            EXPECT_EQ(f[0], kRowsPerTile * 64);
            EXPECT_EQ(f[1], 3u);
            EXPECT_EQ(f[2], c.kind == Storage::TiledMemory ? 3u : 1u);
        }
        // Tile pointers may be null.
        EXPECT_EQ(
            Z_GetBitmapMemoryInfo(k.get(), &type, nullptr, nullptr, nullptr, nullptr, nullptr),
            Z_SUCCESS);
        // The type is the one output that must be given, even when a tile figure is asked for.
        EXPECT_EQ(
            Z_GetBitmapMemoryInfo(k.get(), nullptr, &f[0], nullptr, nullptr, nullptr, nullptr),
            Z_ERR_INVALID_PARAMETER);
        // A copy of the record, so that StructSize can be spoiled without harming k. It shares the
        // storage of k and must not be freed.
        BitmapHandle wrong = *k.get();
        wrong.StructSize = 1;
        EXPECT_EQ(Z_GetBitmapMemoryInfo(&wrong, &type, nullptr, nullptr, nullptr, nullptr, nullptr),
                  Z_ERR_BAD_STRUCT_SIZE);
    }
    // A record that is set up but has no storage gets the same code as a null pointer.
    BitmapHandle unallocated;
    ASSERT_EQ(Z_InitBitmap(&unallocated, Z_BITMAPHANDLE_SIZE, 8, 8, 8), Z_SUCCESS);
    uint32_t type = 0;
    EXPECT_EQ(
        Z_GetBitmapMemoryInfo(&unallocated, &type, nullptr, nullptr, nullptr, nullptr, nullptr),
        Z_ERR_NO_BITMAP);
    EXPECT_EQ(Z_GetBitmapMemoryInfo(nullptr, &type, nullptr, nullptr, nullptr, nullptr, nullptr),
              Z_ERR_NO_BITMAP);
}

}  // namespace
}  // namespace orva_test
