// Z_GetBitmapMemoryInfo: the storage kind of a bitmap as a memory type, and the tile figures of
// tiled storage.
#include "orvakit/store.h"
#include "store/record.h"
#include "store/tiled.h"

namespace z::store {
namespace {

// Figures of one bitmap. `tiles` says whether the tile figures apply.
struct MemoryFigures {
    uint32_t type;
    bool tiles;
    uint32_t tile_size;
    uint32_t total_tiles;
    uint32_t conv_tiles;
    uint32_t max_views;
    uint32_t views;
};

MemoryFigures tiled_figures(const BitmapHandle &bm) {
    MemoryFigures f{Z_MEM_TILED, true, 0, 0, 0, 0, 0};
    if (const TileTable *t = tile_table(bm)) {
        f.tile_size = t->RowsPerTile * bm.BytesPerLine;
        f.total_tiles = t->TileCount;
        f.conv_tiles = t->ConvTiles;
        f.max_views = t->MaxMapped;
        f.views = t->MappedCount;
    }
    return f;
}

// One entry per storage kind; compressed and codec storage report their type only (their back
// ends add figures here should they ever report any).
MemoryFigures memory_figures(const BitmapHandle &bm) {
    if (!(bm.Flags & Z_FLAG_MEMORY)) return {Z_MEM_DISK, false, 0, 0, 0, 0, 0};
    if (bm.Flags & Z_FLAG_COMPRESSED) return {Z_MEM_COMPRESSED, false, 0, 0, 0, 0, 0};
    if (bm.Flags & Z_FLAG_SUPER_COMPRESSED) return {Z_MEM_SUPER_COMPRESSED, false, 0, 0, 0, 0, 0};
    if (bm.Flags & Z_FLAG_TILED) return tiled_figures(bm);
    // Conventional, movable-block and caller-supplied storage alike.
    return {Z_MEM_CONVENTIONAL, false, 0, 0, 0, 0, 0};
}

void put(uint32_t *out, uint32_t value) {
    if (out != nullptr) *out = value;
}

}  // namespace

Status get_memory_info(const BitmapHandle *bm, uint32_t *out_type, uint32_t *out_tile_size,
                       uint32_t *out_total_tiles, uint32_t *out_conv_tiles, uint32_t *out_max_views,
                       uint32_t *out_views) {
    if (bm == nullptr || !is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (out_type == nullptr) return Z_ERR_INVALID_PARAMETER;
    const MemoryFigures f = memory_figures(*bm);
    *out_type = f.type;
    if (f.tiles) {
        put(out_tile_size, f.tile_size);
        put(out_total_tiles, f.total_tiles);
        put(out_conv_tiles, f.conv_tiles);
        put(out_max_views, f.max_views);
        put(out_views, f.views);
    }
    return Z_SUCCESS;
}

}  // namespace z::store

extern "C" Z_API Z_STATUS Z_GetBitmapMemoryInfo(const BitmapHandle *bitmap, uint32_t *memory_type,
                                                uint32_t *tile_size, uint32_t *total_tiles,
                                                uint32_t *conv_tiles, uint32_t *max_tile_views,
                                                uint32_t *tile_views) {
    return z::guard_status([&] {
        return z::store::get_memory_info(bitmap, memory_type, tile_size, total_tiles, conv_tiles,
                                         max_tile_views, tile_views);
    });
}
