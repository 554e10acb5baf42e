// Overlay bitmaps keep the fixed black-and-white palette: one stored with a light entry 0 and a
// black entry 1 is converted to (black, white), its light pixels becoming index 1.
#pragma once

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::reduce {

// Converts an allocated overlay bitmap in place when its palette is (not black, black); Z_SUCCESS
// when nothing needed converting, else the conversion's status (the bitmap unchanged on failure).
[[nodiscard]] Status normalize_overlay_palette(BitmapHandle *overlay);

}  // namespace z::reduce
