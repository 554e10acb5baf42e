// Fill and clear, with and without region masks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvakit.h"
#include "support/region_module.h"

namespace {

// Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a function
// that returns one. The caller owns the handle and frees it with Z_FreeBitmap.
BitmapHandle make(int32_t w, int32_t h, int32_t bpp, uint32_t type = Z_MEM_CONVENTIONAL) {
    BitmapHandle bm;
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, w, h, bpp, Z_ORDER_BGR, nullptr, 0,
                             nullptr, 0),
              Z_SUCCESS);
    return bm;
}

std::vector<uint8_t> row_of(BitmapHandle &bm, int32_t y) {
    std::vector<uint8_t> row(bm.BytesPerLine);
    // The call reports the bytes it delivered, so a short read fails here and not later as a wrong
    // pixel.
    EXPECT_EQ(Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
              static_cast<int32_t>(bm.BytesPerLine));
    return row;
}

TEST(FillBitmap, WholeBitmapWithoutRegionModule) {
    for (uint32_t type : {Z_MEM_CONVENTIONAL, Z_MEM_DISK}) {
        BitmapHandle bm = make(13, 5, 8, type);
        ASSERT_EQ(Z_FillBitmap(&bm, Z_COLOR_INDEX | 3), Z_SUCCESS);
        for (int y = 0; y < 5; ++y) {
            const auto row = row_of(bm, y);
            for (int x = 0; x < 13; ++x) ASSERT_EQ(row[x], 3) << x << "," << y;
        }
        Z_FreeBitmap(&bm);
    }
}

TEST(ClearBitmap, ZeroesAlphaAndAcceptsSignedData) {
    BitmapHandle bm = make(4, 3, 32);
    ASSERT_EQ(Z_FillBitmap(&bm, 0x00FFFFFF), Z_SUCCESS);
    // Sixteen bytes are one row of four 32-bit pixels. Setting them all to 0xFF makes the fourth
    // byte of each pixel non-zero, so the clear has to reset that byte too.
    std::vector<uint8_t> opaque(16, 0xFF);
    for (int y = 0; y < 3; ++y) ASSERT_EQ(Z_PutBitmapRow(&bm, opaque.data(), y, 16), 16);
    // Signed data makes the fill refuse, with the rows left intact, while the clear still works.
    bm.Flags |= Z_FLAG_SIGNED;
    EXPECT_EQ(Z_FillBitmap(&bm, 0x00123456), Z_ERR_SIGNED_DATA);
    EXPECT_EQ(row_of(bm, 0), opaque) << "refused fill changes nothing";
    ASSERT_EQ(Z_ClearBitmap(&bm), Z_SUCCESS);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(row_of(bm, y), std::vector<uint8_t>(16, 0));
    Z_FreeBitmap(&bm);

    EXPECT_EQ(Z_FillBitmap(nullptr, 0), Z_ERR_INVALID_PARAMETER);
    // The handle was freed just above, so this covers a handle without pixel storage.
    EXPECT_EQ(Z_ClearBitmap(&bm), Z_ERR_INVALID_PARAMETER) << "not allocated";
}

TEST(FillBitmap, WritesOnlyTheRegionSpans) {
    test_support::ScopedRegionModule regions;
    BitmapHandle bm = make(40, 10, 1);
    // The rectangles share rows 4 and 5, so those rows hold two separate spans. At 1 bit per pixel
    // their edges, 3, 13, 20 and 35, all fall inside a byte.
    test_support::SetRectRegion(&bm, {{3, 2, 13, 6}, {20, 4, 35, 8}});
    ASSERT_EQ(Z_FillBitmap(&bm, Z_COLOR_INDEX | 1), Z_SUCCESS);
    for (int y = 0; y < 10; ++y) {
        const auto row = row_of(bm, y);
        for (int x = 0; x < 40; ++x) {
            const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(set, test_support::InRegion(&bm, y, x)) << x << "," << y;
        }
    }
    Z_FreeBitmap(&bm);
    // Freeing the bitmap must release its region as well.
    EXPECT_EQ(test_support::LiveRegionObjects(), 0);
}

// A display module whose answers each case picks: bounds (or a failure), span capacity, and the
// spans of every row (out-of-row spans included, which the fill clips).
struct Answers {
    // Returned by answer_bounds, which fills in the rectangle even when this is a failure.
    Z_STATUS bounds_status;
    Z_RECT bounds;
    // Counts single span values, not pairs: the two spans 1..3 and 6..8 need a capacity of 4.
    uint32_t capacity;
    // Start and end columns in turn, the end exclusive: 1, 3, 6, 8 paints columns 1, 2, 6 and 7.
    std::vector<uint32_t> spans;
};
// The entry points take no context argument, so the current case reaches them through this
// pointer. It has to be set before a fill or clear runs with the table installed.
const Answers *g_answers = nullptr;

Z_STATUS answer_bounds(const BitmapHandle *, const RegionTransform *, Z_RECT *out) {
    *out = g_answers->bounds;
    return g_answers->bounds_status;
}
Z_STATUS answer_capacity(const BitmapHandle *, uint32_t *out) {
    *out = g_answers->capacity;
    return Z_SUCCESS;
}
Z_STATUS answer_spans(const BitmapHandle *, int32_t, uint32_t *out, uint32_t *count) {
    // Copies the list without consulting the capacity, so a case with a non-zero capacity must not
    // list more values than that.
    for (size_t i = 0; i < g_answers->spans.size(); ++i) out[i] = g_answers->spans[i];
    *count = static_cast<uint32_t>(g_answers->spans.size());
    return Z_SUCCESS;
}

TEST(FillBitmap, FollowsTheRegionEntryPointsAnswers) {
    struct Case {
        const char *name;
        Answers answers;
        Z_STATUS want;
        std::vector<std::string> rows;  // '#' painted, '.' untouched, rows 0..3 of 8 columns
    } const cases[] = {
        {"bounds failure writes nothing",
         {-77, {0, 0, 8, 4}, 2, {0, 8}},
         -77,
         {"........", "........", "........", "........"}},
        {"capacity 0 writes nothing",
         {Z_SUCCESS, {0, 0, 8, 4}, 0, {0, 8}},
         Z_SUCCESS,
         {"........", "........", "........", "........"}},
        {"bounds clipped to the bitmap",
         {Z_SUCCESS, {-3, 2, 20, 9}, 4, {1, 3, 6, 8}},
         Z_SUCCESS,
         {"........", "........", ".##...##", ".##...##"}},
        {"spans clipped to the row",
         {Z_SUCCESS, {0, 1, 8, 2}, 4, {5, 30, 9, 12}},
         Z_SUCCESS,
         {"........", ".....###", "........", "........"}},
    };
    // Starts with all entries null and fills in the three that the test answers. Each function is
    // cast to the table's common entry type, so its signature must match what the caller of that
    // slot expects.
    DisDispatch table{};
    table.Entry[3] = reinterpret_cast<Z_DIS_ENTRY>(answer_capacity);
    table.Entry[4] = reinterpret_cast<Z_DIS_ENTRY>(answer_spans);
    table.Entry[7] = reinterpret_cast<Z_DIS_ENTRY>(answer_bounds);
    ASSERT_EQ(Z_SetDisDispatch(&table), Z_SUCCESS);
    for (const Case &c : cases) {
        g_answers = &c.answers;
        // Each case runs for both fill and clear, which must obey the same answers.
        for (bool clear : {false, true}) {
            BitmapHandle bm = make(8, 4, 8);
            if (clear) {
                // Clearing writes 0, which would not show on zero pixels, so the bitmap is first
                // filled with ones.
                std::vector<uint8_t> ones(bm.BytesPerLine, 1);
                for (int y = 0; y < 4; ++y) Z_PutBitmapRow(&bm, ones.data(), y, bm.BytesPerLine);
            }
            const uint8_t painted = clear ? 0 : 5, untouched = clear ? 1 : 0;
            EXPECT_EQ(clear ? Z_ClearBitmap(&bm) : Z_FillBitmap(&bm, Z_COLOR_INDEX | 5), c.want)
                << c.name;
            for (int y = 0; y < 4; ++y) {
                const auto row = row_of(bm, y);
                for (int x = 0; x < 8; ++x) {
                    // In the third case the bounds -3..20 by 2..9 shrink to rows 2 and 3 of 8
                    // columns. In the fourth, span 5..30 is cut at column 8 and span 9..12 lies
                    // wholly past the row.
                    EXPECT_EQ(row[x], c.rows[y][x] == '#' ? painted : untouched)
                        << c.name << (clear ? " (clear) " : " ") << x << "," << y;
                }
            }
            Z_FreeBitmap(&bm);
        }
    }
    // The cases are local to this test, so the pointer must not outlive them. The empty table then
    // removes the three functions for the tests that follow.
    g_answers = nullptr;
    DisDispatch empty{};
    Z_SetDisDispatch(&empty);
}

// Shared by both callbacks below; it is cleared before each measured call so that reports from
// creating a bitmap or from an earlier call do not count.
std::vector<int32_t> g_seen;
Z_STATUS note(int32_t percent, void *) {
    g_seen.push_back(percent);
    return Z_SUCCESS;
}
Z_STATUS stop_at_10(int32_t percent, void *) {
    g_seen.push_back(percent);
    // Any answer other than success stops the operation and becomes its return value, here 42.
    return percent >= 10 ? 42 : Z_SUCCESS;
}

TEST(FillBitmap, ProgressByStorageKind) {
    BitmapHandle mem = make(8, 50, 8);
    Z_SetStatusCallBack(note, nullptr, nullptr, nullptr);
    g_seen.clear();
    ASSERT_EQ(Z_FillBitmap(&mem, Z_COLOR_INDEX | 1), Z_SUCCESS);
    EXPECT_EQ(g_seen, (std::vector<int32_t>{0, 100}));

    BitmapHandle disk = make(8, 50, 8, Z_MEM_DISK);
    g_seen.clear();
    ASSERT_EQ(Z_ClearBitmap(&disk), Z_SUCCESS);
    std::vector<int32_t> expected;
    // The disk bitmap reports as its rows are done: 50 rows make 2 percent each, so 0, 2 .. 100.
    // The memory bitmap above reports just the two ends.
    for (int p = 0; p <= 100; p += 2) expected.push_back(p);
    EXPECT_EQ(g_seen, expected);

    Z_SetStatusCallBack(stop_at_10, nullptr, nullptr, nullptr);
    g_seen.clear();
    EXPECT_EQ(Z_FillBitmap(&disk, Z_COLOR_INDEX | 9), 42);
    Z_SetStatusCallBack(nullptr, nullptr, nullptr, nullptr);
    // The report of 10 percent follows the fifth row, so rows 0..4 hold 9 and row 5 still has the
    // 0 from the clear. The callback is removed first, so reading and freeing the bitmaps does not
    // reach it.
    EXPECT_EQ(row_of(disk, 4)[0], 9) << "rows before the stop stay written";
    EXPECT_EQ(row_of(disk, 5)[0], 0);
    Z_FreeBitmap(&mem);
    Z_FreeBitmap(&disk);
}

}  // namespace
