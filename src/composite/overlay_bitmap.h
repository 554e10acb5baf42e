// Overlay bitmaps handed in and out, and the overlay attributes and count: the checked forms
// behind the overlay exports.
#pragma once

#include <cstdint>

#include "orvakit/composite.h"
#include "platform/status.h"

namespace z::composite {

[[nodiscard]] Status set_overlay_bitmap(BitmapHandle *bm, uint32_t index, BitmapHandle *overlay,
                                        uint32_t mode);
[[nodiscard]] Status get_overlay_bitmap(BitmapHandle *bm, uint32_t index, BitmapHandle *out,
                                        uint32_t struct_size, uint32_t mode);

[[nodiscard]] Status set_overlay_attributes(BitmapHandle *bm, uint32_t index,
                                            const OverlayAttributes *attributes, uint32_t groups);
[[nodiscard]] Status get_overlay_attributes(BitmapHandle *bm, uint32_t index,
                                            OverlayAttributes *attributes, uint32_t struct_size,
                                            uint32_t groups);
[[nodiscard]] Status get_overlay_count(BitmapHandle *bm, uint32_t *out_count);

// Z_UpdateBitmapOverlayBits: plane-to-overlay or overlay-to-plane copy of bit BitIndex.
[[nodiscard]] Status update_overlay_bits(BitmapHandle *bm, uint32_t index, uint32_t flags);

}  // namespace z::composite
