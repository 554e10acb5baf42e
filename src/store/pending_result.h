// A result bitmap built beside the caller's record with Z_DupBitmapNewDim: released (the storage
// the duplication allocated; palette, region and overlays stay the source's) unless committed by
// clearing `made`.
#pragma once

#include "orvakit/store.h"
#include "store/duplicate.h"

namespace z::store {

struct PendingResult {
    BitmapHandle bm{};
    bool made = false;
    PendingResult() = default;
    PendingResult(const PendingResult &) = delete;
    PendingResult &operator=(const PendingResult &) = delete;
    ~PendingResult() {
        if (made) (void)free_duplicate(&bm, Z_DUP_ALLOCATE);
    }
};

}  // namespace z::store
