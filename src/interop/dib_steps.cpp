// Colour-resolution conversion and view-perspective change for the DIB writers.
#include "interop/dib_steps.h"

#include "orvakit/geometry.h"
#include "orvakit/reduce.h"
#include "orvakit/store.h"

namespace z::interop {

// Forwards two DIB-writing steps to the library, supplying the record size and fixed arguments so
// that callers pass only what varies.
Status color_res_for_dib(BitmapHandle &source, BitmapHandle &target, int32_t bpp, uint32_t flags) {
    return Z_ColorResBitmap(&source, &target, Z_BITMAPHANDLE_SIZE, bpp, flags, nullptr, nullptr, 0,
                            nullptr, nullptr);
}

Status turn_bottom_left_for_dib(BitmapHandle *target, BitmapHandle &source) {
    // Only a real target requests duplicated storage and attachments; null passes no flags.
    return Z_IntChangeBitmapViewPerspective(
        target, &source, Z_BITMAPHANDLE_SIZE, Z_VIEW_BOTTOM_LEFT,
        target != nullptr ? Z_DUP_ALLOCATE | Z_DUP_PALETTE | Z_DUP_REGION | Z_DUP_OVERLAYS : 0u);
}

}  // namespace z::interop
