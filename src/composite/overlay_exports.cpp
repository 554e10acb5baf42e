// The overlay exports: thin shims over z::composite.
#include "composite/overlay_bitmap.h"

extern "C" {

Z_API Z_STATUS Z_SetOverlayBitmap(BitmapHandle *bitmap, uint32_t index, BitmapHandle *overlay,
                                  uint32_t mode) {
    return z::guard_status(
        [&] { return z::composite::set_overlay_bitmap(bitmap, index, overlay, mode); });
}

Z_API Z_STATUS Z_GetOverlayBitmap(BitmapHandle *bitmap, uint32_t index, BitmapHandle *out,
                                  uint32_t struct_size, uint32_t mode) {
    return z::guard_status(
        [&] { return z::composite::get_overlay_bitmap(bitmap, index, out, struct_size, mode); });
}

Z_API Z_STATUS Z_SetOverlayAttributes(BitmapHandle *bitmap, uint32_t index,
                                      const OverlayAttributes *attributes, uint32_t groups) {
    return z::guard_status(
        [&] { return z::composite::set_overlay_attributes(bitmap, index, attributes, groups); });
}

Z_API Z_STATUS Z_GetOverlayAttributes(BitmapHandle *bitmap, uint32_t index,
                                      OverlayAttributes *attributes, uint32_t struct_size,
                                      uint32_t groups) {
    return z::guard_status([&] {
        return z::composite::get_overlay_attributes(bitmap, index, attributes, struct_size, groups);
    });
}

Z_API Z_STATUS Z_GetOverlayCount(BitmapHandle *bitmap, uint32_t *out_count, uint32_t reserved) {
    (void)reserved;
    return z::guard_status([&] { return z::composite::get_overlay_count(bitmap, out_count); });
}

Z_API Z_STATUS Z_UpdateBitmapOverlayBits(BitmapHandle *bitmap, uint32_t index, uint32_t flags) {
    return z::guard_status([&] { return z::composite::update_overlay_bits(bitmap, index, flags); });
}

}  // extern "C"
