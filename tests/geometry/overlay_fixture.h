// Test support: an overlay set made by hand, for geometry that carries overlays along.
#pragma once

#include <gtest/gtest.h>

#include "orvakit.h"

namespace geometry_test {

// An overlay set made by hand: one 1-bit overlay that follows the bitmap.
struct Overlaid {
    BitmapHandle *overlay = nullptr;
    explicit Overlaid(BitmapHandle *owner, int32_t w, int32_t h, int32_t x, int32_t y) {
        auto *set = static_cast<OverlaySet *>(Z_OsAllocInit(Z_OVERLAYSET_SIZE, 1));
        set->StructSize = Z_OVERLAYSET_SIZE;
        overlay = static_cast<BitmapHandle *>(Z_OsAllocInit(Z_BITMAPHANDLE_SIZE, 1));
        EXPECT_EQ(Z_CreateBitmap(overlay, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, 1, 0,
                                 nullptr, 1, nullptr, 0),
                  Z_SUCCESS);
        set->Entry[0].Bitmap = overlay;
        set->Entry[0].Flags = Z_OVERLAY_FOLLOWS_BITMAP | 0x80000000u;
        set->Entry[0].X = x;
        set->Entry[0].Y = y;
        owner->Overlays = set;
    }
};

}  // namespace geometry_test
