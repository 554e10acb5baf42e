// Progress of a geometry worker over a span of percentages: the thread's status callback hears the
// first percentage, then after each step the running one, which advances by span / steps with
// span % steps carried as one more point whenever the carry reaches `steps`. A report is made
// only when the percentage changed. Any answer other than Z_SUCCESS stops the worker, which
// returns that answer.
#pragma once

#include <cstdint>

#include "orvakit/platform.h"
#include "platform/status.h"

namespace z::geometry {

class SpanProgress {
public:
    SpanProgress(int32_t first, int32_t last, int64_t steps)
        : steps_(steps > 0 ? steps : 1), percent_(first) {
        const int64_t span = int64_t{last} - first;
        step_ = span / steps_;
        remainder_ = span % steps_;
        callback_ = Z_GetStatusCallBack(&user_data_);
    }

    Status start() { return callback_ != nullptr ? callback_(percent_, user_data_) : Z_SUCCESS; }

    // One step done.
    Status step() {
        if (callback_ == nullptr) return Z_SUCCESS;
        const int64_t before = percent_;
        percent_ += step_;
        carry_ += remainder_;
        if (carry_ >= steps_) {
            ++percent_;
            carry_ -= steps_;
        } else if (carry_ <= -steps_) {
            --percent_;
            carry_ += steps_;
        }
        if (percent_ == before) return Z_SUCCESS;
        return callback_(static_cast<int32_t>(percent_), user_data_);
    }

    // `n` steps, each reported as step() would.
    Status steps(int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            const Status s = step();
            if (s != Z_SUCCESS) return s;
        }
        return Z_SUCCESS;
    }

private:
    Z_STATUSCALLBACK callback_ = nullptr;
    void *user_data_ = nullptr;
    int64_t steps_;
    int64_t step_ = 0;
    int64_t remainder_ = 0;
    int64_t carry_ = 0;
    int64_t percent_;
};

}  // namespace z::geometry
