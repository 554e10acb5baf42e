// The palette normalisation of overlay bitmaps, through colour-resolution conversion.
#include "reduce/overlay_palette.h"

#include "orvakit/color.h"
#include "reduce/color_res.h"
#include "store/record.h"

namespace z::reduce {

// Converts only when entry 0 has some nonzero channel and entry 1 is all zero, giving the overlay
// as both source and destination. An absent bitmap or a failed palette read counts as nothing to
// do and returns Z_SUCCESS.
Status normalize_overlay_palette(BitmapHandle *overlay) {
    if (overlay == nullptr || !store::is_allocated(*overlay)) return Z_SUCCESS;
    PaletteEntry e[2];
    if (Z_GetBitmapColors(overlay, 0, 2, e) != Z_SUCCESS) return Z_SUCCESS;
    const bool first_black = (e[0].Blue | e[0].Green | e[0].Red) == 0;
    const bool second_black = (e[1].Blue | e[1].Green | e[1].Red) == 0;
    if (first_black || !second_black) return Z_SUCCESS;
    return color_res_bitmap(overlay, overlay, Z_BITMAPHANDLE_SIZE, 1, Z_COLORRES_FIXED_PALETTE,
                            nullptr, nullptr, 0, RowSink{});
}

}  // namespace z::reduce
