// Rotation by any angle, for code inside the library.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::geometry {

// Bounding box of the rectangle (x, y, x + w, y + h) turned about (cx, cy) by `angle`
// (hundredths of a degree, table sine and cosine): each corner p goes to
// (cx + c * dx + s * dy, cy - s * dx + c * dy) with (dx, dy) = p - (cx, cy). Single precision.
struct TurnedBox {
    float min_x, min_y, max_x, max_y;
};
TurnedBox turned_box(float x, float y, float w, float h, float cx, float cy, int32_t angle);

// Z_IntRotateBitmap.
[[nodiscard]] Status rotate_bitmap(BitmapHandle *bm, int32_t angle, uint32_t flags, Z_COLOR fill,
                                   int32_t first, int32_t last, float center_x, float center_y);

// Moves and turns the overlays of `set` that follow their bitmap: by `angle` about (old_x, old_y)
// in the owning bitmap, whose centre then lies at (new_x, new_y). An overlay stored in another
// perspective than Z_VIEW_TOP_LEFT is first moved to it. No set: Z_SUCCESS.
[[nodiscard]] Status rotate_overlays(OverlaySet *set, int32_t angle, float old_x, float old_y,
                                     float new_x, float new_y);

}  // namespace z::geometry
