// Tiled storage: sizing, creation, the mapping policy, release and the row back end.
//
// Contents:
//   table helpers   tile_rows, tile_bytes
//   sizing          tile_geometry, split_tiles
//   mapping         map_tile, unmap_oldest_tile, ensure_tile_mapped, map_initial_tiles
//   creation        build_tiles, allocate_tiles (with the halving loop)
//   release         release_tile_range, release_tiles
//   row back end    kTiledRows: transfers through views or, without one, the tile's file
#include "store/tiled.h"

#include <algorithm>
#include <cstring>

#include "orvakit/platform.h"
#include "platform/memory_status.h"
#include "platform/settings.h"
#include "store/backend.h"
#include "store/backends.h"
#include "store/storage_map.h"

namespace z::store {
namespace {

thread_local bool t_views_fail = false;
thread_local uint64_t t_tile_limit = 0;  // 0: any tile size can be made

StorageMap entry_map(const TileEntry &e) {
    return {e.TileMapping, e.TileView, 0, false};
}

void drop_view(TileEntry &e) {
    StorageMap m = entry_map(e);
    unmap_storage(m);
    e.TileMapping = 0;
    e.TileView = nullptr;
}

// Nearest whole number to num / den, halves up (den > 0).
uint64_t round_half_up(uint64_t num, uint64_t den) {
    return (2 * num + den) / (2 * den);
}

}  // namespace

// ---- Table helpers -----------------------------------------------------------------------------

uint32_t tile_rows(const TileTable &table, const BitmapHandle &bm, uint32_t t) {
    if (t + 1 < table.TileCount) return table.RowsPerTile;
    return static_cast<uint32_t>(bm.Height) - (table.TileCount - 1) * table.RowsPerTile;
}

uint64_t tile_bytes(const TileTable &table, const BitmapHandle &bm, uint32_t t) {
    return uint64_t{tile_rows(table, bm, t)} * bm.BytesPerLine;
}

// ---- Sizing ------------------------------------------------------------------------------------

TileGeometry tile_geometry(uint32_t height, uint32_t bytes_per_line, uint64_t tile_size) {
    if (bytes_per_line == 0) return {0, 0};
    const uint64_t rows = std::max<uint64_t>(tile_size, bytes_per_line) / bytes_per_line;
    const auto rows_per_tile = static_cast<uint32_t>(std::min<uint64_t>(rows, UINT32_MAX));
    const auto count =
        static_cast<uint32_t>((uint64_t{height} + rows_per_tile - 1) / rows_per_tile);
    return {rows_per_tile, count};
}

TileSplit split_tiles(uint32_t tiles, uint64_t tile_bytes, uint64_t available, int32_t conv_limit,
                      int32_t view_limit) {
    const uint64_t n = tiles;
    // M: tile-sized blocks the thread may hold in memory, shared by memory tiles and views.
    uint64_t m = conv_limit >= 0
                     ? static_cast<uint64_t>(conv_limit)
                     : round_half_up(n * static_cast<uint64_t>(-int64_t{conv_limit}), 100);
    if (tile_bytes > 0) m = std::min(m, available / tile_bytes);
    if (m >= n) return {tiles, 0};

    uint64_t v;
    if (view_limit >= 0) {
        v = static_cast<uint64_t>(view_limit);
    } else if (view_limit <= -100) {
        v = m;
    } else {
        const auto p = static_cast<uint64_t>(-int64_t{view_limit});
        v = std::max<uint64_t>(round_half_up((n - m) * p, 100 - p), 1);
    }
    if (v > m) return {0, static_cast<uint32_t>(m == 0 ? 1 : m)};
    return {static_cast<uint32_t>(m - v), static_cast<uint32_t>(v)};
}

// ---- Mapping -----------------------------------------------------------------------------------

bool map_tile(TileTable &table, const BitmapHandle &bm, uint32_t t) {
    TileEntry &e = table.tile(t);
    if (e.TileFile == Z_INVALID_FILE) return false;
    if (e.TileView != nullptr) return true;
    if (t_views_fail) return false;
    StorageMap m{0, nullptr, 0, false};
    if (!map_storage(tile_bytes(table, bm, t), e.TileFile, m)) return false;
    e.TileMapping = m.Mapping;
    e.TileView = m.View;
    // A mapped tile is queued once, so the queue never holds more than TileCount slots.
    table.tile(table.MappedCount).MappedQueue = t;
    ++table.MappedCount;
    return true;
}

void unqueue_tile(TileTable &table, uint32_t t) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < table.MappedCount; ++i) {
        const uint32_t queued = table.tile(i).MappedQueue;
        if (queued != t) table.tile(kept++).MappedQueue = queued;
    }
    table.MappedCount = kept;
}

void unmap_oldest_tile(TileTable &table) {
    if (table.MappedCount == 0) return;
    const uint32_t t = table.tile(0).MappedQueue;
    for (uint32_t i = 1; i < table.MappedCount; ++i) {
        table.tile(i - 1).MappedQueue = table.tile(i).MappedQueue;
    }
    --table.MappedCount;
    TileEntry &e = table.tile(t);
    if (e.TileFile != Z_INVALID_FILE && e.TileView != nullptr) drop_view(e);
}

bool ensure_tile_mapped(TileTable &table, const BitmapHandle &bm, uint32_t t) {
    const TileEntry &e = table.tile(t);
    if (e.TileFile == Z_INVALID_FILE || e.TileView != nullptr) return e.TileView != nullptr;
    if (table.MappedCount < table.MaxMapped && map_tile(table, bm, t)) return true;
    // Over the limit (or the first try failed): drop the oldest view and retry, at least once, so
    // that a bitmap left with no view at all still maps the tile it touches.
    bool mapped;
    do {
        unmap_oldest_tile(table);
        mapped = map_tile(table, bm, t);
    } while (!mapped && table.MappedCount > 0);
    return mapped;
}

Status map_initial_tiles(TileTable &table, const BitmapHandle &bm, uint32_t wanted) {
    while (table.MappedCount > wanted) unmap_oldest_tile(table);
    for (uint32_t i = table.ConvTiles; i < table.TileCount && table.MappedCount < wanted; ++i) {
        TileEntry &e = table.tile(i);
        if (e.TileFile == Z_INVALID_FILE) {
            // Memory tiles form a prefix; one right behind it extends it.
            if (i == table.ConvTiles) ++table.ConvTiles;
            continue;
        }
        if (e.TileView == nullptr && !map_tile(table, bm, i)) return Z_ERR_NO_MEMORY;
    }
    return Z_SUCCESS;
}

// ---- Release -----------------------------------------------------------------------------------

void release_tile_range(TileTable &table, uint32_t first, uint32_t count) {
    // Compact the queue first: its slots live in the entries, also in those being released.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < table.MappedCount; ++i) {
        const uint32_t t = table.tile(i).MappedQueue;
        if (t < first || t - first >= count) table.tile(kept++).MappedQueue = t;
    }
    table.MappedCount = kept;
    for (uint32_t t = first + count; t-- > first;) {
        TileEntry &e = table.tile(t);
        if (e.TileMapping != 0) drop_view(e);
        if (e.TileFile != Z_INVALID_FILE) {
            Z_OsClose(e.TileFile, 0);  // delete-on-close removes the file
            e.TileFile = Z_INVALID_FILE;
        }
    }
}

void release_tiles(BitmapHandle &bm) {
    if (TileTable *table = tile_table(bm)) {
        release_tile_range(*table, 0, table->TileCount);
        Z_OsFree(table);
    }
    bm.Data = nullptr;
    bm.StorageHandle = 0;
}

// ---- Creation ----------------------------------------------------------------------------------

namespace {

// Makes tile t: a page-backed mapping for a memory tile, a reserved temporary file otherwise.
Status create_tile(TileTable &table, const BitmapHandle &bm, uint32_t t, bool in_memory) {
    TileEntry &e = table.tile(t);
    e = TileEntry{0, nullptr, Z_INVALID_FILE, 0};
    const uint64_t bytes = tile_bytes(table, bm, t);
    if (t_tile_limit != 0 && bytes > t_tile_limit)
        return in_memory ? Z_ERR_NO_MEMORY : Z_ERR_TEMP_FILE;
    if (in_memory) {
        StorageMap m{0, nullptr, 0, false};
        if (!map_storage(bytes, Z_INVALID_FILE, m)) return Z_ERR_NO_MEMORY;
        e.TileMapping = m.Mapping;
        e.TileView = m.View;
        return Z_SUCCESS;
    }
    e.TileFile = create_temp_file(bytes);
    return e.TileFile != Z_INVALID_FILE ? Z_SUCCESS : Z_ERR_TEMP_FILE;
}

void discard_table(TileTable *table, uint32_t made) {
    release_tile_range(*table, 0, made);
    Z_OsFree(table);
}

// One attempt of allocate_tiles with largest tile `tile_size`.
Status try_tile_size(BitmapHandle &bm, uint64_t tile_size, uint64_t available, int32_t view_limit,
                     int32_t conv_limit) {
    const TileGeometry g =
        tile_geometry(static_cast<uint32_t>(bm.Height), bm.BytesPerLine, tile_size);
    const TileSplit split = split_tiles(g.tile_count, uint64_t{g.rows_per_tile} * bm.BytesPerLine,
                                        available, conv_limit, view_limit);
    return build_tiles(bm, g.rows_per_tile, g.tile_count, split.conv_tiles, split.views,
                       split.views);
}

}  // namespace

Status build_tiles(BitmapHandle &bm, uint32_t rows_per_tile, uint32_t tile_count,
                   uint32_t conv_tiles, uint32_t views, uint32_t initial_views) {
    if (tile_count == 0 || rows_per_tile == 0 || bm.Height <= 0) return Z_ERR_NO_BITMAP;
    // The tiles must cover the rows exactly: every tile but the last full, the last not empty.
    const uint64_t height = static_cast<uint64_t>(bm.Height);
    if (uint64_t{tile_count - 1} * rows_per_tile >= height ||
        uint64_t{tile_count} * rows_per_tile < height) {
        return Z_ERR_INVALID_PARAMETER;
    }
    const uint64_t table_bytes = sizeof(TileTable) + uint64_t{tile_count} * sizeof(TileEntry);
    if (table_bytes > UINT32_MAX) return Z_ERR_NO_MEMORY;
    auto *table = static_cast<TileTable *>(Z_OsAllocInit(static_cast<uint32_t>(table_bytes), 1));
    if (table == nullptr) return Z_ERR_NO_MEMORY;

    conv_tiles = std::min(conv_tiles, tile_count);
    if (tile_count > conv_tiles && initial_views == 0) initial_views = 1;
    *table = TileTable{tile_count, conv_tiles, rows_per_tile, 0, std::min(views, tile_count)};
    for (uint32_t t = 0; t < tile_count; ++t) {
        const Status s = create_tile(*table, bm, t, t < conv_tiles);
        if (s != Z_SUCCESS) {
            discard_table(table, t + 1);
            return s;
        }
    }
    const Status s = map_initial_tiles(*table, bm, initial_views);
    if (s != Z_SUCCESS) {
        discard_table(table, tile_count);
        return s;
    }
    bm.StorageHandle = 0;
    bm.Data = table;
    return Z_SUCCESS;
}

Status allocate_tiles(BitmapHandle &bm, uint64_t tile_size, uint64_t available,
                      int32_t view_limit) {
    const platform::MemoryStatus ms = platform::query_memory_status();
    if (bm.Height <= 0 || bm.BytesPerLine == 0) return Z_ERR_NO_BITMAP;
    const int32_t conv_limit = platform::settings().ConvTileLimit;
    Status s = try_tile_size(bm, tile_size, available, view_limit, conv_limit);
    if (s == Z_SUCCESS || ms.available() < bm.Size) return s;
    // Enough memory in total but the attempt failed: smaller tiles map more easily.
    const uint64_t floor = uint64_t{8} * bm.BytesPerLine;
    while (s != Z_SUCCESS && tile_size > floor) {
        tile_size /= 2;
        s = try_tile_size(bm, tile_size, available, view_limit, conv_limit);
    }
    return s;
}

// ---- Row back end ------------------------------------------------------------------------------

namespace {

// Where a row starts: its tile and the byte offset of (row, byte_col) inside that tile.
struct TilePos {
    uint32_t tile;
    uint64_t offset;
};

TilePos tile_pos(const TileTable &table, const BitmapHandle &bm, int32_t row, uint32_t byte_col) {
    const uint32_t t = static_cast<uint32_t>(row) / table.RowsPerTile;
    const uint32_t row_in_tile = static_cast<uint32_t>(row) - t * table.RowsPerTile;
    return {t, uint64_t{row_in_tile} * bm.BytesPerLine + byte_col};
}

uint8_t *view_at(const TileTable &table, uint32_t t, uint64_t offset) {
    return static_cast<uint8_t *>(table.entries()[t].TileView) + offset;
}

// Moves `n` bytes between a buffer and a tile's file; a short transfer is a failure, since tile
// files always hold their whole tile.
Status file_transfer(Z_HFILE file, uint64_t offset, uint8_t *buf, uint32_t n, bool write) {
    const int32_t done =
        write ? write_file_at(file, offset, buf, n) : read_file_at(file, offset, buf, n);
    if (done < 0) return done;
    if (static_cast<uint32_t>(done) != n) return write ? Z_ERR_FILE_WRITE : Z_ERR_FILE_READ;
    return Z_SUCCESS;
}

// Reads or writes span.count bytes tile by tile. Unlike a plain count, a failed file transfer
// is reported: bytes that could not be moved must not pass for delivered ones.
int32_t transfer(BitmapHandle &bm, const RowSpan &span, uint8_t *buf, bool write) {
    TileTable *table = tile_table(bm);
    if (table == nullptr) return Z_ERR_NO_BITMAP;
    TilePos pos = tile_pos(*table, bm, span.row, span.byte_col);
    uint64_t remaining = span.count;
    while (remaining > 0) {
        if (pos.tile >= table->TileCount) return Z_ERR_INVALID_PARAMETER;
        const uint64_t n64 = std::min(tile_bytes(*table, bm, pos.tile) - pos.offset, remaining);
        const auto n = static_cast<uint32_t>(n64);
        if (ensure_tile_mapped(*table, bm, pos.tile)) {
            uint8_t *view = view_at(*table, pos.tile, pos.offset);
            if (write) {
                std::memmove(view, buf, n);
            } else {
                std::memmove(buf, view, n);
            }
        } else {
            const Status s =
                file_transfer(table->tile(pos.tile).TileFile, pos.offset, buf, n, write);
            if (s != Z_SUCCESS) return s;
        }
        buf += n;
        remaining -= n;
        pos = {pos.tile + 1, 0};
    }
    return static_cast<int32_t>(span.count);
}

int32_t read_tiled(BitmapHandle &bm, const RowSpan &span, uint8_t *dst) {
    return transfer(bm, span, dst, false);
}

int32_t write_tiled(BitmapHandle &bm, const RowSpan &span, const uint8_t *src) {
    // The buffer is only read when writing.
    return transfer(bm, span, const_cast<uint8_t *>(src), true);
}

Status row_address_tiled(BitmapHandle &bm, int32_t row, bool, uint8_t **out_row) {
    *out_row = nullptr;
    TileTable *table = tile_table(bm);
    if (table == nullptr) return Z_ERR_NO_BITMAP;
    const TilePos pos = tile_pos(*table, bm, row, 0);
    if (!ensure_tile_mapped(*table, bm, pos.tile)) return Z_ERR_NO_MEMORY;
    *out_row = view_at(*table, pos.tile, pos.offset);
    return Z_SUCCESS;
}

Status put_segments_tiled(BitmapHandle &bm, const SegmentRequest &req) {
    TileTable *table = tile_table(bm);
    if (table == nullptr) return Z_ERR_NO_BITMAP;
    const TilePos pos = tile_pos(*table, bm, req.row, 0);
    if (ensure_tile_mapped(*table, bm, pos.tile)) {
        rows::merge_segments_memory(req.layout, view_at(*table, pos.tile, pos.offset), req.col_byte,
                                    req.buffer, req.segments, req.pair_count);
        return Z_SUCCESS;
    }
    return rows::merge_segments_file(req.layout, table->tile(pos.tile).TileFile, pos.offset,
                                     req.col_byte, req.buffer, req.segments, req.pair_count);
}

Status read_pixel_tiled(BitmapHandle &bm, int32_t row, int32_t, uint32_t byte_col, uint32_t bytes,
                        uint8_t *dest) {
    TileTable *table = tile_table(bm);
    if (table == nullptr) return Z_ERR_NO_BITMAP;
    const TilePos pos = tile_pos(*table, bm, row, byte_col);
    if (ensure_tile_mapped(*table, bm, pos.tile)) {
        std::memcpy(dest, view_at(*table, pos.tile, pos.offset), bytes);
        return Z_SUCCESS;
    }
    return file_transfer(table->tile(pos.tile).TileFile, pos.offset, dest, bytes, false);
}

}  // namespace

const RowBackend kTiledRows = {
    read_tiled, write_tiled, row_address_tiled, put_segments_tiled, read_pixel_tiled,
};

void set_tile_views_fail(bool fail) {
    t_views_fail = fail;
}

void set_tile_size_limit(uint64_t bytes) {
    t_tile_limit = bytes;
}

}  // namespace z::store
