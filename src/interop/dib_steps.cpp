// Colour-resolution conversion and view-perspective change for the DIB writer.
//
// Neither operation is part of this build yet: both steps report Z_ERR_INVALID_FORMAT, so the
// DIB writers refuse 2-, 3-, 5-, 6- and 7-bit bitmaps and bitmaps whose view perspective is
// neither top-left nor bottom-left.
#include "interop/dib_steps.h"

namespace z::interop {

Status reduce_for_dib(BitmapHandle &, BitmapHandle &, int32_t) {
    return Z_ERR_INVALID_FORMAT;
}

Status turn_bottom_left_for_dib(BitmapHandle *, BitmapHandle &) {
    return Z_ERR_INVALID_FORMAT;
}

}  // namespace z::interop
