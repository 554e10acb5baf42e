// Progress reporting through the thread's status callback, and suspending it around inner
// operations.
//
// Protocol: fetch the callback once; report 0 before the first row; for H rows add 100 / H per row
// and carry 100 % H into an accumulator (one more percent each time it reaches H); report after a
// row whenever the percentage changed; the last row ends at exactly 100. Any answer other than
// Z_SUCCESS stops the operation, which releases what it holds and returns that answer unchanged.
#pragma once

#include <cstdint>

#include "orvakit/platform.h"
#include "platform/status.h"

namespace z::platform {

class Progress {
public:
    // `rows` is H; `copy` selects the copy-status callback instead of the status callback.
    explicit Progress(int32_t rows, bool copy = false)
        : rows_(rows > 0 ? rows : 1),
          step_(100 / rows_),
          remainder_(100 % rows_) {
        callback_ = copy ? Z_GetCopyStatusCallBack(&user_data_) : Z_GetStatusCallBack(&user_data_);
    }

    bool active() const { return callback_ != nullptr; }

    // Reports 0 before the first row.
    Status start() { return report(0); }

    // Advances by one row and reports when the percentage changed.
    Status row_done() {
        if (callback_ == nullptr) return Z_SUCCESS;
        const int32_t before = percent_;
        percent_ += step_;
        accumulator_ += remainder_;
        if (accumulator_ >= rows_) {
            ++percent_;
            accumulator_ -= rows_;
        }
        return percent_ != before ? report(percent_) : Z_SUCCESS;
    }

    // Reports a percentage directly (operations that are not row-driven).
    Status report(int32_t percent) {
        if (callback_ == nullptr) return Z_SUCCESS;
        return callback_(percent, user_data_);
    }

private:
    Z_STATUSCALLBACK callback_ = nullptr;
    void *user_data_ = nullptr;
    int32_t rows_;
    int32_t step_;
    int32_t remainder_;
    int32_t accumulator_ = 0;
    int32_t percent_ = 0;
};

// Turns the thread's status callback off for the lifetime of the object and restores it on every
// exit path.
class SuspendStatus {
public:
    SuspendStatus() { Z_SetStatusCallBack(nullptr, nullptr, &saved_, &saved_data_); }
    ~SuspendStatus() { Z_SetStatusCallBack(saved_, saved_data_, nullptr, nullptr); }
    SuspendStatus(const SuspendStatus &) = delete;
    SuspendStatus &operator=(const SuspendStatus &) = delete;

private:
    Z_STATUSCALLBACK saved_ = nullptr;
    void *saved_data_ = nullptr;
};

}  // namespace z::platform
