// The lock protocol that makes Data valid for movable-block storage: Z_AccessBitmap,
// Z_ReleaseBitmap, Z_LockBitmap, Z_UnlockBitmap. Every other kind is always "locked".
#include "orvakit/platform.h"
#include "orvakit/store.h"

namespace z::store {
namespace {

// Movable blocks and caller storage qualify; compressed, tiled and codec storage never do.
bool lockable(const BitmapHandle *bm) {
    if (bm == nullptr || bm->StructSize != Z_BITMAPHANDLE_SIZE) return false;
    const uint32_t f = bm->Flags;
    if (f & (Z_FLAG_COMPRESSED | Z_FLAG_TILED | Z_FLAG_SUPER_COMPRESSED)) return false;
    return (f & Z_FLAG_MEMORY) != 0;
}

}  // namespace

void access_bitmap(BitmapHandle *bm) {
    if (!lockable(bm) || (bm->Flags & Z_FLAG_LOCKED)) return;
    if (!(bm->Flags & Z_FLAG_MOVABLE_BLOCK)) return;
    void *p = Z_OsBlockLock(bm->StorageHandle);
    if (p == nullptr) return;
    bm->Flags |= Z_FLAG_LOCKED;
    bm->Data = static_cast<uint8_t *>(p) + bm->DataOffset;
}

void release_bitmap(BitmapHandle *bm) {
    if (!lockable(bm) || !(bm->Flags & Z_FLAG_LOCKED)) return;
    if (!(bm->Flags & Z_FLAG_MOVABLE_BLOCK)) return;
    Z_OsBlockUnlock(bm->StorageHandle);
    bm->Flags &= ~Z_FLAG_LOCKED;
    bm->Data = nullptr;
}

}  // namespace z::store

extern "C" {

Z_API void Z_AccessBitmap(BitmapHandle *bitmap) { z::store::access_bitmap(bitmap); }

Z_API void Z_ReleaseBitmap(BitmapHandle *bitmap) { z::store::release_bitmap(bitmap); }

Z_API int32_t Z_LockBitmap(BitmapHandle *bitmap) {
    if (bitmap == nullptr) return 0;
    if (bitmap->Flags & Z_FLAG_LOCKED) return 1;
    z::store::access_bitmap(bitmap);
    return 0;
}

Z_API void Z_UnlockBitmap(BitmapHandle *bitmap, int32_t previous_state) {
    if (previous_state == 0) z::store::release_bitmap(bitmap);
}

}  // extern "C"
