// Exports of flip, reverse and line mirroring.
#include "geometry/flip.h"
#include "geometry/mirror_line.h"
#include "orvakit/geometry.h"

extern "C" Z_API Z_STATUS Z_FlipBitmap(BitmapHandle *bitmap) {
    return z::guard_status([&] { return z::geometry::flip_bitmap(bitmap); });
}

extern "C" Z_API Z_STATUS Z_ReverseBitmap(BitmapHandle *bitmap) {
    return z::guard_status([&] { return z::geometry::reverse_bitmap(bitmap); });
}

// Only a null line is refused. mirror_line reports nothing, so a width below 1 or a depth it does
// not handle leaves the line unchanged and still answers Z_SUCCESS.
extern "C" Z_API Z_STATUS Z_MirrorLine(void *line, int32_t width, int32_t bits_per_pixel) {
    if (line == nullptr) return Z_ERR_INVALID_PARAMETER;
    z::geometry::mirror_line(static_cast<uint8_t *>(line), width, bits_per_pixel);
    return Z_SUCCESS;
}
