// Z_AllocateBitmap: chooses the storage kind and walks the fallback chain
// contiguous block -> tiles -> temporary file.
#include <cstring>

#include "orvakit/color.h"
#include "orvakit/platform.h"
#include "orvakit/store.h"
#include "platform/memory_status.h"
#include "platform/settings.h"
#include "store/allocate.h"
#include "store/backends.h"
#include "store/record.h"

namespace z::store {
namespace {

// Validates a bitmap record, gives it storage of the requested or adjusted kind, and sets its
// storage flags. allocate_bitmap checks the geometry first, normalises the memory type, then gives
// the record its own heap copy of the identity table below. User, compressed and codec requests
// are settled there; the rest go to walk_chain, which tries one contiguous block, then tiles, then
// a temporary file. The storage flags are set only once a step has succeeded, and a failure after
// the LevelMap is made frees it again.
constexpr uint8_t kIdentity[256] = {
#define Z_ROW(n) n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7
    Z_ROW(0),   Z_ROW(8),   Z_ROW(16),  Z_ROW(24),  Z_ROW(32),  Z_ROW(40),  Z_ROW(48),
    Z_ROW(56),  Z_ROW(64),  Z_ROW(72),  Z_ROW(80),  Z_ROW(88),  Z_ROW(96),  Z_ROW(104),
    Z_ROW(112), Z_ROW(120), Z_ROW(128), Z_ROW(136), Z_ROW(144), Z_ROW(152), Z_ROW(160),
    Z_ROW(168), Z_ROW(176), Z_ROW(184), Z_ROW(192), Z_ROW(200), Z_ROW(208), Z_ROW(216),
    Z_ROW(224), Z_ROW(232), Z_ROW(240), Z_ROW(248)
#undef Z_ROW
};

// Memory types accepted after adjustment.
bool accepted_type(uint32_t t) {
    // The whole value is compared, not single bits, so an unlisted combination is refused even if
    // each of its flags is known.
    switch (t) {
    case 0x1: case 0x2: case 0x4: case 0x8: case 0x9: case 0x80: case 0x100: case 0x300:
    case 0x400: case 0x401:
        return true;
    default:
        return false;
    }
}

// Run compression exists only for 1-bit pixels: there it replaces the whole request, dropping
// other flags, while at other depths only its own bit is removed.
uint32_t adjust_type(uint32_t type, int32_t bpp) {
    if (type & Z_MEM_COMPRESSED) {
        type = bpp == 1 ? (Z_MEM_COMPRESSED | Z_MEM_NO_DISK) : (type & ~Z_MEM_COMPRESSED);
    }
    if ((type & Z_MEM_SUPER_COMPRESSED) && bpp != 1 && bpp != 8 && bpp != 24) {
        type &= ~Z_MEM_SUPER_COMPRESSED;
    }
    return type;
}

// Undoes the LevelMap step of allocate_bitmap; the null keeps the record from pointing at freed
// memory.
void drop_level_map(BitmapHandle &bm) {
    Z_OsFree(bm.LevelMap);
    bm.LevelMap = nullptr;
}

// Availability A and the contiguous limit L of a bitmap larger than the largest tile.
void memory_figures(const platform::ThreadSettings &s, uint64_t *out_available,
                    uint64_t *out_limit) {
    const platform::MemoryStatus ms = platform::query_memory_status();
    const uint64_t avail = ms.available();
    // A negative setting is a percentage, of total memory here and of available memory for the
    // limit: with 1000 bytes available, a ConvMemoryLimit of -75 gives 1000 / 100 * 75 = 750.
    // Widening to int64_t before negating keeps INT32_MIN from overflowing.
    const uint64_t reserve = s.MemoryReserve >= 0
                                 ? static_cast<uint64_t>(s.MemoryReserve)
                                 : ms.total() / 100 * static_cast<uint64_t>(-int64_t{s.MemoryReserve});
    *out_available = avail > reserve ? avail - reserve : 0;
    *out_limit = s.ConvMemoryLimit >= 0
                     ? static_cast<uint64_t>(s.ConvMemoryLimit)
                     : avail / 100 * static_cast<uint64_t>(-int64_t{s.ConvMemoryLimit});
}

// The temporary-file step: Size bytes plus one zero byte behind them, positioned at 0.
Status allocate_disk(BitmapHandle &bm) {
    Z_HFILE file = create_temp_file(bm.Size);
    if (file == Z_INVALID_FILE) return Z_ERR_NO_MEMORY;
    if (Z_OsSeek64(file, bm.Size, 0, 0, 0) != static_cast<int64_t>(bm.Size)) {
        Z_OsClose(file, 0);
        return Z_ERR_NO_MEMORY;
    }
    // Writing one byte at offset Size makes the file Size + 1 bytes long, so a full disk can show
    // up here and not at a later row write.
    const uint8_t zero = 0;
    if (Z_OsWrite(file, &zero, 1, 0) != 1) {
        Z_OsClose(file, 0);
        return Z_ERR_FILE_WRITE;
    }
    Z_OsSeek64(file, 0, 0, 0, 0);
    bm.StorageHandle = static_cast<Z_HANDLE>(file);
    bm.Data = nullptr;
    bm.DataOffset = 0;
    bm.Flags &= ~(Z_FLAG_USER_STORAGE | Z_FLAG_MOVABLE_BLOCK);
    bm.Flags |= Z_FLAG_ALLOCATED | Z_FLAG_DISK;
    return Z_SUCCESS;
}

Status walk_chain(BitmapHandle &bm, uint32_t type) {
    const platform::ThreadSettings &s = platform::settings();
    const uint64_t tile = platform::effective_tile_size(s);
    uint64_t available = 0;
    // A bitmap that fits in one tile gains nothing from tiling, so the request becomes a
    // conventional one.
    if (bm.Size <= tile) {
        if (type & Z_MEM_TILED) type = (type & ~Z_MEM_TILED) | Z_MEM_CONVENTIONAL;
    } else {
        uint64_t limit = 0;
        memory_figures(s, &available, &limit);
        if (bm.Size > available || bm.Size > limit) type |= Z_MEM_TILED;
    }
    // The back ends leave Flags alone, so each successful step sets them here; a failed one falls
    // through to the next.
    if (!(type & (Z_MEM_TILED | Z_MEM_DISK)) && create_contiguous(bm) == Z_SUCCESS) {
        bm.Flags |= Z_FLAG_ALLOCATED | Z_FLAG_MEMORY;
        return Z_SUCCESS;
    }
    if (!(type & (Z_MEM_NO_TILED | Z_MEM_DISK)) &&
        allocate_tiles(bm, tile, available, s.TileViewLimit) == Z_SUCCESS) {
        bm.Flags |= Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_TILED;
        return Z_SUCCESS;
    }
    if (type == Z_MEM_NO_DISK) return Z_ERR_NO_MEMORY;
    return allocate_disk(bm);
}

}  // namespace

const uint8_t *identity_level_map() { return kIdentity; }

Status allocate_bitmap(BitmapHandle *bm, uint32_t memory_type) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    // Geometry that does not fit the 32-bit fields is refused before anything is touched.
    Status s = check_geometry(bm->Width, bm->Height, bm->BitsPerPixel);
    if (s != Z_SUCCESS) return s;
    if (bm->Size == 0) return Z_ERR_OUT_OF_RANGE;
    if (!valid_bpp(bm->BitsPerPixel)) return Z_ERR_INVALID_BPP;
    if (bm->BytesPerLine != row_bytes(bm->Width, bm->BitsPerPixel)) return Z_ERR_INVALID_PARAMETER;

    bm->Flags &= ~Z_FLAG_STORAGE_MASK;
    // The type is checked after adjustment, so what counts is the adjusted value.
    const uint32_t type = adjust_type(memory_type, bm->BitsPerPixel);
    if (!accepted_type(type)) return Z_ERR_INVALID_PARAMETER;
    // Every kind lays out Height rows of BytesPerLine bytes (compressed kinds report their own
    // Size only once made): a stale Size -- a width of 0 included -- is refused alike.
    if (bm->Size != bm->BytesPerLine * static_cast<uint32_t>(bm->Height)) {
        return Z_ERR_INVALID_PARAMETER;
    }

    // The record owns this copy, so changing one bitmap's map cannot affect the shared constant
    // table.
    bm->LevelMap = static_cast<uint8_t *>(Z_OsAlloc(256));
    if (bm->LevelMap == nullptr) return Z_ERR_NO_MEMORY;
    std::memcpy(bm->LevelMap, kIdentity, 256);

    // No pixel memory is allocated for caller-supplied storage: Data stays null here, though the
    // record already counts as allocated.
    if (type == Z_MEM_USER) {
        bm->StorageHandle = 0;
        bm->Data = nullptr;
        bm->DataOffset = 0;
        bm->Flags |= Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_USER_STORAGE;
        return Z_SUCCESS;
    }
    if (type & Z_MEM_COMPRESSED) {
        s = create_compressed(*bm);
        // Any failure here is reported as lack of memory, whereas the codec branch below passes
        // its own status on.
        if (s != Z_SUCCESS) {
            drop_level_map(*bm);
            return Z_ERR_NO_MEMORY;
        }
        bm->Flags |= Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_COMPRESSED;
        return Z_SUCCESS;
    }
    if (type & Z_MEM_SUPER_COMPRESSED) {
        s = create_codec(*bm);
        if (s != Z_SUCCESS) {
            drop_level_map(*bm);
            return s;
        }
        bm->Flags |= Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_SUPER_COMPRESSED;
        return Z_SUCCESS;
    }
    s = walk_chain(*bm, type);
    if (s != Z_SUCCESS) drop_level_map(*bm);
    return s;
}

}  // namespace z::store

extern "C" Z_API Z_STATUS Z_AllocateBitmap(BitmapHandle *bitmap, uint32_t memory_type) {
    return z::guard_status([&] { return z::store::allocate_bitmap(bitmap, memory_type); });
}
