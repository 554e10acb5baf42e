// Records what a status callback hears, and answers `answer` at one chosen percentage.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "orvakit.h"

namespace test_support {

struct ProgressRecorder {
    std::vector<int32_t> seen;
    int32_t stop_at = -1;  // answer `answer` when this percentage is reported
    Z_STATUS answer = Z_SUCCESS;
};

inline Z_STATUS record_progress(int32_t percent, void *data) {
    auto *r = static_cast<ProgressRecorder *>(data);
    r->seen.push_back(percent);
    return percent == r->stop_at ? r->answer : Z_SUCCESS;
}

// A fixture whose tests run with record_progress installed as the thread's status callback.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override { Z_SetStatusCallBack(record_progress, &rec_, &old_, &old_data_); }
    void TearDown() override { Z_SetStatusCallBack(old_, old_data_, nullptr, nullptr); }
    ProgressRecorder rec_;

private:
    Z_STATUSCALLBACK old_ = nullptr;
    void *old_data_ = nullptr;
};

}  // namespace test_support
