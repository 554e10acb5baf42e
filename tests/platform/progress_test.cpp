// The progress protocol every row-driven operation follows: 0 first, then a report after each row
// whose integer percentage moved, ending at exactly 100; any answer but Z_SUCCESS stops the loop.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/progress.h"

namespace {

struct Recorder {
    std::vector<int32_t> seen;
    int32_t stop_at = -1;  // answer Z_ERR_FILE_READ when this percentage is reported
};

Z_STATUS record(int32_t percent, void *user_data) {
    auto *r = static_cast<Recorder *>(user_data);
    r->seen.push_back(percent);
    return percent == r->stop_at ? Z_ERR_FILE_READ : Z_SUCCESS;
}

// Runs the row loop of an operation over `rows` rows on a fresh thread; returns the final status
// and the number of rows completed.
Z_STATUS run_rows(int32_t rows, bool copy, Recorder &rec, int32_t *out_done) {
    Z_STATUS result = Z_SUCCESS;
    std::thread([&] {
        if (copy) {
            Z_SetCopyStatusCallBack(record, &rec, nullptr, nullptr);
        } else {
            Z_SetStatusCallBack(record, &rec, nullptr, nullptr);
        }
        z::platform::Progress progress(rows, copy);
        *out_done = 0;
        result = progress.start();
        for (int32_t r = 0; r < rows && result == Z_SUCCESS; ++r) {
            ++*out_done;
            result = progress.row_done();
        }
    }).join();
    return result;
}

TEST(Progress, ReportsEachChangeOfTheIntegerPercentage) {
    for (int32_t rows : {1, 3, 7, 99, 100, 101, 150, 333, 1000, 4096}) {
        for (bool copy : {false, true}) {
            SCOPED_TRACE(::testing::Message() << rows << " rows, copy " << copy);
            // After row i the percentage is floor(100 i / H): 100 / H per row plus the carries.
            std::vector<int32_t> expected{0};
            for (int32_t i = 1; i <= rows; ++i) {
                const int32_t now = 100 * i / rows, before = 100 * (i - 1) / rows;
                if (now != before) expected.push_back(now);
            }
            Recorder rec;
            int32_t done = 0;
            EXPECT_EQ(run_rows(rows, copy, rec, &done), Z_SUCCESS);
            EXPECT_EQ(done, rows);
            EXPECT_EQ(rec.seen, expected);
            EXPECT_EQ(rec.seen.back(), 100);
        }
    }
}

TEST(Progress, AnAnswerOtherThanSuccessStopsAtOnce) {
    struct Case {
        int32_t rows, stop_at, rows_done;
    };
    const Case cases[] = {
        {10, 0, 0},     // refused before the first row
        {10, 30, 3},
        {10, 100, 10},  // the last report still counts
        {300, 2, 6},    // 300 rows: a report every third row
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " rows, stop at " << c.stop_at);
        Recorder rec;
        rec.stop_at = c.stop_at;
        int32_t done = -1;
        EXPECT_EQ(run_rows(c.rows, false, rec, &done), Z_ERR_FILE_READ);
        EXPECT_EQ(done, c.rows_done);
        EXPECT_EQ(rec.seen.back(), c.stop_at);
    }
}

TEST(Progress, SuspendingRestoresTheCallbackOnEveryExit) {
    std::thread([] {
        Recorder rec;
        Z_SetStatusCallBack(record, &rec, nullptr, nullptr);
        {
            z::platform::SuspendStatus quiet;
            EXPECT_EQ(Z_GetStatusCallBack(nullptr), nullptr);
            z::platform::Progress inner(5);
            EXPECT_FALSE(inner.active());
            EXPECT_EQ(inner.start(), Z_SUCCESS);
        }
        void *data = nullptr;
        EXPECT_EQ(Z_GetStatusCallBack(&data), &record);
        EXPECT_EQ(data, &rec);
        EXPECT_TRUE(rec.seen.empty());
    }).join();
}

}  // namespace
