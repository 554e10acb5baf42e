// Moving a bitmap's pixels into another storage kind, or re-balancing its tiles in place:
// Z_SetBitmapMemoryInfo, Z_ChangeBitmapCompression, Z_ToggleBitmapCompression.
//
// Contents:
//   rebuilding     Rebuild (new storage beside the old), adopt_storage
//   tile figures   TileFigures, tiles_cover, retile_figures, rebuild_tile_figures
//   re-balancing   unqueue_tile, tile_to_memory, tile_to_file, rebalance_tiles
//   operations     set_memory_info, change_compression, toggle_compression
//   exports
//
// A rebuild makes the new storage in a scratch record that shares the bitmap's palette, region
// and overlays, copies the pixels with Z_CopyBitmapData, and only then releases the old storage
// and moves the new one into the caller's record. Only the storage fields change hands (Data,
// StorageHandle, DataOffset, Size and the storage bits of Flags): the record keeps everything
// else it owns -- palette, region, overlays, gray parameters, level map -- so nothing is lost
// or leaked, and a failure leaves the bitmap exactly as it was.
#include <algorithm>
#include <cstring>

#include "orvakit/color.h"
#include "orvakit/platform.h"
#include "orvakit/store.h"
#include "platform/memory_status.h"
#include "platform/settings.h"
#include "store/allocate.h"
#include "store/backends.h"
#include "store/duplicate.h"
#include "store/record.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"
#include "store/storage_map.h"
#include "store/tiled.h"

namespace z::store {
namespace {

// ---- Rebuilding ---------------------------------------------------------------------------------

// A scratch record describing the bitmap, without storage until allocate() or build_tiles; it
// shares the bitmap's palette, region and overlays. Its storage is released with it unless
// adopted.
class Rebuild {
public:
    explicit Rebuild(BitmapHandle &bm) : bm_(bm) { std::memset(&scratch_, 0, sizeof scratch_); }
    ~Rebuild() {
        if (!started_) return;
        if (is_allocated(scratch_)) {
            (void)free_duplicate(&scratch_, Z_DUP_ALLOCATE);
        } else {
            (void)free_duplicate(&scratch_, 0);
            Z_FreeGrayParams(&scratch_);
        }
    }
    Rebuild(const Rebuild &) = delete;
    Rebuild &operator=(const Rebuild &) = delete;

    Status start() {
        const Status s = dup_new_dim(&scratch_, &bm_, Z_BITMAPHANDLE_SIZE, bm_.Width, bm_.Height,
                                     bm_.BitsPerPixel, 0);
        started_ = s == Z_SUCCESS;
        return s;
    }
    BitmapHandle &scratch() { return scratch_; }

    // Copies the pixels into the new storage; codec storage then stores its cached strip, so
    // that Size counts every row.
    Status copy_pixels() {
        Status s = copy_bitmap_data(&scratch_, &bm_);
        if (s == Z_SUCCESS) s = flush_codec(scratch_);
        return s;
    }

    // Releases the bitmap's old storage and gives it the new one.
    void adopt() {
        BitmapHandle old = bm_;
        old.Palette = nullptr;
        old.Region = nullptr;
        old.Overlays = nullptr;
        old.Lut = nullptr;
        old.LevelMap = nullptr;
        free_bitmap(&old);

        bm_.StorageHandle = scratch_.StorageHandle;
        bm_.Data = scratch_.Data;
        bm_.DataOffset = scratch_.DataOffset;
        bm_.Size = scratch_.Size;
        bm_.CachedRow = 0;
        bm_.CachedRowOffset = 0;
        bm_.Flags = (bm_.Flags & ~Z_FLAG_STORAGE_MASK) | (scratch_.Flags & Z_FLAG_STORAGE_MASK);

        // What is left of the scratch record is its own level map and gray table.
        scratch_.Palette = nullptr;
        scratch_.Region = nullptr;
        scratch_.Overlays = nullptr;
        Z_FreeGrayParams(&scratch_);
        started_ = false;
    }

private:
    BitmapHandle &bm_;
    BitmapHandle scratch_;
    bool started_ = false;
};

// ---- Tile figures -------------------------------------------------------------------------------

struct MemoryInfo {
    uint32_t type = 0;
    uint32_t tile_size = 0;
    uint32_t total_tiles = 0;
    uint32_t conv_tiles = 0;
    uint32_t max_views = 0;
    uint32_t views = 0;
};

struct TileFigures {
    uint32_t rows_per_tile;
    uint32_t tile_count;
    uint32_t conv_tiles;
    uint32_t max_views;
    uint32_t views;
};

// Whether `count` tiles of `rpt` rows cover `height` rows: every tile but the last full, the last
// not empty.
bool tiles_cover(uint64_t height, uint64_t rpt, uint64_t count) {
    return rpt != 0 && rpt <= UINT32_MAX && count != 0 && count <= UINT32_MAX &&
           (count - 1) * rpt < height && count * rpt >= height;
}

// The tiles of a rebuild of tiled storage (a new tile size): each figure is the argument's when
// its mask bit is set, else the current one. When every current tile is in memory, every new one
// is too; the view limit is capped by the file tiles, as a re-balance caps it. Figures that do not
// cover the bitmap are refused with Z_ERR_INVALID_PARAMETER.
Status retile_figures(const BitmapHandle &bm, const MemoryInfo &cur, const MemoryInfo &arg,
                      uint32_t mask, TileFigures *out) {
    const uint64_t bpl = bm.BytesPerLine;
    const uint64_t rpt = ((mask & Z_MEMINFO_TILESIZE) ? arg.tile_size : cur.tile_size) / bpl;
    const uint64_t count = (mask & Z_MEMINFO_TOTALTILES) ? arg.total_tiles : cur.total_tiles;
    if (!tiles_cover(static_cast<uint32_t>(bm.Height), rpt, count)) {
        return Z_ERR_INVALID_PARAMETER;
    }
    out->rows_per_tile = static_cast<uint32_t>(rpt);
    out->tile_count = static_cast<uint32_t>(count);
    const uint32_t conv = (mask & Z_MEMINFO_CONVTILES)        ? arg.conv_tiles
                          : cur.conv_tiles >= cur.total_tiles ? out->tile_count
                                                              : cur.conv_tiles;
    out->conv_tiles = std::min(conv, out->tile_count);
    // As in place: no more views than file tiles.
    out->max_views = std::min((mask & Z_MEMINFO_MAXTILEVIEWS) ? arg.max_views : cur.max_views,
                              out->tile_count - out->conv_tiles);
    out->views = (mask & Z_MEMINFO_TILEVIEWS) ? arg.views : cur.views;
    return Z_SUCCESS;
}

// The tiles of a rebuild into tiled storage from another kind, which has no tile figures: a
// figure given in the mask is taken as given; the others come from the thread's tile size (the
// count that covers the bitmap, unless the count alone is given) and the memory split the
// allocator would choose. Figures that do not cover the bitmap are refused with
// Z_ERR_INVALID_PARAMETER.
Status rebuild_tile_figures(const BitmapHandle &bm, const MemoryInfo &cur, const MemoryInfo &arg,
                            uint32_t mask, TileFigures *out) {
    if (cur.type == Z_MEM_TILED) return retile_figures(bm, cur, arg, mask, out);
    const uint64_t height = static_cast<uint32_t>(bm.Height);
    const uint64_t bpl = bm.BytesPerLine;
    const platform::ThreadSettings &s = platform::settings();

    uint64_t rpt;
    if (mask & Z_MEMINFO_TILESIZE) {
        rpt = arg.tile_size / bpl;
    } else if ((mask & Z_MEMINFO_TOTALTILES) && arg.total_tiles != 0) {
        rpt = (height + arg.total_tiles - 1) / arg.total_tiles;
    } else {
        rpt = std::max<uint64_t>(platform::effective_tile_size(s), bpl) / bpl;
    }
    if (rpt == 0 || rpt > UINT32_MAX) return Z_ERR_INVALID_PARAMETER;
    const uint64_t count =
        (mask & Z_MEMINFO_TOTALTILES) ? arg.total_tiles : (height + rpt - 1) / rpt;
    if (!tiles_cover(height, rpt, count)) return Z_ERR_INVALID_PARAMETER;

    const TileSplit split =
        split_tiles(static_cast<uint32_t>(count), rpt * bpl,
                    platform::query_memory_status().available(), s.ConvTileLimit, s.TileViewLimit);
    out->rows_per_tile = static_cast<uint32_t>(rpt);
    out->tile_count = static_cast<uint32_t>(count);
    out->conv_tiles = (mask & Z_MEMINFO_CONVTILES) ? arg.conv_tiles : split.conv_tiles;
    out->max_views = (mask & Z_MEMINFO_MAXTILEVIEWS) ? arg.max_views : split.views;
    out->views = (mask & Z_MEMINFO_TILEVIEWS) ? arg.views : split.views;
    out->conv_tiles = std::min(out->conv_tiles, out->tile_count);
    return Z_SUCCESS;
}

// Allocates the scratch record's storage of kind `type`.
Status allocate_kind(BitmapHandle &bm, BitmapHandle &scratch, uint32_t type, const MemoryInfo &cur,
                     const MemoryInfo &arg, uint32_t mask) {
    if (type != Z_MEM_TILED) return allocate_bitmap(&scratch, type);
    const uint64_t picture = uint64_t{bm.BytesPerLine} * static_cast<uint32_t>(bm.Height);
    if (picture < platform::effective_tile_size(platform::settings())) {
        return allocate_bitmap(&scratch, Z_MEM_CONVENTIONAL);
    }
    TileFigures f;
    Status s = rebuild_tile_figures(bm, cur, arg, mask, &f);
    if (s != Z_SUCCESS) return s;
    scratch.LevelMap = static_cast<uint8_t *>(Z_OsAlloc(256));
    if (scratch.LevelMap == nullptr) return Z_ERR_NO_MEMORY;
    std::memcpy(scratch.LevelMap, identity_level_map(), 256);
    s = build_tiles(scratch, f.rows_per_tile, f.tile_count, f.conv_tiles, f.max_views, f.views);
    if (s != Z_SUCCESS) return s;
    scratch.Flags =
        (scratch.Flags & ~Z_FLAG_STORAGE_MASK) | Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_TILED;
    return Z_SUCCESS;
}

Status rebuild(BitmapHandle &bm, uint32_t type, const MemoryInfo &cur, const MemoryInfo &arg,
               uint32_t mask) {
    Rebuild r(bm);
    Status s = r.start();
    if (s != Z_SUCCESS) return s;
    s = allocate_kind(bm, r.scratch(), type, cur, arg, mask);
    if (s != Z_SUCCESS) return s;
    s = r.copy_pixels();
    if (s != Z_SUCCESS) return s;
    r.adopt();
    return Z_SUCCESS;
}

// ---- Re-balancing -------------------------------------------------------------------------------

// Moves `bytes` between memory and a file from offset 0, in pieces a single transfer can take.
Status file_copy(Z_HFILE file, uint8_t *memory, uint64_t bytes, bool to_file) {
    constexpr uint64_t kPiece = 1u << 30;
    for (uint64_t done = 0; done < bytes;) {
        const auto n = static_cast<uint32_t>(std::min(bytes - done, kPiece));
        const int32_t moved = to_file ? write_file_at(file, done, memory + done, n)
                                      : read_file_at(file, done, memory + done, n);
        if (moved < 0) return moved;
        if (static_cast<uint32_t>(moved) != n) return to_file ? Z_ERR_FILE_WRITE : Z_ERR_FILE_READ;
        done += n;
    }
    return Z_SUCCESS;
}

// A file tile becomes a memory tile with the same bytes; its file is closed (and so deleted).
Status tile_to_memory(TileTable &table, const BitmapHandle &bm, uint32_t t) {
    TileEntry &e = table.tile(t);
    if (e.TileFile == Z_INVALID_FILE) return Z_SUCCESS;
    const uint64_t bytes = tile_bytes(table, bm, t);
    StorageMap memory{0, nullptr, 0, false};
    if (!map_storage(bytes, Z_INVALID_FILE, memory)) return Z_ERR_NO_MEMORY;
    if (e.TileView != nullptr) {
        std::memcpy(memory.View, e.TileView, static_cast<size_t>(bytes));
        unqueue_tile(table, t);
        StorageMap view{e.TileMapping, e.TileView, 0, false};
        unmap_storage(view);
    } else {
        const Status s = file_copy(e.TileFile, static_cast<uint8_t *>(memory.View), bytes, false);
        if (s != Z_SUCCESS) {
            unmap_storage(memory);
            return s;
        }
    }
    Z_OsClose(e.TileFile, 0);
    e.TileFile = Z_INVALID_FILE;
    e.TileMapping = memory.Mapping;
    e.TileView = memory.View;
    return Z_SUCCESS;
}

// A memory tile becomes an unmapped file tile with the same bytes.
Status tile_to_file(TileTable &table, const BitmapHandle &bm, uint32_t t) {
    TileEntry &e = table.tile(t);
    if (e.TileFile != Z_INVALID_FILE) return Z_SUCCESS;
    const uint64_t bytes = tile_bytes(table, bm, t);
    const Z_HFILE file = create_temp_file(bytes);
    if (file == Z_INVALID_FILE) return Z_ERR_TEMP_FILE;
    const Status s = file_copy(file, static_cast<uint8_t *>(e.TileView), bytes, true);
    if (s != Z_SUCCESS) {
        Z_OsClose(file, 0);
        return s;
    }
    StorageMap memory{e.TileMapping, e.TileView, 0, false};
    unmap_storage(memory);
    e.TileMapping = 0;
    e.TileView = nullptr;
    e.TileFile = file;
    return Z_SUCCESS;
}

Status rebalance_tiles(BitmapHandle &bm, const MemoryInfo &arg, uint32_t mask) {
    TileTable *table = tile_table(bm);
    if (table == nullptr) return Z_ERR_NO_BITMAP;
    const uint32_t conv = (mask & Z_MEMINFO_CONVTILES) ? std::min(arg.conv_tiles, table->TileCount)
                                                       : table->ConvTiles;
    if (mask & Z_MEMINFO_MAXTILEVIEWS) {
        table->MaxMapped = std::min(arg.max_views, table->TileCount - conv);
    }
    const uint32_t views = (mask & Z_MEMINFO_TILEVIEWS)
                               ? std::min(arg.views, table->MaxMapped)
                               : std::min(table->MappedCount, table->MaxMapped);
    for (; table->ConvTiles < conv; ++table->ConvTiles) {
        const Status s = tile_to_memory(*table, bm, table->ConvTiles);
        if (s != Z_SUCCESS) return s;
    }
    for (; table->ConvTiles > conv; --table->ConvTiles) {
        const Status s = tile_to_file(*table, bm, table->ConvTiles - 1);
        if (s != Z_SUCCESS) return s;
    }
    return map_initial_tiles(*table, bm, views);
}

// ---- Operations ---------------------------------------------------------------------------------

bool accepted_kind(uint32_t type) {
    return type == Z_MEM_CONVENTIONAL || type == Z_MEM_TILED || type == Z_MEM_DISK ||
           type == Z_MEM_COMPRESSED || type == Z_MEM_SUPER_COMPRESSED;
}

Status set_memory_info(BitmapHandle *bm, const MemoryInfo &arg, uint32_t mask) {
    if (bm == nullptr) return Z_ERR_INVALID_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    MemoryInfo cur;
    const Status s = Z_GetBitmapMemoryInfo(bm, &cur.type, &cur.tile_size, &cur.total_tiles,
                                           &cur.conv_tiles, &cur.max_views, &cur.views);
    if (s != Z_SUCCESS) return s;

    if ((mask & Z_MEMINFO_TYPE) && arg.type != cur.type) {
        if (!accepted_kind(arg.type)) return Z_ERR_INVALID_PARAMETER;
        return rebuild(*bm, arg.type, cur, arg, mask);
    }
    if (cur.type != Z_MEM_TILED) return Z_SUCCESS;
    if (mask & Z_MEMINFO_TILESIZE) {
        const uint64_t rows = (uint64_t{arg.tile_size} + bm->BytesPerLine - 1) / bm->BytesPerLine;
        if (rows != cur.tile_size / bm->BytesPerLine) {
            return rebuild(*bm, Z_MEM_TILED, cur, arg, mask);
        }
    }
    return rebalance_tiles(*bm, arg, mask);
}

// The memory type that gives compression mode `mode` (Z_DupBitmapNewDim's choice for the flags
// the mode stands for).
uint32_t type_for_mode(const BitmapHandle &bm, uint32_t mode) {
    if (mode == 1) return Z_MEM_COMPRESSED | Z_MEM_CONVENTIONAL;
    if (mode == 2) return Z_MEM_SUPER_COMPRESSED;
    return (bm.Flags & Z_FLAG_DISK) ? Z_MEM_DISK : Z_MEM_CONVENTIONAL;
}

Status change_compression(BitmapHandle *bm, uint32_t mode) {
    if (bm == nullptr || !is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (mode > 2) return Z_ERR_INVALID_PARAMETER;
    const uint32_t f = bm->Flags;
    if ((mode == 0 && !(f & (Z_FLAG_COMPRESSED | Z_FLAG_SUPER_COMPRESSED))) ||
        (mode == 1 && (f & Z_FLAG_COMPRESSED)) || (mode == 2 && (f & Z_FLAG_SUPER_COMPRESSED))) {
        return Z_SUCCESS;
    }
    Rebuild r(*bm);
    Status s = r.start();
    if (s != Z_SUCCESS) return s;
    s = allocate_bitmap(&r.scratch(), type_for_mode(*bm, mode));
    if (s != Z_SUCCESS) return s;
    s = r.copy_pixels();
    if (s != Z_SUCCESS) return s;
    r.adopt();
    if (bm->Flags & Z_FLAG_COMPRESSED) {
        CompressedStore &d = compressed_store(*bm);
        if (heap_trim(d.heap)) bm->Size = heap_size(d.heap);
    }
    return Z_SUCCESS;
}

Status toggle_compression(BitmapHandle *bm) {
    if (bm == nullptr || !is_allocated(*bm) || bm->BitsPerPixel != 1) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (bm->Flags & Z_FLAG_SIGNED) return Z_ERR_SIGNED_DATA;
    const bool compressed = (bm->Flags & (Z_FLAG_COMPRESSED | Z_FLAG_SUPER_COMPRESSED)) != 0;
    return change_compression(bm, compressed ? 0 : 1);
}

}  // namespace
}  // namespace z::store

extern "C" {

Z_API Z_STATUS Z_SetBitmapMemoryInfo(BitmapHandle *bitmap, uint32_t memory_type, uint32_t tile_size,
                                     uint32_t total_tiles, uint32_t conv_tiles,
                                     uint32_t max_tile_views, uint32_t tile_views, uint32_t mask) {
    return z::guard_status([&] {
        z::store::MemoryInfo arg;
        arg.type = memory_type;
        arg.tile_size = tile_size;
        arg.total_tiles = total_tiles;
        arg.conv_tiles = conv_tiles;
        arg.max_views = max_tile_views;
        arg.views = tile_views;
        return z::store::set_memory_info(bitmap, arg, mask);
    });
}

Z_API Z_STATUS Z_ChangeBitmapCompression(BitmapHandle *bitmap, uint32_t mode) {
    return z::guard_status([&] { return z::store::change_compression(bitmap, mode); });
}

Z_API Z_STATUS Z_ToggleBitmapCompression(BitmapHandle *bitmap) {
    return z::guard_status([&] { return z::store::toggle_compression(bitmap); });
}

}  // extern "C"
