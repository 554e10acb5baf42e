// The two steps of writing a DIB that other subsystems perform: colour-resolution conversion and
// turning a bitmap into the bottom-left view perspective.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::interop {

// Converts `source` into the fresh record `target` at `bpp` with `flags` of Z_ColorResBitmap.
Status color_res_for_dib(BitmapHandle &source, BitmapHandle &target, int32_t bpp, uint32_t flags);

// Moves the pixels of `source` into view perspective 4 (bottom-left): into the fresh record
// `target` (storage, palette, region and overlays of its own) when it is not null, else in place.
Status turn_bottom_left_for_dib(BitmapHandle *target, BitmapHandle &source);

}  // namespace z::interop
