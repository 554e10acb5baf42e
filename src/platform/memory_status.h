// Physical and paging memory figures, in bytes.
#pragma once

#include <cstdint>

namespace z::platform {

struct MemoryStatus {
    uint64_t avail_physical;
    uint64_t avail_paging;
    uint64_t total_physical;
    uint64_t total_paging;

    uint64_t available() const { return avail_physical + avail_paging; }
    uint64_t total() const { return total_physical + total_paging; }
};

// Reads the kernel's figures (MemAvailable/MemTotal and SwapFree/SwapTotal). On failure every
// figure is 0.
MemoryStatus query_memory_status();

}  // namespace z::platform
