// The overlay set a bitmap owns: release and duplication used by the store.
#pragma once

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::composite {

// Frees every entry's pixels, record and palette object, then the set. Null is ignored.
void release_overlay_set(OverlaySet *set);

}  // namespace z::composite
