// Z_ChangeBitmapHeight: grows or shrinks a bitmap at the end of its storage order without copying
// the rows that stay.
//
// Contents:
//   checks            check_height_change
//   compressed        change_compressed_height (row table resized, added rows without data)
//   tiled             resize_tile, change_tiled_height (last tile resized, tiles added as
//                     unmapped file tiles or released)
//   linear            change_linear_height (movable block, conventional mapping, disk file)
//   entry point       change_bitmap_height, Z_ChangeBitmapHeight
//
// Rows kept keep their contents. Added rows of compressed and codec storage read as 0-pixels; added
// rows of the other kinds hold whatever the new storage holds (zeros from every back end here).
#include <algorithm>

#include "orvakit/platform.h"
#include "orvakit/store.h"
#include "store/backends.h"
#include "store/record.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"
#include "store/storage_map.h"
#include "store/tiled.h"

namespace z::store {
namespace {

// ---- Checks -------------------------------------------------------------------------------------

// Z_SUCCESS when there is a height change to make; `out_same` is set when there is nothing to do.
Status check_height_change(const BitmapHandle *bm, int32_t new_height, bool *out_same) {
    *out_same = false;
    if (bm == nullptr || !is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    const uint32_t f = bm->Flags;
    if (storage_kind(*bm) == StorageKind::Memory &&
        ((f & Z_FLAG_USER_STORAGE) || ((f & Z_FLAG_MOVABLE_BLOCK) && (f & Z_FLAG_LOCKED)))) {
        return Z_ERR_INVALID_PARAMETER;
    }
    if (new_height == bm->Height) {
        *out_same = true;
        return Z_SUCCESS;
    }
    // A bitmap keeps at least one row; the new picture must fit the record's 32-bit fields.
    if (new_height <= 0) return Z_ERR_INVALID_PARAMETER;
    return check_geometry(bm->Width, new_height, bm->BitsPerPixel);
}

void finish_height(BitmapHandle &bm, int32_t new_height) {
    bm.Height = new_height;
    bm.CachedRow = 0;
    bm.CachedRowOffset = 0;
}

// ---- Compressed ---------------------------------------------------------------------------------

Status change_compressed_height(BitmapHandle &bm, int32_t new_height) {
    auto *d = static_cast<CompressedStore *>(bm.Data);
    if (d == nullptr) return Z_ERR_NO_BITMAP;
    CompressedStore *resized = resize_compressed_rows(d, bm.Height, new_height);
    if (resized == nullptr) {
        // Rows that went are released already: the bitmap has only the rows it kept.
        if (new_height < bm.Height) finish_height(bm, new_height);
        bm.Size = heap_size(d->heap);
        return Z_ERR_NO_MEMORY;
    }
    bm.Data = resized;
    bm.Size = heap_size(resized->heap);
    finish_height(bm, new_height);
    return Z_SUCCESS;
}

// ---- Tiled --------------------------------------------------------------------------------------

// Resizes tile t from old_bytes to new_bytes keeping its first bytes. A memory tile gets a new
// mapping; a file tile loses its view (it is mapped again on demand) and its file is resized.
bool resize_tile(TileTable &table, uint32_t t, uint64_t old_bytes, uint64_t new_bytes) {
    TileEntry &e = table.tile(t);
    if (e.TileFile != Z_INVALID_FILE && e.TileView != nullptr) unqueue_tile(table, t);
    StorageMap m{e.TileMapping, e.TileView, 0, false};
    const bool ok = resize_storage(old_bytes, new_bytes, e.TileFile, m);
    e.TileMapping = m.Mapping;
    e.TileView = m.View;
    return ok;
}

Status change_tiled_height(BitmapHandle &bm, int32_t new_height) {
    TileTable *table = tile_table(bm);
    if (table == nullptr) return Z_ERR_NO_BITMAP;
    const uint32_t rpt = table->RowsPerTile;
    const uint32_t old_count = table->TileCount;
    const uint64_t bpl = bm.BytesPerLine;
    const auto rows = static_cast<uint32_t>(new_height);
    const uint32_t count = static_cast<uint32_t>((uint64_t{rows} + rpt - 1) / rpt);
    const uint64_t old_last_bytes = tile_bytes(*table, bm, old_count - 1);

    if (count >= old_count) {
        if (count > old_count) {
            const uint64_t bytes = sizeof(TileTable) + uint64_t{count} * sizeof(TileEntry);
            if (bytes > UINT32_MAX) return Z_ERR_NO_MEMORY;
            auto *grown =
                static_cast<TileTable *>(Z_OsReAlloc(table, static_cast<uint32_t>(bytes)));
            if (grown == nullptr) return Z_ERR_NO_MEMORY;
            table = grown;
            bm.Data = table;
        }
        const uint64_t last_rows = count > old_count ? rpt : rows - uint64_t{old_count - 1} * rpt;
        if (!resize_tile(*table, old_count - 1, old_last_bytes, last_rows * bpl)) {
            return Z_ERR_NO_MEMORY;
        }
        for (uint32_t t = old_count; t < count; ++t) {
            const uint64_t tile_rows_t = t + 1 < count ? rpt : rows - uint64_t{t} * rpt;
            // Queue slots of entries at or beyond TileCount are never in use.
            TileEntry &e = table->tile(t);
            e = TileEntry{0, nullptr, create_temp_file(tile_rows_t * bpl), 0};
            if (e.TileFile == Z_INVALID_FILE) {
                // The bitmap keeps the rows its tiles now cover.
                table->TileCount = t;
                table->ConvTiles = std::min(table->ConvTiles, t);
                finish_height(bm, static_cast<int32_t>(uint64_t{rpt} * t));
                bm.Size = bm.BytesPerLine * static_cast<uint32_t>(bm.Height);
                return Z_ERR_TEMP_FILE;
            }
            table->TileCount = t + 1;
        }
    } else {
        release_tile_range(*table, count, old_count - count);
        table->TileCount = count;
        // The new last tile was full; cutting it down cannot lose kept rows, and a tile that keeps
        // its larger storage when the cut fails stays usable.
        (void)resize_tile(*table, count - 1, uint64_t{rpt} * bpl,
                          (rows - uint64_t{count - 1} * rpt) * bpl);
    }
    table->ConvTiles = std::min(table->ConvTiles, count);
    finish_height(bm, new_height);
    bm.Size = bm.BytesPerLine * rows;
    return Z_SUCCESS;
}

// ---- Linear -------------------------------------------------------------------------------------

Status change_linear_height(BitmapHandle &bm, int32_t new_height) {
    const uint64_t old_bytes = uint64_t{bm.BytesPerLine} * static_cast<uint32_t>(bm.Height);
    const uint64_t new_bytes = uint64_t{bm.BytesPerLine} * static_cast<uint32_t>(new_height);
    if (storage_kind(bm) == StorageKind::Disk) {
        if (bm.StorageHandle == 0) return Z_ERR_NO_BITMAP;
        StorageMap none{0, nullptr, 0, false};
        const auto file = static_cast<Z_HFILE>(bm.StorageHandle);
        if (!resize_storage(old_bytes + bm.DataOffset, new_bytes + bm.DataOffset, file, none)) {
            return Z_ERR_NO_MEMORY;
        }
    } else if (bm.Flags & Z_FLAG_MOVABLE_BLOCK) {
        const uint64_t size = new_bytes + bm.DataOffset;
        if (size > UINT32_MAX) return Z_ERR_NO_MEMORY;
        const Z_HANDLE block =
            Z_OsBlockReAlloc(bm.StorageHandle, static_cast<uint32_t>(size), Z_BLOCK_ZEROINIT);
        if (block == 0) return Z_ERR_NO_MEMORY;
        bm.StorageHandle = block;
    } else {
        StorageMap m{bm.StorageHandle, bm.Data, bm.DataOffset, true};
        if (!resize_storage(old_bytes, new_bytes, Z_INVALID_FILE, m)) return Z_ERR_NO_MEMORY;
        bm.StorageHandle = m.Mapping;
        bm.Data = m.View;
        bm.DataOffset = m.Adjust;
    }
    bm.Size = static_cast<uint32_t>(new_bytes);
    finish_height(bm, new_height);
    return Z_SUCCESS;
}

}  // namespace

// ---- Entry point --------------------------------------------------------------------------------

Status change_bitmap_height(BitmapHandle *bm, int32_t new_height) {
    bool same = false;
    const Status s = check_height_change(bm, new_height, &same);
    if (s != Z_SUCCESS || same) return s;
    switch (storage_kind(*bm)) {
        case StorageKind::Compressed:
            return change_compressed_height(*bm, new_height);
        case StorageKind::Tiled:
            return change_tiled_height(*bm, new_height);
        case StorageKind::SuperCompressed:
            return change_codec_height(*bm, new_height);
        case StorageKind::Memory:
        case StorageKind::Disk:
            return change_linear_height(*bm, new_height);
        case StorageKind::None:
            break;
    }
    return Z_ERR_NO_MEMORY;
}

}  // namespace z::store

extern "C" Z_API Z_STATUS Z_ChangeBitmapHeight(BitmapHandle *bitmap, int32_t new_height) {
    return z::guard_status([&] { return z::store::change_bitmap_height(bitmap, new_height); });
}
