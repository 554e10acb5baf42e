// Allocation entry points for code inside the library.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::store {

Status allocate_bitmap(BitmapHandle *bm, uint32_t memory_type);
void free_bitmap(BitmapHandle *bm);

// The constant identity table copied into every new LevelMap.
const uint8_t *identity_level_map();

}  // namespace z::store
