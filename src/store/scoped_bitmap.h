// A bitmap record an operation makes for itself (a scratch copy, a result not yet handed over):
// its storage is freed when the object goes out of scope, unless `owned` was cleared.
#pragma once

#include "orvakit/store.h"

namespace z::store {

struct ScopedBitmap {
    BitmapHandle bm{};
    bool owned = false;
    ScopedBitmap() = default;
    ScopedBitmap(const ScopedBitmap &) = delete;
    ScopedBitmap &operator=(const ScopedBitmap &) = delete;
    ~ScopedBitmap() {
        if (owned) Z_FreeBitmap(&bm);
    }
};

}  // namespace z::store
