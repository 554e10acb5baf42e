// Status values and the one place where C++ failures turn into status codes.
#pragma once

#include <new>
#include <utility>

#include "orvakit/types.h"

namespace z {

using Status = Z_STATUS;

// Runs the body of an export. Allocation failure becomes `on_no_memory` (Z_ERR_NO_MEMORY for
// status-returning exports, null/0 for others); nothing escapes across the C boundary.
template <class R, class F>
inline R guarded(R on_no_memory, R on_other, F &&body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (const std::bad_alloc &) {
        return on_no_memory;
    } catch (...) {
        return on_other;
    }
}

template <class F>
inline Status guard_status(F &&body) noexcept {
    return guarded<Status>(Z_ERR_NO_MEMORY, Z_ERR_INVALID_PARAMETER, std::forward<F>(body));
}

template <class F>
inline void guard_void(F &&body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
    }
}

}  // namespace z
