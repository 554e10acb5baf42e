// Gray-scale conversion and the gray class of a bitmap.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::color {

// Z_GrayScaleBitmap: replaces the bitmap by a gray bitmap of `bits` (8, 12, 16) bits per pixel.
[[nodiscard]] Status gray_scale_bitmap(BitmapHandle *bm, int32_t bits);

// Z_IsGrayScaleBitmap: a gray class 0..3, or a negative status.
int32_t gray_class_of_bitmap(const BitmapHandle *bm);

}  // namespace z::color
