// Exports of the quarter turn and the buffer turns.
#include "geometry/turn.h"
#include "geometry/turn_rows.h"
#include "orvakit/geometry.h"

// Forwards C calls to the geometry workers inside z::guard_status; the bitmap turn replaces the
// record's storage, while the buffer turns derive row strides from the sizes and depth.
extern "C" Z_API Z_STATUS Z_RotateBitmap90(BitmapHandle *bitmap, int32_t clockwise,
                                           int32_t first_percent, int32_t last_percent) {
    return z::guard_status([&] {
        return z::geometry::rotate_bitmap_90(bitmap, clockwise, first_percent, last_percent);
    });
}

extern "C" Z_API Z_STATUS Z_RotateBuffer90(const void *src, void *dst, int32_t clockwise,
                                           int32_t width, int32_t height, int32_t bits_per_pixel) {
    // Tested before the sizes, so null fails even for an empty picture, which the worker alone
    // would accept.
    if (src == nullptr || dst == nullptr) return Z_ERR_INVALID_PARAMETER;
    return z::guard_status([&] {
        // The destination has `width` rows of `height` pixels. The buffers must not overlap:
        // pixels are written while others are still unread.
        return z::geometry::rotate_buffer_90(static_cast<const uint8_t *>(src),
                                             static_cast<uint8_t *>(dst), clockwise != 0, width,
                                             height, bits_per_pixel);
    });
}

extern "C" Z_API Z_STATUS Z_RotateBuffer180(const void *src, void *dst, int32_t width,
                                            int32_t height, int32_t bits_per_pixel) {
    if (src == nullptr || dst == nullptr) return Z_ERR_INVALID_PARAMETER;
    return z::guard_status([&] {
        // Equal pointers select the in-place turn by swapped, mirrored row pairs; partly
        // overlapping buffers would break the row-by-row memcpy.
        return z::geometry::rotate_buffer_180(static_cast<const uint8_t *>(src),
                                              static_cast<uint8_t *>(dst), width, height,
                                              bits_per_pixel);
    });
}
