// The overlay set a bitmap owns: release and duplication used by the store.
#pragma once

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::composite {

// Frees every entry's pixels, record and palette object, then the set. Null is ignored.
void release_overlay_set(OverlaySet *set);

// A new set with its own copy of every entry in use (bitmaps copied with Z_CopyBitmap, palette
// objects made anew). *out_status: Z_SUCCESS (the result is null for a null set), or the failure
// (Z_ERR_BAD_STRUCT_SIZE for a set of another size, Z_ERR_NO_MEMORY, Z_ERR_NO_BITMAP for an
// entry without pixels, a copy's status) with a null
// result and nothing left allocated.
OverlaySet *duplicate_overlay_set(const OverlaySet *set, Status *out_status);

}  // namespace z::composite
