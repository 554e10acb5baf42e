// The methods of the whole-bitmap resize, each drawing a source bitmap into an allocated
// destination of the target size (same depth and order). Rows are moved through row access, so
// every storage kind works; `flip` writes destination row r at stored row Hd - 1 - r (source and
// destination shown top-left and bottom-left). Each reports progress per destination row and
// stops on a callback answer other than Z_SUCCESS, returning it.
#pragma once

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::geometry {

Status resize_nearest(BitmapHandle &src, BitmapHandle &dst, bool flip);
Status resize_keep_black(BitmapHandle &src, BitmapHandle &dst);
// Averaging (spline false) or the spline in each growing direction (spline true).
Status resize_filtered(BitmapHandle &src, BitmapHandle &dst, bool spline, bool flip);

}  // namespace z::geometry
