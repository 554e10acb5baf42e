// Tiled storage: the picture cut into horizontal bands of whole rows. The first ConvTiles tiles
// are page-backed memory; the others are temporary files (one per tile, disk space reserved when
// created) mapped on demand, at most MaxMapped at a time, the oldest mapping dropped first.
//
// The tile table is Data of a tiled bitmap (StorageHandle 0), a Z_OsAlloc block:
//   header   TileCount, ConvTiles, RowsPerTile, MappedCount, MaxMapped
//   entry i  TileMapping / TileView (0 / null when not mapped), TileFile (Z_INVALID_FILE for a
//            memory tile), MappedQueue slot i
// The MappedQueue slots, in entry order, list the mapped file tiles from the oldest (slot 0) to
// the newest; only slots below MappedCount are used, and a slot is unrelated to the tile of its
// entry. Tile t holds rows t * RowsPerTile .. min((t + 1) * RowsPerTile, Height) - 1.
//
// Contents:
//   table        TileEntry, TileTable, tile_table, tile_rows, tile_bytes
//   sizing       TileGeometry, tile_geometry, TileSplit, split_tiles
//   creation     build_tiles (allocate_tiles and release_tiles are in store/backends.h)
//   mapping      map_tile, unmap_oldest_tile, ensure_tile_mapped, map_initial_tiles
//   release      release_tile_range
//   test hooks   set_tile_views_fail, set_tile_size_limit
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::store {

// ---- Table -------------------------------------------------------------------------------------

struct TileEntry {
    Z_HANDLE TileMapping;  // platform mapping object, 0 when not mapped
    void *TileView;        // address of the tile's byte 0, null when not mapped
    Z_HFILE TileFile;      // the tile's temporary file; Z_INVALID_FILE for a memory tile
    uint32_t MappedQueue;  // slot i of the mapped-file-tile queue (a tile index)
};

struct alignas(TileEntry) TileTable {
    uint32_t TileCount;
    uint32_t ConvTiles;
    uint32_t RowsPerTile;
    uint32_t MappedCount;
    uint32_t MaxMapped;

    TileEntry *entries() { return reinterpret_cast<TileEntry *>(this + 1); }
    const TileEntry *entries() const { return reinterpret_cast<const TileEntry *>(this + 1); }
    TileEntry &tile(uint32_t t) { return entries()[t]; }
};

// On 32-bit the table is 20 + 16 x TileCount bytes: a 20-byte header and 16-byte entries.
static_assert(sizeof(void *) != 4 || (sizeof(TileTable) == 20 && sizeof(TileEntry) == 16));

// The table of a tiled bitmap (null when it has none).
inline TileTable *tile_table(const BitmapHandle &bm) {
    return static_cast<TileTable *>(bm.Data);
}

// Rows and bytes of tile t (the last tile holds the rows that remain).
uint32_t tile_rows(const TileTable &table, const BitmapHandle &bm, uint32_t t);
uint64_t tile_bytes(const TileTable &table, const BitmapHandle &bm, uint32_t t);

// ---- Sizing ------------------------------------------------------------------------------------

// Tiles of at most `tile_size` bytes (but at least one row each) over `height` rows.
struct TileGeometry {
    uint32_t rows_per_tile;
    uint32_t tile_count;
};
TileGeometry tile_geometry(uint32_t height, uint32_t bytes_per_line, uint64_t tile_size);

// How many of `tiles` tiles of `tile_bytes` bytes live in memory and how many file tiles may be
// mapped at once, given `available` bytes, the thread's ConvTileLimit and a requested view count
// (normally TileViewLimit). Percentages (negative limits) round to the nearest whole number,
// halves up. Values of `view_limit` below -100 count as -100 (all of the memory budget).
struct TileSplit {
    uint32_t conv_tiles;
    uint32_t views;
};
TileSplit split_tiles(uint32_t tiles, uint64_t tile_bytes, uint64_t available, int32_t conv_limit,
                      int32_t view_limit);

// ---- Creation ----------------------------------------------------------------------------------

// Creates the table and the tiles: memory tiles 0 .. conv_tiles - 1, file tiles after them, then
// maps `initial_views` file tiles (at least one when there are file tiles). MaxMapped =
// min(views, tile_count). On success Data is the table and StorageHandle 0 (Flags untouched);
// on failure everything made is released and the record is unchanged: Z_ERR_NO_BITMAP (no tiles),
// Z_ERR_NO_MEMORY (table, memory tile or a view), Z_ERR_TEMP_FILE (a tile file).
Status build_tiles(BitmapHandle &bm, uint32_t rows_per_tile, uint32_t tile_count,
                   uint32_t conv_tiles, uint32_t views, uint32_t initial_views);

// ---- Mapping -----------------------------------------------------------------------------------

// Maps file tile t and appends it to the queue; false (nothing changed) when it cannot be mapped.
bool map_tile(TileTable &table, const BitmapHandle &bm, uint32_t t);

// Takes the oldest tile off the queue and drops its view (no effect when nothing is mapped).
void unmap_oldest_tile(TileTable &table);

// Takes tile t out of the mapped-file-tile queue, keeping the order of the others; its view is
// left to the caller.
void unqueue_tile(TileTable &table, uint32_t t);

// Makes tile t accessible through its view: mapped directly while fewer than MaxMapped file tiles
// are mapped, otherwise after dropping the oldest views one by one (one view is always tried, even
// with MaxMapped 0 and nothing mapped). False when no view could be made: the access then goes to
// the tile's file.
bool ensure_tile_mapped(TileTable &table, const BitmapHandle &bm, uint32_t t);

// Brings the mapped file tiles to `wanted`: drops the oldest views beyond it, then maps unmapped
// file tiles from index ConvTiles upward (ignoring MaxMapped) until `wanted` are mapped; a memory
// tile met on the way raises ConvTiles. Z_ERR_NO_MEMORY when a mapping fails.
Status map_initial_tiles(TileTable &table, const BitmapHandle &bm, uint32_t wanted);

// ---- Release -----------------------------------------------------------------------------------

// Releases tiles first .. first + count - 1, from the last to the first: drops each view or memory
// mapping, closes (and so deletes) each file, and takes the tiles out of the mapped queue.
void release_tile_range(TileTable &table, uint32_t first, uint32_t count);

// ---- Test hooks --------------------------------------------------------------------------------

// While set on the calling thread, file tiles cannot be mapped, so accesses reach the tile files
// directly (and building tiles with file tiles fails). Not for production use.
void set_tile_views_fail(bool fail);

// While non-zero on the calling thread, no tile (memory or file) larger than `bytes` can be made,
// as when large blocks are scarce. 0 lifts the limit. Not for production use.
void set_tile_size_limit(uint64_t bytes);

}  // namespace z::store
