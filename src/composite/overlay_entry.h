// Overlay entries of a bitmap's set: lookup (creating the set and the entry's record on demand)
// and the overlay's displayed rectangle in the owning bitmap's stored coordinates.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::composite {

// The entry at `index` (0..15). Without `create`: Z_ERR_NO_OVERLAY for a missing set or a vacant
// entry. With it, a missing set (4692 bytes zero-filled) and a vacant entry's record (empty, from
// Z_InitBitmap with no geometry) are allocated; Z_ERR_NO_MEMORY when that fails. A set of
// another size: Z_ERR_BAD_STRUCT_SIZE; an index above 15: Z_ERR_INVALID_PARAMETER.
[[nodiscard]] Status find_overlay_entry(BitmapHandle *bm, uint32_t index, bool create,
                                        OverlayEntry **out_entry);

// The overlay's displayed width and height: its Width and Height, exchanged when its own
// perspective is transposed.
void overlay_displayed_size(const BitmapHandle &overlay, int32_t *out_width, int32_t *out_height);

// The stored rectangle of `bm` covered by a displayed rectangle (X, Y, X + width, Y + height).
// Its top-left corner is where stored pixel (0, 0) of an overlay kept in `bm`'s perspective lies,
// whatever that perspective is. Computed in 64 bits and saturated, so far-off overlays stay off.
[[nodiscard]] Status overlay_stored_rect(const BitmapHandle *bm, int32_t x, int32_t y,
                                         int32_t width, int32_t height, Z_RECT *out_rect);

}  // namespace z::composite
