// Locks a bitmap's storage for a scope (Z_LockBitmap / Z_UnlockBitmap), restoring the previous
// lock state on every exit path, so nested users leave the outermost lock in charge.
#pragma once

#include "orvakit/store.h"

namespace z::store {

class ScopedLock {
public:
    explicit ScopedLock(BitmapHandle *bm) : bm_(bm), previous_(Z_LockBitmap(bm)) {}
    ~ScopedLock() { Z_UnlockBitmap(bm_, previous_); }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;

private:
    BitmapHandle *bm_;
    int32_t previous_;
};

}  // namespace z::store
