// Internal view of the movable-block allocator behind the Z_OsBlock and Z_OsAlloc exports.
#pragma once

#include <cstddef>

namespace z::platform {

// Data addresses of blocks are aligned to this many bytes.
constexpr size_t kBlockAlignment = 16;

// Blocks currently allocated (movable and Z_OsAlloc ones alike).
size_t live_block_count();

}  // namespace z::platform
