// Clearing negative pixels: every layout over every storage kind, palettes, bitmaps left alone,
// refusals and progress.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvakit.h"
#include "support/progress_recorder.h"
#include "support/storage_kinds.h"

namespace {

// Writes known raw bytes into bitmaps, marks them signed, runs Z_ClearNegativePixels and compares
// what is left byte for byte. Rows go in through fill_rows and come back through row_of, both
// working on whole rows of BytesPerLine bytes so that padding is compared too. Z_FLAG_SIGNED has
// to be raised after the fill and again before any repeated call, because the call drops it and
// then treats the data as unsigned. The progress tests also replace rec_ before a call, since it
// holds both the answers to give and the percentages heard.
std::vector<uint8_t> row_of(BitmapHandle &bm, int32_t y) {
    std::vector<uint8_t> row(bm.BytesPerLine);
    // EXPECT is needed here because the ASSERT macros return without a value and so compile only
    // in void functions. On failure the zero-filled row still goes back to the caller.
    EXPECT_EQ(Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
              static_cast<int32_t>(bm.BytesPerLine));
    return row;
}

// Puts the same row at each y. The vector must hold at least BytesPerLine bytes, since only its
// data pointer is passed on. A failed ASSERT leaves this helper alone, so the calling test carries
// on.
void fill_rows(BitmapHandle &bm, const std::vector<uint8_t> &row) {
    for (int32_t y = 0; y < bm.Height; ++y) {
        ASSERT_EQ(Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
                  static_cast<int32_t>(bm.BytesPerLine));
    }
}

// One layout with its row before and after clearing. The vectors must be exactly BytesPerLine
// long: three 12-bit samples take 36 bits, or 5 bytes, and the row is padded to 8.
struct LayoutCase {
    const char *name;
    int32_t width, bpp;
    uint32_t order;
    std::vector<uint8_t> in, out;  // one whole row, padding included
};

// A sample is negative when its top bit is set, and it becomes 0. In gray12 the second sample is
// 0x7FF, built from the high nibble of byte 1 and the whole of byte 2, so clearing sample 0 may
// change only the low nibble of byte 1. Colour rows are cleared without regard to channel or
// padding: the 0x9234 after the bgr48 pixel becomes 0, and so does an alpha of 0xFFFF.
const LayoutCase kLayouts[] = {
    // Samples 0x8000, 0xFFFF, 0x7FFF, 0x0001; the padding is not a sample.
    {"gray16",
     3,
     16,
     Z_ORDER_GRAY,
     {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80},
     {0x00, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80}},
    // Samples 0x800, 0x7FF, 0xFFF; the high nibble of byte 4 belongs to no pixel and stays.
    {"gray12",
     3,
     12,
     Z_ORDER_GRAY,
     {0x00, 0xF8, 0x7F, 0xFF, 0x5F, 0x90, 0x00, 0x00},
     {0x00, 0xF0, 0x7F, 0x00, 0x50, 0x90, 0x00, 0x00}},
    // Every byte of the row, padding included.
    {"bgr24", 1, 24, Z_ORDER_BGR, {0x90, 0x40, 0x20, 0xFF}, {0x00, 0x40, 0x20, 0x00}},
    {"bgr32 alpha",
     2,
     32,
     Z_ORDER_BGR,
     {0x7F, 0x80, 0x01, 0x80, 0xFE, 0x00, 0x10, 0x7F},
     {0x7F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x7F}},
    {"bgr48",
     1,
     48,
     Z_ORDER_BGR,
     {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x34, 0x92},
     {0x00, 0x00, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00}},
    {"rgb64 alpha",
     1,
     64,
     Z_ORDER_RGB,
     {0x01, 0x00, 0x00, 0xC0, 0x00, 0x40, 0xFF, 0xFF},
     {0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00}},
};

TEST(ClearNegativePixels, EveryLayoutOverEveryStorageKind) {
    orva_test::TempDirGuard temp;
    for (const LayoutCase &c : kLayouts) {
        for (orva_test::Storage kind : orva_test::kAllStorage) {
            // Declared before the bitmap, so it is destroyed after it and the bitmap's whole life
            // falls inside the guard.
            orva_test::ThresholdsGuard thresholds;
            orva_test::KindBitmap kb(kind, c.width, 5, c.bpp);
            ASSERT_EQ(kb.status(), Z_SUCCESS) << c.name << " " << orva_test::storage_name(kind);
            BitmapHandle &bm = *kb.get();
            // Must hold before fill_rows, which reads BytesPerLine bytes from c.in; a shorter
            // vector would be read past its end.
            ASSERT_EQ(bm.BytesPerLine, c.in.size()) << c.name;
            bm.Order = c.order;
            fill_rows(bm, c.in);
            // The flag alone turns the stored bytes into negative values; without it the call
            // would leave the rows unchanged.
            bm.Flags |= Z_FLAG_SIGNED;
            ASSERT_EQ(Z_ClearNegativePixels(&bm), Z_SUCCESS) << c.name;
            EXPECT_EQ(bm.Flags & Z_FLAG_SIGNED, 0u);
            for (int32_t y = 0; y < bm.Height; ++y) {
                EXPECT_EQ(row_of(bm, y), c.out)
                    << c.name << " " << orva_test::storage_name(kind) << " row " << y;
            }
        }
    }
}

TEST(ClearNegativePixels, PalettesLoseNegativeChannelsAndKeepIndexes) {
    for (int32_t bpp : {1, 4, 8}) {
        // 0x7F is the largest value that is not negative, so these channels must survive. Reserved
        // 0x81 has its top bit set and must survive as well, which shows that it is not handled as
        // a channel.
        std::vector<PaletteEntry> palette(size_t(1) << bpp, PaletteEntry{0x7F, 0x7F, 0x7F, 0x81});
        palette[1] = PaletteEntry{0x80, 0x10, 0xFF, 0xC0};  // Blue, Green, Red, Reserved
        BitmapHandle bm;
        ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 9, 2, bpp,
                                 Z_ORDER_RGB, palette.data(), 0, nullptr, 0),
                  Z_SUCCESS);
        // 0xA5 has its top bit set, so indexes wrongly handled as signed samples would come out as
        // 0.
        std::vector<uint8_t> row(bm.BytesPerLine, 0xA5);
        fill_rows(bm, row);
        bm.Flags |= Z_FLAG_SIGNED;
        const uint32_t colors = bm.Colors;
        ASSERT_EQ(Z_ClearNegativePixels(&bm), Z_SUCCESS) << bpp;
        EXPECT_EQ(bm.Flags & Z_FLAG_SIGNED, 0u);
        ASSERT_EQ(bm.Colors, colors);
        const PaletteEntry want1{0x00, 0x10, 0x00, 0xC0};
        // Comparing four bytes covers the whole entry: Blue 0x80 and Red 0xFF become 0, while
        // Green 0x10 and Reserved 0xC0 stay.
        EXPECT_EQ(std::memcmp(&bm.Palette[1], &want1, 4), 0) << "reserved byte kept";
        const PaletteEntry want0{0x7F, 0x7F, 0x7F, 0x81};
        EXPECT_EQ(std::memcmp(&bm.Palette[0], &want0, 4), 0);
        EXPECT_EQ(row_of(bm, 1), row) << "indexes untouched";
        Z_FreeBitmap(&bm);
    }
}

using Recorder = test_support::ProgressRecorder;
using test_support::record_progress;
using ClearNegativeProgress = test_support::ProgressTest;

// Unsigned bitmaps and signed 1-5-5-5 colour are left alone; the callback hears 0 and 100 and
// its answers do not change the result.
TEST_F(ClearNegativeProgress, LeavesUnsignedDataAndSixteenBitColourAlone) {
    struct Case {
        uint32_t order;
        bool signed_data;
    } cases[] = {{Z_ORDER_GRAY, false}, {Z_ORDER_BGR, true}, {Z_ORDER_RGB, true}};
    for (const Case &c : cases) {
        BitmapHandle bm;
        ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 4, 3, 16, c.order,
                                 nullptr, 0, nullptr, 0),
                  Z_SUCCESS);
        // The top bit is set in each byte, so clearing any sample would show in the comparison
        // below.
        const std::vector<uint8_t> row(bm.BytesPerLine, 0xF0);
        fill_rows(bm, row);
        if (c.signed_data) bm.Flags |= Z_FLAG_SIGNED;
        // Taken after the signed flag may have been added, so the later comparison covers both the
        // flag that must stay and the one that must not appear.
        const uint32_t flags = bm.Flags;
        // The recorder answers 5 at 0 percent. Nothing is left to stop on this path, so 100 is
        // still reported and the result is still success.
        rec_ = Recorder{{}, 0, 5};
        EXPECT_EQ(Z_ClearNegativePixels(&bm), Z_SUCCESS);
        EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 100}));
        EXPECT_EQ(bm.Flags, flags) << "a signed colour bitmap keeps its flag";
        for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(row_of(bm, y), row);
        Z_FreeBitmap(&bm);
    }
}

TEST_F(ClearNegativeProgress, ReportsPerRowAndStopsWithTheFlagAlreadyCleared) {
    BitmapHandle bm;
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 3, 4, 24, Z_ORDER_BGR,
                             nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    const std::vector<uint8_t> row(bm.BytesPerLine, 0x99);
    fill_rows(bm, row);
    bm.Flags |= Z_FLAG_SIGNED;
    // With four rows each finished row adds 25 percent. Answering 9 at 50 therefore stops the call
    // after rows 0 and 1, and 9 itself becomes the return value.
    rec_ = Recorder{{}, 50, 9};
    EXPECT_EQ(Z_ClearNegativePixels(&bm), 9);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 25, 50}));
    EXPECT_EQ(bm.Flags & Z_FLAG_SIGNED, 0u);
    EXPECT_EQ(row_of(bm, 1), std::vector<uint8_t>(bm.BytesPerLine, 0)) << "rows done stay done";
    EXPECT_EQ(row_of(bm, 2), row) << "later rows keep their old values";

    // The stopped call had already dropped the flag, so it must be raised again or rows 2 and 3
    // would count as unsigned and keep 0x99. Rows 0 and 1 are 0 by now and pass through a second
    // time unchanged.
    bm.Flags |= Z_FLAG_SIGNED;
    rec_ = Recorder{};
    EXPECT_EQ(Z_ClearNegativePixels(&bm), Z_SUCCESS);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 25, 50, 75, 100}));
    EXPECT_EQ(row_of(bm, 3), std::vector<uint8_t>(bm.BytesPerLine, 0));
    Z_FreeBitmap(&bm);

    // The palette path reports 0 and 100 and stops on another answer at 0.
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 3, 4, 8, Z_ORDER_RGB,
                             nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    bm.Palette[7] = PaletteEntry{0xFF, 0xFF, 0xFF, 0};
    bm.Flags |= Z_FLAG_SIGNED;
    // An answer of -4 at 0 percent comes before any entry is changed, so Red is still 0xFF
    // afterwards.
    rec_ = Recorder{{}, 0, -4};
    EXPECT_EQ(Z_ClearNegativePixels(&bm), -4);
    EXPECT_EQ(bm.Palette[7].Red, 0xFF);
    rec_ = Recorder{};
    EXPECT_EQ(Z_ClearNegativePixels(&bm), Z_SUCCESS) << "already unsigned now";
    // The refused call cleared the flag although the palette was untouched, and the call in
    // between succeeded without changing anything. Only with the flag raised again is entry 7
    // cleared.
    bm.Flags |= Z_FLAG_SIGNED;
    rec_ = Recorder{};
    EXPECT_EQ(Z_ClearNegativePixels(&bm), Z_SUCCESS);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 100}));
    EXPECT_EQ(bm.Palette[7].Red, 0);
    Z_FreeBitmap(&bm);
}

TEST(ClearNegativePixels, RefusesMissingAndMisSizedBitmaps) {
    EXPECT_EQ(Z_ClearNegativePixels(nullptr), Z_ERR_NO_BITMAP);
    BitmapHandle bm;
    // Describes a bitmap without giving it pixel storage, which counts as having no bitmap even
    // though the record itself is valid.
    ASSERT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, 4, 4, 24), Z_SUCCESS);
    bm.Flags |= Z_FLAG_SIGNED;
    EXPECT_EQ(Z_ClearNegativePixels(&bm), Z_ERR_NO_BITMAP);
    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    // A wrong record size is refused before the flag is dropped, so the signed mark set before
    // allocation is still there.
    bm.StructSize = 160;
    EXPECT_EQ(Z_ClearNegativePixels(&bm), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_NE(bm.Flags & Z_FLAG_SIGNED, 0u);
    bm.StructSize = Z_BITMAPHANDLE_SIZE;
    Z_FreeBitmap(&bm);
}

}  // namespace
