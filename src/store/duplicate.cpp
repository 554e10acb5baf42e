// Duplicating a bitmap's description: Z_DupBitmapNewDim and its undo, Z_FreeDuplicateBitmap.
#include <cstring>

#include "composite/overlay_set.h"
#include "interop/dispatch.h"
#include "orvakit/color.h"
#include "orvakit/interop.h"
#include "orvakit/pixels.h"
#include "orvakit/platform.h"
#include "orvakit/store.h"
#include "store/allocate.h"
#include "store/duplicate.h"
#include "store/record.h"

namespace z::store {
namespace {

// Copies a bitmap's description into a new record of chosen size and depth, and takes such a
// record apart again. For storage, palette, region and overlays, a flag decides whether the target
// gets its own or, for the last three, borrows the source's pointer. free_duplicate must be given
// the flags the duplicate was made with, since they are its only way to tell owned parts from
// borrowed ones. Steps run in a fixed order, and a failure in a later step undoes the earlier ones
// through free_duplicate.
constexpr uint32_t kCarriedFlags = Z_FLAG_ATTRIBUTE | Z_FLAG_COMPRESSED |
                                   Z_FLAG_SUPER_COMPRESSED | Z_FLAG_DISK | Z_FLAG_SIGNED;

// The memory type that gives the duplicate the source's storage kind.
uint32_t memory_type_for(uint32_t carried) {
    // The first match wins: a source with both the compressed and the disk flag gets compressed
    // storage.
    if (carried & Z_FLAG_COMPRESSED) return Z_MEM_COMPRESSED | Z_MEM_CONVENTIONAL;
    if (carried & Z_FLAG_SUPER_COMPRESSED) return Z_MEM_SUPER_COMPRESSED;
    if (carried & Z_FLAG_DISK) return Z_MEM_DISK;
    return Z_MEM_CONVENTIONAL;
}

// Gives `target` its own copy of the source's region through the display module's region copy.
Status duplicate_region(BitmapHandle *target, BitmapHandle *source, uint32_t flags) {
    auto copy = interop::dis_slot<Z_DIS_COPY_REGION>(interop::kDisCopyRegion);
    if (copy == nullptr) {
        target->Region = nullptr;
        return Z_SUCCESS;
    }
    // The copy is made from the source onto itself, which puts the new region in source->Region.
    // The original pointer is kept here, the new one goes to the target, and the original is put
    // back on both outcomes, so the source ends up unchanged.
    RegionRecord *saved = source->Region;
    const Status s = copy(source, source, 0, 0);
    if (s != Z_SUCCESS) {
        source->Region = saved;
        const Status undo = free_duplicate(target, flags & 3);
        return undo == Z_SUCCESS ? s : undo;
    }
    target->Region = source->Region;
    source->Region = saved;
    return Z_SUCCESS;
}

}  // namespace

Status dup_new_dim(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size,
                   int32_t width, int32_t height, int32_t bpp, uint32_t flags) {
    if (target == nullptr || source == nullptr || !is_allocated(*source)) return Z_ERR_NO_BITMAP;
    if (source->StructSize != Z_BITMAPHANDLE_SIZE || struct_size != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    (void)Z_InitBitmap(target, Z_BITMAPHANDLE_SIZE, width, height, bpp);
    // Taken before allocation because these flags choose the storage kind; they are set on the
    // target even when no storage is requested.
    const uint32_t carried = source->Flags & kCarriedFlags;
    target->Flags |= carried;
    target->ViewPerspective = source->ViewPerspective;
    target->XResolution = source->XResolution;
    target->YResolution = source->YResolution;
    target->Order = source->Order;

    if (flags & Z_DUP_ALLOCATE) {
        const Status s = allocate_bitmap(target, memory_type_for(carried));
        if (s != Z_SUCCESS) return s;
    }
    if (flags & Z_DUP_PALETTE) {
        // Cleared first so that the palette copy starts from an empty target. Its result is
        // ignored, so a failed palette copy does not fail the duplication.
        target->Palette = nullptr;
        (void)Z_CopyBitmapPalette(target, source);
    } else {
        // Borrowed: both records now point to one palette, which must outlive the duplicate's use
        // of it.
        target->Palette = source->Palette;
    }
    target->Colors = source->Colors;
    (void)Z_CopyPlaybackParms(target, source);

    if (flags & Z_DUP_REGION) {
        const Status s = duplicate_region(target, source, flags);
        if (s != Z_SUCCESS) return s;
    } else {
        target->Region = source->Region;
    }

    if (flags & Z_DUP_OVERLAYS) {
        Status s = Z_SUCCESS;
        target->Overlays = composite::duplicate_overlay_set(source->Overlays, &s);
        if (s != Z_SUCCESS) {
            (void)free_duplicate(target, flags & 7);
            return s;
        }
    } else {
        target->Overlays = source->Overlays;
    }

    // Gray parameters follow only if the target has storage and the depth is unchanged; a 16-bit
    // source duplicated at 8 bits skips them.
    if ((flags & Z_DUP_ALLOCATE) && source->Order == Z_ORDER_GRAY &&
        target->BitsPerPixel == source->BitsPerPixel) {
        target->Order = Z_ORDER_GRAY;
        const Status s = Z_CopyGrayParams(target, source);
        if (s != Z_SUCCESS) {
            (void)free_duplicate(target, flags);
            return s;
        }
    }
    // Both records need a map of their own; the 256 bytes are copied, not shared.
    if (target->LevelMap != nullptr && source->LevelMap != nullptr) {
        std::memcpy(target->LevelMap, source->LevelMap, 256);
    }
    return Z_SUCCESS;
}

Status free_duplicate(BitmapHandle *bm, uint32_t flags) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    // Borrowed pointers are dropped before anything is released, because the source still uses
    // them. Passing a flag for a borrowed part would free it under the source.
    if (!(flags & Z_DUP_PALETTE)) bm->Palette = nullptr;
    if (!(flags & Z_DUP_REGION)) bm->Region = nullptr;
    if (!(flags & Z_DUP_OVERLAYS)) bm->Overlays = nullptr;
    // With owned storage, free_bitmap takes over the whole record, including the owned parts still
    // attached.
    if (flags & Z_DUP_ALLOCATE) {
        free_bitmap(bm);
        return Z_SUCCESS;
    }
    if (bm->Palette != nullptr) {
        Z_OsFree(bm->Palette);
        bm->Palette = nullptr;
    }
    if (bm->Region != nullptr) Z_DeleteOrvaRgn(bm->Region);
    bm->Region = nullptr;
    // An owned overlay set is released too, so that undoing a duplication leaks nothing.
    if (bm->Overlays != nullptr) {
        composite::release_overlay_set(bm->Overlays);
        bm->Overlays = nullptr;
    }
    return Z_SUCCESS;
}

}  // namespace z::store

extern "C" {

Z_API Z_STATUS Z_DupBitmapNewDim(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size,
                                 int32_t width, int32_t height, int32_t bits_per_pixel,
                                 uint32_t flags) {
    return z::guard_status([&] {
        return z::store::dup_new_dim(target, source, struct_size, width, height, bits_per_pixel,
                                     flags);
    });
}

// Pass the same flags as to Z_DupBitmapNewDim.
Z_API Z_STATUS Z_FreeDuplicateBitmap(BitmapHandle *bitmap, uint32_t flags) {
    return z::guard_status([&] { return z::store::free_duplicate(bitmap, flags); });
}

}  // extern "C"
