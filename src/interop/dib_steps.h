// The two steps of writing a DIB that other operations perform: colour-resolution conversion and
// turning a bitmap into the bottom-left view perspective. Each lives behind one function so the
// writer does not depend on how the step is done.
#pragma once

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::interop {

// Converts `source` into `target` (a fresh record) at `bpp` with an optimized palette (targets of
// 4 and 8 bits from 2, 3, 5, 6 and 7 bits).
Status reduce_for_dib(BitmapHandle &source, BitmapHandle &target, int32_t bpp);

// Moves the pixels of `source` into view perspective 4 (bottom-left): into `target` when it is not
// null (a fresh record), else in place.
Status turn_bottom_left_for_dib(BitmapHandle *target, BitmapHandle &source);

}  // namespace z::interop
