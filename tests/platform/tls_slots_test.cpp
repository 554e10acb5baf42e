// Library-level thread slots: order of indexes, reuse after the table filled, per-thread values.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "orvakit/platform.h"

namespace {

// Frees `slots` from the highest down, so the count falls back to where it started.
void free_all(std::vector<int32_t> &slots) {
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) EXPECT_EQ(Z_TlsFree(*it), 1) << *it;
    slots.clear();
}

TEST(TlsSlots, HandedOutInOrderAndHighestFreedIsReused) {
    std::vector<int32_t> slots;
    int32_t first = Z_TlsAlloc();
    ASSERT_GE(first, 0);
    slots.push_back(first);
    for (int i = 1; i < 4; ++i) {
        slots.push_back(Z_TlsAlloc());
        EXPECT_EQ(slots.back(), first + i);
    }
    // A freed middle index is not reused while the table has not filled.
    EXPECT_EQ(Z_TlsFree(first + 1), 1);
    EXPECT_EQ(Z_TlsFree(first + 1), 0);  // already free
    int32_t next = Z_TlsAlloc();
    EXPECT_EQ(next, first + 4);
    // Freeing the highest lowers the count: the same index comes back.
    EXPECT_EQ(Z_TlsFree(next), 1);
    EXPECT_EQ(Z_TlsAlloc(), next);
    EXPECT_EQ(Z_TlsFree(next), 1);

    slots.erase(slots.begin() + 1);
    EXPECT_EQ(Z_TlsFree(first + 4), 0);  // beyond the count
    EXPECT_EQ(Z_TlsFree(-1), 0);
    EXPECT_EQ(Z_TlsFree(Z_TLS_SLOTS), 0);
    free_all(slots);
}

TEST(TlsSlots, FullTableReusesLowestFreeThenRefuses) {
    std::vector<int32_t> slots;
    for (;;) {
        int32_t s = Z_TlsAlloc();
        if (s < 0) break;
        slots.push_back(s);
        ASSERT_LE(slots.size(), size_t{Z_TLS_SLOTS});
    }
    // Every free index has now been handed out once: the table is full.
    ASSERT_FALSE(slots.empty());
    std::vector<int32_t> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(sorted.back(), Z_TLS_SLOTS - 1);
    ASSERT_EQ(Z_TlsFree(sorted[sorted.size() / 2]), 1);
    ASSERT_EQ(Z_TlsFree(sorted[sorted.size() / 3]), 1);
    EXPECT_EQ(Z_TlsAlloc(), sorted[sorted.size() / 3]);
    EXPECT_EQ(Z_TlsAlloc(), sorted[sorted.size() / 2]);
    EXPECT_EQ(Z_TlsAlloc(), -1);
    std::sort(slots.begin(), slots.end());
    free_all(slots);
}

TEST(TlsSlots, ValuesArePerThread) {
    int32_t a = Z_TlsAlloc();
    int32_t b = Z_TlsAlloc();
    ASSERT_GE(a, 0);
    ASSERT_EQ(b, a + 1);
    EXPECT_EQ(Z_TlsGetValue(a), 0u);
    EXPECT_EQ(Z_TlsSetValue(a, UINTPTR_MAX), 1);
    EXPECT_EQ(Z_TlsSetValue(b, 42), 1);
    std::thread([a, b] {
        EXPECT_EQ(Z_TlsGetValue(a), 0u);
        EXPECT_EQ(Z_TlsSetValue(a, 7), 1);
        EXPECT_EQ(Z_TlsGetValue(a), 7u);
        EXPECT_EQ(Z_TlsGetValue(b), 0u);
    }).join();
    EXPECT_EQ(Z_TlsGetValue(a), UINTPTR_MAX);
    EXPECT_EQ(Z_TlsGetValue(b), 42u);

    // Indexes at or above the count are refused.
    for (int32_t bad : {b + 1, b + 100, int32_t{Z_TLS_SLOTS}, -1}) {
        EXPECT_EQ(Z_TlsSetValue(bad, 5), 0) << bad;
        EXPECT_EQ(Z_TlsGetValue(bad), 0u) << bad;
    }
    EXPECT_EQ(Z_TlsFree(b), 1);
    EXPECT_EQ(Z_TlsGetValue(b), 0u);
    EXPECT_EQ(Z_TlsFree(a), 1);
}

}  // namespace
