// Heap wrappers, tokenizer, square root and the bit-count table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "orvakit/platform.h"

namespace {

// Exercises the allocation wrappers, the tokenizer, number parsing, the integer square root and
// the bit-count table through their public entry points. Blocks pass from allocation through
// resizing to release, and tokenizing is split between two threads because the scan position is
// kept per thread. Square roots are checked against fixed boundary values first, then by the
// inequality that defines a floor root.
TEST(Heap, AllocateResizeFree) {
    auto *p = static_cast<uint8_t *>(Z_Calloc(16, 4));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    for (int i = 0; i < 64; ++i) p[i] = static_cast<uint8_t>(i);
    p = static_cast<uint8_t *>(Z_Realloc(p, 4096));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], i);
    void *small = Z_Realloc(p, 0);  // stays a live block
    EXPECT_NE(small, nullptr);
    Z_Free(small);
    Z_Free(nullptr);

    void *q = Z_Realloc(nullptr, 10);
    ASSERT_NE(q, nullptr);
    Z_FreeDump(q, "x", 1);
    // With a 32-bit size_t the product wraps to 0, so null here shows the overflow is refused, not
    // turned into an empty block.
    if (sizeof(size_t) == 4) EXPECT_EQ(Z_Calloc(0x10000, 0x10000), nullptr);  // 2^32 bytes
    Z_Free(Z_CallocDump(2, 2, nullptr, 0));
    Z_Free(Z_ReallocDump(Z_MallocDump(3, nullptr, 0), 9, nullptr, 0));
    Z_DumpMemoryReport(0);
}

// Passes the buffer once, then null to continue from the calling thread's saved position. Tokens
// are copied into strings, so the result may outlive the caller's buffer.
std::vector<std::string> tokens(char *text, const char *delims) {
    std::vector<std::string> out;
    for (char *t = Z_Strtok(text, delims); t != nullptr; t = Z_Strtok(nullptr, delims)) {
        out.emplace_back(t);
    }
    return out;
}

// The outer scan pauses after "one" while another thread runs a full scan of its own. It then
// resumes at "two", and the empty field between the commas is skipped.
TEST(Heap, StrtokPositionIsPerThread) {
    char a[] = "one,two,,three";
    EXPECT_EQ(std::string(Z_Strtok(a, ",")), "one");
    std::vector<std::string> other;
    std::thread([&] {
        char b[] = " x y ";
        other = tokens(b, " ");
        EXPECT_EQ(Z_Strtok(nullptr, " "), nullptr);  // exhausted stays exhausted
    }).join();
    EXPECT_EQ(other, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(std::string(Z_Strtok(nullptr, ",")), "two");
    EXPECT_EQ(std::string(Z_Strtok(nullptr, ",")), "three");
    EXPECT_EQ(Z_Strtok(nullptr, ","), nullptr);

    char c[] = "a b";
    EXPECT_EQ(Z_Strtok(c, nullptr), nullptr);
    std::thread([] { EXPECT_EQ(Z_Strtok(nullptr, " "), nullptr); }).join();  // never started
}

TEST(Heap, StrtodAndSetlocale) {
    char *end = nullptr;
    const char *text = "2.5e3xyz";
    EXPECT_DOUBLE_EQ(Z_Strtod(text, &end), 2500.0);
    EXPECT_EQ(end, text + 5);
    EXPECT_NE(Z_Setlocale(LC_ALL, nullptr), nullptr);
    EXPECT_STREQ(Z_Setlocale(LC_NUMERIC, "C"), "C");
}

TEST(Heap, SqrtTable) {
    struct Case {
        uint32_t value, root;
    };
    const Case cases[] = {
        {0, 0},          {1, 1},          {2, 1},          {3, 1},          {4, 2},
        {8, 2},          {9, 3},          {10, 3},         {15, 3},         {16, 4},
        {24, 4},         {25, 5},         {99, 9},         {100, 10},       {65535, 255},
        {65536, 256},    {0x7FFFFFFF, 46340}, {0xFFFE0001u, 65535}, {0xFFFE0000u, 65534},
        {0xFFFFFFFFu, 65535},
    };
    for (const Case &c : cases) EXPECT_EQ(Z_SQRT(c.value), c.root) << c.value;
}

TEST(Heap, SqrtIsFloorOfRootOnSampledRange) {
    // Squares, their neighbours, and a stride through the whole range.
    for (uint64_t r = 2; r <= 65535; r += 7) {
        for (int64_t delta : {-1, 0, 1}) {
            // Adding -1 wraps modulo 2^64, which still gives r * r - 1. For r = 9 the values 80,
            // 81 and 82 must give 8, 9 and 9.
            uint64_t v = r * r + delta;
            uint64_t expect = v < r * r ? r - 1 : r;
            EXPECT_EQ(Z_SQRT(static_cast<uint32_t>(v)), expect) << v;
        }
    }
    // The counter is 64 bits wide so it can pass 0xFFFFFFFF and end the loop.
    for (uint64_t v = 4; v <= 0xFFFFFFFFu; v += 104729) {
        uint32_t r = Z_SQRT(static_cast<uint32_t>(v));
        ASSERT_LE(uint64_t{r} * r, v);
        // For r = 65535 the next square is 2^32, which needs the 64-bit product.
        ASSERT_GT(uint64_t{r + 1} * (r + 1), v);
    }
}

TEST(Heap, BitCountTable) {
    const uint8_t *t = Z_Get1BitOnTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, Z_Get1BitOnTable());
    for (int i = 0; i < 256; ++i) {
        int bits = 0;
        for (int b = i; b != 0; b >>= 1) bits += b & 1;
        EXPECT_EQ(t[i], bits) << i;
    }
    EXPECT_EQ(t[0xF0], 4);
}

}  // namespace
