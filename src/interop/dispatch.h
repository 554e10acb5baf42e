// Access to the display module's entry points from inside the library.
#pragma once

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::interop {

// Slot indexes the library calls.
enum DisSlot : int {
    kDisAfterMirror = 0,
    kDisCopyRegion = 1,
    kDisSpanCapacity = 3,
    kDisRowSpans = 4,
    kDisScaleRegion = 5,
    kDisSetRegion = 6,
    kDisRegionBounds = 7,
    kDisDupRegion = 8,
    kDisOffsetRegion = 9,
    kDisFlipRegion = 10,
    kDisShearRegion = 11,
    kDisRotateRegion = 12,
    kDisIsWritable = 16,
    kDisAfterFlip = 18,
    kDisClipObject = 19,
};

// The raw entry of a slot; null when empty or out of range.
Z_DIS_ENTRY dis_entry(int slot);

// The entry of a slot cast to its signature, e.g. dis_slot<Z_DIS_ROW_SPANS>(kDisRowSpans).
template <class Fn>
inline Fn dis_slot(int slot) {
    return reinterpret_cast<Fn>(dis_entry(slot));
}

}  // namespace z::interop
