// Colour counting: keys by layout, canonical palette indexes, capacity and early stop, regions,
// storage kinds, progress and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "orvakit.h"
#include "platform/checked.h"
#include "support/progress_recorder.h"
#include "support/region_module.h"
#include "support/storage_kinds.h"

namespace {

// Arguments follow the field order of PaletteEntry: blue, green, red, then Reserved, which
// defaults to 0.
PaletteEntry bgr(uint8_t b, uint8_t g, uint8_t r, uint8_t reserved = 0) {
    return PaletteEntry{b, g, r, reserved};
}

// Compares Reserved as well as the colour, so an expected entry built without a fourth argument
// also demands that Reserved came back as 0.
bool same(const PaletteEntry &a, const PaletteEntry &b) {
    return std::memcmp(&a, &b, 4) == 0;
}

// A bitmap whose row y is rows[y % rows.size()] (padded with zeros).
BitmapHandle make(int32_t width, int32_t height, int32_t bpp, uint32_t order,
                  const std::vector<std::vector<uint8_t>> &rows,
                  const std::vector<PaletteEntry> &palette = {}) {
    BitmapHandle bm;
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, width, height, bpp,
                             order, palette.empty() ? nullptr : palette.data(), 0, nullptr, 0),
              Z_SUCCESS);
    bm.Order = order;
    for (int32_t y = 0; y < height; ++y) {
        // Works on a copy that is cut or zero-padded to BytesPerLine, so a test can give just the
        // bytes it cares about. The rows vector must not be empty, because its size is the
        // divisor.
        std::vector<uint8_t> row(rows[size_t(y) % rows.size()]);
        row.resize(bm.BytesPerLine, 0);
        EXPECT_EQ(Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
                  static_cast<int32_t>(bm.BytesPerLine));
    }
    // The handle is returned by value and nothing here releases its pixels, so each test passes it
    // to Z_FreeBitmap before reusing or dropping it.
    return bm;
}

// The count field is both input and output: it carries the capacity into the call when there is an
// array, and the answer out of it.
struct Counted {
    Z_STATUS status;
    uint32_t count;
    std::vector<PaletteEntry> colors;
};

// Counts without an array (capacity < 0) or with an array of that capacity.
Counted count(BitmapHandle &bm, int64_t capacity = -1) {
    // The odd start value shows whether the call wrote the count; a stopped scan must leave 0xDEAD
    // in place.
    Counted c{0, 0xDEADu, {}};
    if (capacity < 0) {
        c.status = Z_GetBitmapColorCountExt(&bm, &c.count, nullptr);
        return c;
    }
    c.count = static_cast<uint32_t>(capacity);
    // One guard entry is added behind the stated capacity. With capacity 4 the vector holds five
    // entries and colors[4] must still be 0xEE afterwards. It also keeps the array pointer
    // non-null for capacity 0, which would otherwise turn into a call without an array.
    c.colors.assign(size_t(capacity) + 1, bgr(0xEE, 0xEE, 0xEE, 0xEE));
    c.status = Z_GetBitmapColorCountExt(&bm, &c.count, c.colors.data());
    EXPECT_TRUE(same(c.colors.back(), bgr(0xEE, 0xEE, 0xEE, 0xEE))) << "wrote past capacity";
    // Dropping the guard makes colors.size() equal to the capacity, which the comparison between
    // storage kinds relies on for its length.
    c.colors.pop_back();
    return c;
}

// ---- Keys by layout -----------------------------------------------------------------------------

TEST(ColorCount, KeysAndEntriesByLayout) {
    struct Case {
        const char *name;
        int32_t bpp;
        uint32_t order;
        std::vector<uint8_t> row;
        int32_t width;
        uint32_t distinct;
        std::vector<PaletteEntry> first;  // with an array, in order of appearance
    } cases[] = {
        {"bgr24", 24, Z_ORDER_BGR, {1, 2, 3, 1, 2, 3, 3, 2, 1}, 3, 2, {bgr(1, 2, 3), bgr(3, 2, 1)}},
        {"rgb24 reversed", 24, Z_ORDER_RGB, {1, 2, 3, 3, 2, 1}, 2, 2, {bgr(3, 2, 1), bgr(1, 2, 3)}},
        {"bgr32 alpha ignored", 32, Z_ORDER_BGR, {9, 8, 7, 0, 9, 8, 7, 0xFF}, 2, 1, {bgr(9, 8, 7)}},
        {"bgr48 high bytes",
         48,
         Z_ORDER_BGR,
         {0xFF, 0x12, 0x00, 0x34, 0x00, 0x56, 0x00, 0x12, 0xFF, 0x34, 0x77, 0x56},
         2,
         1,
         {bgr(0x12, 0x34, 0x56)}},
        {"rgb64",
         64,
         Z_ORDER_RGB,
         {0, 0x11, 0, 0x22, 0, 0x33, 0, 0},
         1,
         1,
         {bgr(0x33, 0x22, 0x11)}},
        // 0x7C1F and 0xFC1F differ only in bit 15.
        {"555 order 1",
         16,
         Z_ORDER_BGR,
         {0x1F, 0x7C, 0x1F, 0xFC, 0xE0, 0x03},
         3,
         2,
         {bgr(255, 0, 255), bgr(0, 255, 0)}},
        {"555 order 0", 16, Z_ORDER_RGB, {0x01, 0x00}, 1, 1, {bgr(0, 0, 8)}},
    };
    // In the 555 rows the words are little-endian, so 0x1F, 0x7C is 0x7C1F: blue 31, green 0, red
    // 31, widened to 255, 0, 255. 0xFC1F adds just bit 15 and must not count again, which leaves
    // two colours in three pixels. With order 0 the low field is red, so 0x0001 gives red 1,
    // widened to 8.
    for (const Case &c : cases) {
        // The same row is stored three times, so a count that failed to recognise colours from
        // earlier rows would come out too high.
        BitmapHandle bm = make(c.width, 3, c.bpp, c.order, {c.row});
        const Counted plain = count(bm);
        EXPECT_EQ(plain.status, Z_SUCCESS) << c.name;
        EXPECT_EQ(plain.count, c.distinct) << c.name;
        // Capacity 8 is above every distinct count in the table, so both calls must agree. The
        // assertion on the count comes before the entries are read.
        const Counted listed = count(bm, 8);
        ASSERT_EQ(listed.count, c.distinct) << c.name;
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_TRUE(same(listed.colors[i], c.first[i])) << c.name << " entry " << i;
        }
        Z_FreeBitmap(&bm);
    }
}

TEST(ColorCount, PaletteColoursCountOnceByCanonicalIndex) {
    std::vector<PaletteEntry> palette(256, bgr(1, 1, 1));
    // Blue equals the index, which makes the 256 entries distinct until the next lines create one
    // deliberate duplicate.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = bgr(uint8_t(i), uint8_t(255 - i), 7, uint8_t(i));
    palette[0] = palette[5] = bgr(0, 0, 0, 0x40);
    palette[5].Reserved = 0x50;  // duplicates compare Red, Green and Blue only

    // Index 5 appears first, yet the listed entry must be that of index 0, the lowest index with
    // this colour. Their different Reserved bytes, 0x50 and 0x40, make the choice visible.
    BitmapHandle bm = make(4, 2, 8, Z_ORDER_RGB, {{5, 0, 5, 0}}, palette);
    EXPECT_EQ(count(bm).count, 1u);
    const Counted listed = count(bm, 4);
    EXPECT_EQ(listed.count, 1u);
    EXPECT_TRUE(same(listed.colors[0], bgr(0, 0, 0, 0x40))) << "the canonical entry";
    Z_FreeBitmap(&bm);

    // Indexes without a palette entry read as black.
    bm = make(3, 1, 8, Z_ORDER_RGB, {{200, 3, 201}}, palette);
    // With four entries left, indexes 200 and 201 both fall outside the palette and share one
    // black, while index 3 keeps its own colour: two in total.
    bm.Colors = 4;
    EXPECT_EQ(count(bm).count, 2u);
    Z_FreeBitmap(&bm);

    // Packed indexes, MSB first: 4-bit 1, 2, 1, 15.
    std::vector<PaletteEntry> sixteen(palette.begin(), palette.begin() + 16);
    bm = make(4, 1, 4, Z_ORDER_RGB, {{0x12, 0x1F}}, sixteen);
    // Capacity 3 equals the number of colours exactly, so a full array must not be reported as an
    // overflow.
    const Counted packed = count(bm, 3);
    EXPECT_EQ(packed.count, 3u);
    EXPECT_TRUE(same(packed.colors[2], sixteen[15]));
    Z_FreeBitmap(&bm);
}

TEST(ColorCount, GrayWindowsAndTables) {
    // Samples 0x0100, 0x01FF, 0x0200, 0x0100.
    const std::vector<uint8_t> words = {0x00, 0x01, 0xFF, 0x01, 0x00, 0x02, 0x00, 0x01};
    BitmapHandle bm = make(4, 2, 16, Z_ORDER_GRAY, {words});
    // The array changes the answer: 0x0100 and 0x01FF are different samples, but their high bytes
    // are both 1, so the list shows levels 1 and 2 and the plain count gives 3.
    EXPECT_EQ(count(bm).count, 3u) << "every sample bit without an array";
    Counted listed = count(bm, 4);
    EXPECT_EQ(listed.count, 2u) << "an 8-bit window with an array";
    EXPECT_TRUE(same(listed.colors[0], bgr(1, 1, 1)));
    EXPECT_TRUE(same(listed.colors[1], bgr(2, 2, 2)));

    bm.Lut = static_cast<PaletteEntry *>(Z_OsAlloc(0x300 * sizeof(PaletteEntry)));
    for (uint32_t i = 0; i < 0x300; ++i) bm.Lut[i] = bgr(9, 9, 9, 1);
    // Samples 0x0100 and 0x0200 share one table colour and 0x01FF has another. Reducing samples to
    // their high byte before the lookup would merge 0x01FF with 0x0100 and lose this entry.
    bm.Lut[0x1FF] = bgr(10, 20, 30, 0x99);
    bm.LutLength = 0x300;
    bm.Flags |= Z_FLAG_USE_LUT;
    EXPECT_EQ(count(bm).count, 2u) << "table colours";
    listed = count(bm, 4);
    EXPECT_EQ(listed.count, 2u);
    EXPECT_TRUE(same(listed.colors[0], bgr(9, 9, 9, 1)));
    EXPECT_TRUE(same(listed.colors[1], bgr(10, 20, 30, 0x99))) << "the table entry whole";
    Z_FreeBitmap(&bm);

    // 12-bit samples 0xABC and 0xABD: distinct, but one colour through an 8-bit window.
    bm = make(2, 1, 12, Z_ORDER_GRAY, {{0xBC, 0xDA, 0xAB}});
    // Two 12-bit samples take three bytes: 0xBC with the low half of 0xDA gives 0xABC, and the
    // high half of 0xDA with 0xAB gives 0xABD. Both have 0xAB as their top eight bits.
    EXPECT_EQ(count(bm).count, 2u);
    EXPECT_EQ(count(bm, 2).count, 1u);
    Z_FreeBitmap(&bm);
}

// ---- Capacity and early stop
// ----------------------------------------------------------------------

using Recorder = test_support::ProgressRecorder;
using test_support::record_progress;
using ColorCountProgress = test_support::ProgressTest;

// Progress of a complete scan over ten rows: one report at 0, then one after each row.
const std::vector<int32_t> kTenRows = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

// All 256 palette colours in the first row of ten: without an array the answer is known there;
// with an array of 256 the scan goes on to the end.
TEST_F(ColorCountProgress, FullPaletteStopsEarlyOnlyWithoutAnArray) {
    std::vector<uint8_t> row(256);
    for (uint32_t i = 0; i < 256; ++i) row[i] = uint8_t(i);
    BitmapHandle bm = make(256, 10, 8, Z_ORDER_RGB, {row});
    const Counted plain = count(bm);
    EXPECT_EQ(plain.count, 256u);
    // An early stop skips the reports in between but still closes with 100.
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 100}));

    // The recorder keeps adding to seen, so it is reset before each scan whose reports are
    // compared.
    rec_ = Recorder{};
    const Counted listed = count(bm, 256);
    EXPECT_EQ(listed.count, 256u);
    EXPECT_EQ(rec_.seen, kTenRows);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_TRUE(same(listed.colors[i], bm.Palette[i])) << i;
    Z_FreeBitmap(&bm);
}

// A palette shorter than the depth: the scan stops once its own colours are all seen. An index
// without an entry shows black; when the palette has no black, that black is waited for too.
TEST_F(ColorCountProgress, ShortPaletteStopsAtItsOwnColours) {
    std::vector<PaletteEntry> palette(256, bgr(1, 2, 3));  // only 16 of them kept
    // None of these sixteen is black, so a pixel without an entry brings in a seventeenth colour.
    for (uint32_t i = 0; i < 16; ++i) palette[i] = bgr(uint8_t(10 + i), 20, 30);
    struct Case {
        const char *name;
        std::vector<std::vector<uint8_t>> rows;  // of ten
        uint32_t count;
        std::vector<int32_t> seen;
    } const cases[] = {
        {"all sixteen in the first row",
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, std::vector<uint8_t>(16, 1)},
         16,
         {0, 100}},
        {"an index without an entry first",
         {{200, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {0}},
         17,
         {0, 10, 100}},
        {"some colours never used", {{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}}, 3, kTenRows},
    };
    // In the second case row 0 already shows sixteen colours, black and entries 1 to 15, but entry
    // 0 is still missing. A stop at sixteen would be wrong; row 1 supplies entry 0, giving 17 and
    // a stop after the report of 10.
    for (const Case &c : cases) {
        rec_ = Recorder{};
        BitmapHandle bm = make(16, 10, 8, Z_ORDER_RGB, c.rows, palette);
        // Shortened after creation, so the bitmap stays at 8 bits and can hold index 200 although
        // just 16 entries count.
        bm.Colors = 16;
        const Counted plain = count(bm);
        EXPECT_EQ(plain.status, Z_SUCCESS) << c.name;
        EXPECT_EQ(plain.count, c.count) << c.name;
        EXPECT_EQ(rec_.seen, c.seen) << c.name;
        Z_FreeBitmap(&bm);
    }
}

TEST_F(ColorCountProgress, MoreColoursThanCapacityGiveCapacityPlusOne) {
    // 300 colours, 100 per row, in rows 0..2 of ten.
    std::vector<std::vector<uint8_t>> rows(10, std::vector<uint8_t>(300, 0));
    for (uint32_t i = 0; i < 300; ++i) {
        uint8_t *p = rows[i / 100].data() + (i % 100) * 3;
        // The index is split over blue and green, so colour 256 is (0, 1, 0x42) and does not
        // repeat colour 0. The fixed red keeps all 300 apart from the black of the remaining rows.
        p[0] = uint8_t(i), p[1] = uint8_t(i >> 8), p[2] = 0x42;
    }
    BitmapHandle bm = make(100, 10, 24, Z_ORDER_BGR, rows);
    const Counted listed = count(bm, 256);
    EXPECT_EQ(listed.status, Z_SUCCESS);
    EXPECT_EQ(listed.count, 257u);
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_TRUE(same(listed.colors[i], bgr(uint8_t(i), uint8_t(i >> 8), 0x42))) << i;
    }
    // Colour 256, the first that does not fit, is pixel 56 of row 2, so no report of 30 follows.
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 10, 20, 100})) << "stopped in the third row";
    EXPECT_EQ(count(bm).count, 301u) << "plus the black of rows 3..9";
    EXPECT_EQ(count(bm, 0).count, 1u) << "capacity 0: more than none";

    // The closing report of an early stop decides whether *count is written.
    rec_ = Recorder{{}, 100, 6};
    const Counted refused = count(bm, 256);
    EXPECT_EQ(refused.status, 6);
    EXPECT_EQ(refused.count, 256u) << "left as it was";
    Z_FreeBitmap(&bm);
}

TEST_F(ColorCountProgress, StoppingAnswerEndsTheScanWithoutACount) {
    BitmapHandle bm = make(4, 10, 24, Z_ORDER_BGR, {{1, 2, 3}, {4, 5, 6}});
    rec_ = Recorder{{}, 30, -20};
    const Counted c = count(bm);
    EXPECT_EQ(c.status, -20);
    EXPECT_EQ(c.count, 0xDEADu);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 10, 20, 30}));

    // Here the very first report is answered with 0, which ends the call before any row is
    // reported and is returned as the status.
    rec_ = Recorder{{}, 0, 0};
    EXPECT_EQ(count(bm, 4).status, 0);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0}));
    Z_FreeBitmap(&bm);
}

// ---- Regions, storage kinds, refusals
// ---------------------------------------------------------------

TEST(ColorCount, OnlyPixelsInsideTheRegionCount) {
    test_support::ScopedRegionModule regions;
    // Each pixel's colour is its position: x in blue, y in green.
    const int32_t w = 24, h = 12;
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(size_t(w) * 3));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            rows[y][size_t(x) * 3] = uint8_t(x), rows[y][size_t(x) * 3 + 1] = uint8_t(y);
        }
    }
    BitmapHandle bm = make(w, h, 24, Z_ORDER_BGR, rows);
    // Right and bottom edges are exclusive. The rectangles hold 4 x 2, 2 x 3 and, clipped to the
    // 24 x 12 bitmap, 4 x 2 pixels, which gives the 8 + 6 + 8 asserted below.
    test_support::SetRectRegion(&bm, {{3, 2, 7, 4}, {10, 3, 12, 6}, {20, 10, 30, 20}});
    std::vector<PaletteEntry> inside;
    // Rows outside, columns inside: this matches the order in which the listed colours must
    // appear, even where two rectangles share row 3.
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (test_support::InRegion(&bm, y, x)) inside.push_back(bgr(uint8_t(x), uint8_t(y), 0));
        }
    }
    ASSERT_EQ(inside.size(), 8u + 6u + 8u);
    EXPECT_EQ(count(bm).count, inside.size());
    const Counted listed = count(bm, 64);
    ASSERT_EQ(listed.count, inside.size());
    for (size_t i = 0; i < inside.size(); ++i) {
        EXPECT_TRUE(same(listed.colors[i], inside[i])) << "order of appearance, entry " << i;
    }
    Z_FreeBitmap(&bm);
}

TEST(ColorCount, SameAnswerOverEveryStorageKind) {
    orva_test::TempDirGuard temp;
    const int32_t w = 17, h = 11;
    std::mt19937 rng(3);
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(z::row_bytes(w, 24)));
    for (auto &row : rows) {
        for (auto &b : row) b = uint8_t(rng() % 3 * 0x40);  // 27 possible colours
    }
    // Filled by the conventional kind, which has to come first in kAllStorage; another kind before
    // it would be compared with an empty result.
    Counted reference{};
    for (orva_test::Storage kind : orva_test::kAllStorage) {
        orva_test::ThresholdsGuard thresholds;
        orva_test::KindBitmap kb(kind, w, h, 24);
        ASSERT_EQ(kb.status(), Z_SUCCESS) << orva_test::storage_name(kind);
        for (int32_t y = 0; y < h; ++y) {
            Z_PutBitmapRow(kb.get(), rows[y].data(), y, kb.get()->BytesPerLine);
        }
        // Capacity 30 leaves room for the 27 possible colours, so no kind can end in an overflow.
        const Counted c = count(*kb.get(), 30);
        ASSERT_EQ(c.status, Z_SUCCESS) << orva_test::storage_name(kind);
        if (kind == orva_test::Storage::Conventional) {
            reference = c;
            EXPECT_GT(c.count, 20u);
            continue;
        }
        EXPECT_EQ(c.count, reference.count) << orva_test::storage_name(kind);
        // Compares all 30 entries, so those behind the count, prefilled with 0xEE, must agree too.
        EXPECT_EQ(std::memcmp(c.colors.data(), reference.colors.data(), c.colors.size() * 4), 0)
            << orva_test::storage_name(kind);
    }
}

TEST(ColorCount, Refusals) {
    // The value 77 must survive every refused call below; it is checked once after the last of
    // them.
    uint32_t n = 77;
    EXPECT_EQ(Z_GetBitmapColorCountExt(nullptr, &n, nullptr), Z_ERR_NO_BITMAP);
    BitmapHandle bm;
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 4, 4, 24), Z_SUCCESS);
    EXPECT_EQ(Z_GetBitmapColorCountExt(&bm, &n, nullptr), Z_ERR_NO_BITMAP) << "not allocated";
    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    EXPECT_EQ(Z_GetBitmapColorCountExt(&bm, nullptr, nullptr), Z_ERR_INVALID_PARAMETER);
    bm.StructSize = 160;
    EXPECT_EQ(Z_GetBitmapColorCountExt(&bm, &n, nullptr), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(n, 77u);
    // The size is restored before the successful count and before the bitmap is freed.
    bm.StructSize = Z_BITMAPHANDLE_SIZE;
    EXPECT_EQ(Z_GetBitmapColorCountExt(&bm, &n, nullptr), Z_SUCCESS);
    EXPECT_EQ(n, 1u) << "a fresh bitmap is all black";
    Z_FreeBitmap(&bm);
}

}  // namespace
