// The whole-bitmap resize for code inside the library.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::geometry {

enum class ResizeMethod { Nearest, KeepBlack, Average, Spline };

// The method of a flags word for a source and destination size: 0x1 keep-black (1-bit sources;
// others sample by nearest), 0x2 or 0x4 without a growing dimension averaging, 0x4 spline,
// otherwise nearest.
ResizeMethod resize_method(uint32_t flags, const BitmapHandle &src, int32_t wd, int32_t hd);

// Draws `src` resized into the allocated `dst` (same depth and order): pixels only.
Status resize_into(BitmapHandle *src, BitmapHandle *dst, uint32_t flags);

// Scales the overlays that follow the bitmap from old_w x old_h to new_w x new_h (stored sizes;
// `transposed`: the bitmap's perspective is 5..8, so displayed positions scale the other way):
// positions and their bitmaps, each by Z_SizeBitmap with `flags`, with the status callback off.
Status resize_overlays(OverlaySet *set, int32_t old_w, int32_t old_h, int32_t new_w, int32_t new_h,
                       uint32_t flags, bool transposed);

Status size_bitmap(BitmapHandle *bm, int32_t width, int32_t height, uint32_t flags);
Status resize_bitmap(BitmapHandle *src, BitmapHandle *dst, uint32_t flags);

}  // namespace z::geometry
