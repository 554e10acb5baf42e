// Z_FreeBitmap: releases what the record owns and keeps its geometry.
#include "composite/overlay_set.h"
#include "orvakit/color.h"
#include "orvakit/interop.h"
#include "orvakit/platform.h"
#include "orvakit/store.h"
#include "store/allocate.h"
#include "store/backends.h"
#include "store/record.h"

namespace z::store {
namespace {

// Releases the storage of the first matching kind and clears that kind's bits. Bits of other
// kinds stay (the next allocation clears them).
void release_storage(BitmapHandle &bm) {
    uint32_t &f = bm.Flags;
    // Tested first because caller-supplied storage can carry the memory flag as well, and the
    // branches below would free a buffer the record does not own.
    if (f & Z_FLAG_USER_STORAGE) {
        f &= ~(Z_FLAG_COMPRESSED | Z_FLAG_MEMORY | Z_FLAG_DISK | Z_FLAG_USER_STORAGE |
               Z_FLAG_ALLOCATED);
    } else if (f & Z_FLAG_COMPRESSED) {
        release_compressed(bm);
        f &= ~(Z_FLAG_COMPRESSED | Z_FLAG_ALLOCATED);
    } else if (f & Z_FLAG_TILED) {
        release_tiles(bm);
        f &= ~(Z_FLAG_TILED | Z_FLAG_ALLOCATED);
    } else if (f & Z_FLAG_SUPER_COMPRESSED) {
        release_codec(bm);
        f &= ~(Z_FLAG_SUPER_COMPRESSED | Z_FLAG_ALLOCATED);
    } else if (f & Z_FLAG_MEMORY) {
        // Has to come before the block is freed, while the flags, StorageHandle and Data still
        // describe live storage.
        Z_ReleaseBitmap(&bm);
        // Here the handle owns the memory and Data merely points into it, so both are reset
        // together.
        if (f & Z_FLAG_MOVABLE_BLOCK) {
            Z_OsBlockFree(bm.StorageHandle);
            bm.StorageHandle = 0;
            bm.Data = nullptr;
        } else {
            release_contiguous(bm);
        }
        f &= ~(Z_FLAG_MEMORY | Z_FLAG_ALLOCATED);
    } else if (f & Z_FLAG_DISK) {
        // For disk storage StorageHandle holds the open file; zeroing it keeps a stale handle out
        // of the record.
        Z_OsClose(static_cast<Z_HFILE>(bm.StorageHandle), 0);
        bm.StorageHandle = 0;
        f &= ~(Z_FLAG_DISK | Z_FLAG_ALLOCATED);
    } else {
        f &= ~Z_FLAG_ALLOCATED;
    }
}

}  // namespace

// A null record or a wrong StructSize is ignored silently, as there is no status to return. Each
// pointer is cleared once released, so a second call finds nothing left to free.
void free_bitmap(BitmapHandle *bm) {
    if (bm == nullptr || bm->StructSize != Z_BITMAPHANDLE_SIZE) return;
    if (bm->Region != nullptr) {
        Z_DeleteOrvaRgn(bm->Region);
        bm->Region = nullptr;
    }
    if (bm->Palette != nullptr) {
        Z_OsFree(bm->Palette);
        bm->Palette = nullptr;
    }
    if (bm->Overlays != nullptr) {
        composite::release_overlay_set(bm->Overlays);
        bm->Overlays = nullptr;
    }
    // Region, palette and overlays can exist without storage, which is why they are released ahead
    // of this exit.
    if (!is_allocated(*bm)) return;
    release_storage(*bm);
    Z_FreeGrayParams(bm);
}

}  // namespace z::store

extern "C" Z_API void Z_FreeBitmap(BitmapHandle *bitmap) {
    z::guard_void([&] { z::store::free_bitmap(bitmap); });
}
