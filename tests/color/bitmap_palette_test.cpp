// Palettes owned by a bitmap record.
#include <gtest/gtest.h>

#include "palette_test_support.h"

using color_test::palette_record;
using color_test::rgb;
using color_test::same_entry;

namespace {

// Runs the palette calls that work on a bitmap record: reading, writing, replacing, copying,
// creating and comparing palettes, and exchanging them with platform palette objects. The tests
// start from fresh records: a is 4 bits deep with 16 colours, b is 8 bits deep with 256, and
// neither has a palette yet. Whatever block a or b holds at the end is released by TearDown, so a
// test that frees one of them itself must also null the pointer. Palettes given to records local
// to a test are freed in that test.
class BitmapPaletteTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (BitmapHandle *bm : {&a, &b}) Z_OsFree(bm->Palette);
    }
    BitmapHandle a = palette_record(4, 16);
    BitmapHandle b = palette_record(8, 256);
};

TEST_F(BitmapPaletteTest, GetEntriesClipsAtColors) {
    a.Palette = Z_CreateFixedPalette(4);
    // The marker colour shows where the copy stops: from entry 12 of 16 only 4 of the 10 requested
    // entries exist, so out[3] is written and out[4] still holds the marker.
    std::vector<PaletteEntry> out(20, rgb(1, 1, 1));
    EXPECT_EQ(Z_GetBitmapPaletteEntries(&a, 12, 10, out.data()), 4u);
    EXPECT_TRUE(same_entry(out[0], a.Palette[12]));
    EXPECT_TRUE(same_entry(out[3], a.Palette[15]));
    EXPECT_TRUE(same_entry(out[4], rgb(1, 1, 1)));
    // A start equal to Colors is already past the last entry. This call reports refusals as a
    // count of 0, so a null buffer or a null record cannot be told from an empty range.
    EXPECT_EQ(Z_GetBitmapPaletteEntries(&a, 16, 1, out.data()), 0u);
    EXPECT_EQ(Z_GetBitmapPaletteEntries(&a, 0, 4, nullptr), 0u);
    EXPECT_EQ(Z_GetBitmapPaletteEntries(nullptr, 0, 4, out.data()), 0u);
    EXPECT_EQ(Z_GetBitmapPaletteEntries(&b, 0, 4, out.data()), 0u) << "no palette";
    a.StructSize = 3;  // neither size nor flag is checked here
    a.Flags = 0;
    EXPECT_EQ(Z_GetBitmapPaletteEntries(&a, 0, 2, out.data()), 2u);
}

TEST_F(BitmapPaletteTest, GetColorsStatus) {
    a.Palette = Z_CreateFixedPalette(4);
    std::vector<PaletteEntry> out(20);
    EXPECT_EQ(Z_GetBitmapColors(&a, 0, 16, out.data()), Z_SUCCESS);
    EXPECT_EQ(std::memcmp(out.data(), a.Palette, 64), 0);
    // Unlike Z_GetBitmapPaletteEntries, this call turns a short copy into an error: 4 of 10
    // entries is a failure, and so is a request for none.
    EXPECT_EQ(Z_GetBitmapColors(&a, 12, 10, out.data()), Z_ERR_INVALID_PARAMETER) << "fewer copied";
    EXPECT_EQ(Z_GetBitmapColors(&a, 0, 0, out.data()), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetBitmapColors(&a, -1, 1, out.data()), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetBitmapColors(nullptr, 0, 1, out.data()), Z_ERR_NO_BITMAP);
    a.BitsPerPixel = 24;
    EXPECT_EQ(Z_GetBitmapColors(&a, 0, 1, out.data()), Z_ERR_INVALID_PARAMETER);
    // The depth is still 24 here, yet the status changes to the size error, so StructSize is
    // tested before BitsPerPixel.
    a.StructSize = 100;
    EXPECT_EQ(Z_GetBitmapColors(&a, 0, 1, out.data()), Z_ERR_BAD_STRUCT_SIZE);
}

TEST_F(BitmapPaletteTest, PutColorsCreatesZeroFilledPaletteAndWrites) {
    const PaletteEntry two[2] = {rgb(1, 2, 3), rgb(4, 5, 6, 7)};
    // Entries 14 and 15 are the last two of 16, so the range ends exactly at Colors. The new block
    // covers all 16 entries, not just the two written, and the 14 before them must read as zero.
    ASSERT_EQ(Z_PutBitmapColors(&a, 14, 2, two), Z_SUCCESS);
    ASSERT_NE(a.Palette, nullptr);
    for (int i = 0; i < 14; ++i) EXPECT_TRUE(same_entry(a.Palette[i], PaletteEntry{0, 0, 0, 0}));
    EXPECT_TRUE(same_entry(a.Palette[14], two[0]));
    EXPECT_TRUE(same_entry(a.Palette[15], two[1]));

    // Other holders of the pointer depend on this: a second write must reuse the block and not
    // replace it.
    PaletteEntry *before = a.Palette;
    ASSERT_EQ(Z_PutBitmapColors(&a, 0, 1, two + 1), Z_SUCCESS);
    EXPECT_EQ(a.Palette, before) << "existing palette written in place";
    EXPECT_TRUE(same_entry(a.Palette[0], two[1]));

    struct Refused {
        int32_t start;
        uint32_t count;
        Z_STATUS status;
    };
    // Start 15 with count 2 ends at 17, one past Colors. The last case has a sum that does not fit
    // in 32 bits, so the range test has to cope with start + count wrapping.
    for (const Refused r :
         {Refused{-1, 1, Z_ERR_INVALID_PARAMETER}, Refused{15, 2, Z_ERR_INVALID_PARAMETER},
          Refused{0x7FFFFFFF, 0xFFFFFFFFu, Z_ERR_INVALID_PARAMETER}}) {
        EXPECT_EQ(Z_PutBitmapColors(&a, r.start, r.count, two), r.status) << r.start;
    }
    EXPECT_EQ(Z_PutBitmapColors(&a, 0, 1, nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_PutBitmapColors(nullptr, 0, 1, two), Z_ERR_NO_BITMAP);
    BitmapHandle unallocated = palette_record(4, 16);
    unallocated.Flags = 0;
    EXPECT_EQ(Z_PutBitmapColors(&unallocated, 0, 1, two), Z_ERR_NO_BITMAP);
    // A refused call must not leave a freshly made palette behind on the record.
    EXPECT_EQ(unallocated.Palette, nullptr);
    unallocated.StructSize = 1;
    EXPECT_EQ(Z_PutBitmapColors(&unallocated, 0, 1, two), Z_ERR_NO_BITMAP)
        << "the allocation flag is tested before the size";
    BitmapHandle deep = palette_record(24, 16);
    EXPECT_EQ(Z_PutBitmapColors(&deep, 0, 1, two), Z_ERR_INVALID_PARAMETER);
    // With both the depth and the size wrong, the size error wins, the same order as in
    // Z_GetBitmapColors.
    deep.StructSize = 1;
    EXPECT_EQ(Z_PutBitmapColors(&deep, 0, 1, two), Z_ERR_BAD_STRUCT_SIZE);
}

// Regression cases: Z_SetBitmapNewPalette keeps a count no palette can hold; a later
// Z_PutBitmapColors once made a block from Colors x 4 in 32 bits (0x40000001 entries: 4 bytes)
// and wrote past it. Such a Colors is refused before anything is allocated.
TEST_F(BitmapPaletteTest, PutColorsRefusesColorsNoPaletteHolds) {
    const auto ramp = color_test::gray_ramp(4);
    // 257 is the first count above the 256-entry limit. The others have byte sizes that wrap in 32
    // bits: 0x80000000 x 4 gives 0 and 0xFFFFFFFF x 4 gives 0xFFFFFFFC.
    for (uint32_t colors : {257u, 0x40000001u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(colors);
        ASSERT_EQ(Z_SetBitmapNewPalette(&b, ramp.data(), colors), 0);
        EXPECT_EQ(Z_PutBitmapColors(&b, 0, 4, ramp.data()), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(b.Palette, nullptr);
        EXPECT_EQ(Z_PutBitmapColors(&b, 0, 0, nullptr), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(b.Palette, nullptr);
    }
    // Colors is put back by hand because the refused call left the bad count in the record.
    // Entries 252 to 255 then fill the range up to its very end.
    b.Colors = 256;
    ASSERT_EQ(Z_PutBitmapColors(&b, 252, 4, ramp.data()), Z_SUCCESS);
    EXPECT_TRUE(same_entry(b.Palette[255], ramp[3]));
}

TEST_F(BitmapPaletteTest, SetNewPalette) {
    const auto ramp = color_test::gray_ramp(4);
    // The result is 1 or 0 here, not a Z_STATUS, and Colors follows the new count: 16 becomes 4,
    // with 4 x 4 = 16 bytes to compare.
    ASSERT_EQ(Z_SetBitmapNewPalette(&a, ramp.data(), 4), 1);
    EXPECT_EQ(a.Colors, 4u);
    EXPECT_EQ(std::memcmp(a.Palette, ramp.data(), 16), 0);

    // Replacing the palette by itself reads it before it is released.
    ASSERT_EQ(Z_SetBitmapNewPalette(&a, a.Palette, 2), 1);
    EXPECT_EQ(a.Colors, 2u);
    EXPECT_EQ(std::memcmp(a.Palette, ramp.data(), 8), 0);

    // Null entries: palette gone, Colors kept.
    ASSERT_EQ(Z_SetBitmapNewPalette(&a, nullptr, 99), 1);
    EXPECT_EQ(a.Palette, nullptr);
    EXPECT_EQ(a.Colors, 2u);

    // A count the copy refuses: 0 with Colors already set and no palette.
    ASSERT_EQ(Z_SetBitmapNewPalette(&a, ramp.data(), 300), 0);
    EXPECT_EQ(a.Colors, 300u);
    EXPECT_EQ(a.Palette, nullptr);
    // A null record gives the same 0 as a refused count, so the result alone does not tell a
    // caller whether Colors was changed.
    EXPECT_EQ(Z_SetBitmapNewPalette(nullptr, ramp.data(), 4), 0);
}

TEST_F(BitmapPaletteTest, CopyPalette) {
    b.Palette = Z_CreateFixedPalette(8);
    ASSERT_EQ(Z_CopyBitmapPalette(&a, &b), Z_SUCCESS);
    // The destination takes over the source's count even though its own depth is 4 bits.
    EXPECT_EQ(a.Colors, 256u);
    EXPECT_NE(a.Palette, b.Palette);
    EXPECT_EQ(std::memcmp(a.Palette, b.Palette, 1024), 0);

    // A record sharing its palette block with the source (a bit-for-bit copy) gets its own copy;
    // the source's block stays valid.
    BitmapHandle shared = b;
    ASSERT_EQ(Z_CopyBitmapPalette(&shared, &b), Z_SUCCESS);
    EXPECT_NE(shared.Palette, b.Palette);
    EXPECT_EQ(std::memcmp(shared.Palette, Z_IntGetFixedPalette(8), 1024), 0);
    EXPECT_EQ(std::memcmp(b.Palette, Z_IntGetFixedPalette(8), 1024), 0);
    // The shared record is local, so its new block is released here; b.Palette is left to
    // TearDown.
    Z_OsFree(shared.Palette);

    EXPECT_EQ(Z_CopyBitmapPalette(&b, &b), Z_SUCCESS);
    EXPECT_EQ(std::memcmp(b.Palette, Z_IntGetFixedPalette(8), 1024), 0);

    // Nulling the pointer after the free keeps TearDown from releasing the block twice. It also
    // makes b a source without a palette whose Colors is still 256, yet the copy must report 0
    // colours.
    Z_OsFree(b.Palette);
    b.Palette = nullptr;
    ASSERT_EQ(Z_CopyBitmapPalette(&a, &b), Z_SUCCESS);
    EXPECT_EQ(a.Palette, nullptr);
    EXPECT_EQ(a.Colors, 0u);
    ASSERT_EQ(Z_CopyBitmapPalette(&b, &b), Z_SUCCESS);
    EXPECT_EQ(b.Colors, 0u) << "a record without a palette copied onto itself";

    EXPECT_EQ(Z_CopyBitmapPalette(nullptr, &b), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CopyBitmapPalette(&a, nullptr), Z_ERR_INVALID_PARAMETER);
    // Only the source has the bad size here, so the check covers the source record and not just
    // the destination.
    b.StructSize = 0;
    EXPECT_EQ(Z_CopyBitmapPalette(&a, &b), Z_ERR_BAD_STRUCT_SIZE);
}

TEST_F(BitmapPaletteTest, CreateGrayPalette) {
    for (int32_t bpp = 1; bpp <= 8; ++bpp) {
        // Colors starts at 0 and must come from the depth: 3 bits give 8 entries, or 32 bytes to
        // compare.
        BitmapHandle bm = palette_record(bpp, 0);
        ASSERT_EQ(Z_CreateBitmapGrayPalette(&bm), Z_SUCCESS);
        EXPECT_EQ(bm.Colors, 1u << bpp);
        const auto ramp = color_test::gray_ramp(1u << bpp);
        EXPECT_EQ(std::memcmp(bm.Palette, ramp.data(), ramp.size() * 4), 0) << bpp;
        Z_OsFree(bm.Palette);
    }
    BitmapHandle deep = palette_record(12, 0);
    EXPECT_EQ(Z_CreateBitmapGrayPalette(&deep), Z_ERR_INVALID_BPP);
    EXPECT_EQ(Z_CreateBitmapGrayPalette(nullptr), Z_ERR_INVALID_PARAMETER);
}

TEST_F(BitmapPaletteTest, CreateFixedPaletteByColors) {
    for (uint32_t colors = 2, bits = 1; colors <= 256; colors *= 2, ++bits) {
        // The depth stays 8 throughout, which shows that Colors picks the palette: 16 colours
        // select the fixed 4-bit one.
        BitmapHandle bm = palette_record(8, colors);
        ASSERT_EQ(Z_CreateBitmapFixedPalette(&bm), 1) << colors;
        EXPECT_EQ(std::memcmp(bm.Palette, Z_IntGetFixedPalette(bits), colors * 4), 0) << colors;
        Z_OsFree(bm.Palette);
    }
    BitmapHandle four = palette_record(2, 4);
    ASSERT_EQ(Z_CreateBitmapFixedPalette(&four), 1);
    EXPECT_TRUE(same_entry(four.Palette[1], rgb(0x55, 0x55, 0x55)));
    Z_OsFree(four.Palette);
    // Accepted counts are the powers of two from 2 to 256. The others return 0 and must leave
    // Colors and Palette as they were.
    for (uint32_t colors : {0u, 1u, 3u, 100u, 512u}) {
        BitmapHandle bm = palette_record(8, colors);
        EXPECT_EQ(Z_CreateBitmapFixedPalette(&bm), 0) << colors;
        EXPECT_EQ(bm.Palette, nullptr);
        EXPECT_EQ(bm.Colors, colors);
    }
    EXPECT_EQ(Z_CreateBitmapFixedPalette(nullptr), Z_ERR_INVALID_PARAMETER);
}

TEST_F(BitmapPaletteTest, CompareToPalette) {
    a.Palette = Z_CreateFixedPalette(4);
    std::vector<PaletteEntry> same(a.Palette, a.Palette + 16);
    for (auto &e : same) e.Reserved = 0x77;  // Reserved is not compared
    EXPECT_EQ(Z_CompareBitmapToPalette(&a, same.data(), 16), 1);
    same.resize(40);
    EXPECT_EQ(Z_CompareBitmapToPalette(&a, same.data(), 40), 1) << "only Colors entries read";
    // One changed bit in entry 9 is seen with a count of 16 but not with a count of 9, which stops
    // at entry 8.
    same[9].Green ^= 1;
    EXPECT_EQ(Z_CompareBitmapToPalette(&a, same.data(), 16), 0);
    EXPECT_EQ(Z_CompareBitmapToPalette(&a, same.data(), 9), 1);
    // Without a palette there is nothing to differ, so the answer is 1; a null record gives 0
    // instead.
    EXPECT_EQ(Z_CompareBitmapToPalette(&b, same.data(), 16), 1) << "nothing readable";
    EXPECT_EQ(Z_CompareBitmapToPalette(&a, same.data(), 0), 1);
    EXPECT_EQ(Z_CompareBitmapToPalette(nullptr, same.data(), 16), 0);
}

TEST_F(BitmapPaletteTest, PlatformPaletteRoundTrip) {
    const PaletteEntry entries[3] = {rgb(10, 20, 30, 1), rgb(40, 50, 60, 2), rgb(70, 80, 90, 3)};
    a.Palette = Z_CreateNewPalette(entries, 3);
    // The record was made with 16 colours, but the block holds 3 entries. Colors has to match the
    // block, since it sets the size of the platform object.
    a.Colors = 3;
    PaletteHandle object = Z_DupBitmapPalette(&a);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Z_GetPaletteSize(object), 3u);

    ASSERT_EQ(Z_SetBitmapPalette(&b, object), Z_SUCCESS);
    EXPECT_EQ(b.Colors, 3u);
    EXPECT_EQ(std::memcmp(b.Palette, entries, sizeof entries), 0) << "Reserved travels too";
    // The object is deleted on its own and b.Palette is freed later, because the record holds a
    // separate copy of the entries.
    EXPECT_EQ(Z_OsDeleteObject(object), 1);

    EXPECT_EQ(Z_SetBitmapPalette(&b, nullptr), Z_ERR_INVALID_PARAMETER);
    PaletteHandle single = Z_CreatePalette(entries, 1);
    EXPECT_EQ(Z_SetBitmapPalette(&b, single), Z_ERR_INVALID_PARAMETER) << "size below 2";
    EXPECT_EQ(Z_SetBitmapPalette(nullptr, single), Z_ERR_NO_BITMAP);
    Z_OsDeleteObject(single);
    EXPECT_EQ(Z_DupBitmapPalette(nullptr), nullptr);
    Z_OsFree(b.Palette);
    b.Palette = nullptr;
    EXPECT_EQ(Z_DupBitmapPalette(&b), nullptr);
}

TEST_F(BitmapPaletteTest, NearestIndexByPlainDistance) {
    // Platform rule: first smallest distance, no shortcuts or tie classes.
    const PaletteEntry entries[4] = {rgb(110, 100, 90), rgb(90, 100, 110), rgb(0, 0, 0),
                                     rgb(0, 0, 0)};
    a.Palette = Z_CreateNewPalette(entries, 4);
    a.Colors = 4;
    // The colour value has red in the low byte. Entries 0 and 1 both differ from (100, 100, 100)
    // by 10 in red and in blue, so the lower index must win.
    EXPECT_EQ(Z_GetNearestPaletteIndex(&a, 0x00646464), 0);  // (100, 100, 100): tie, first wins
    EXPECT_EQ(Z_GetNearestPaletteIndex(&a, 0x006E645A), 1);  // exactly entry 1 (B=110 G=100 R=90)
    EXPECT_EQ(Z_GetNearestPaletteIndex(&a, 0), 2);
    // 0 is also a valid index, so a null record looks like a match on the first entry, whereas a
    // missing palette gives -1.
    EXPECT_EQ(Z_GetNearestPaletteIndex(nullptr, 0), 0);
    EXPECT_EQ(Z_GetNearestPaletteIndex(&b, 0), -1) << "no palette";
}

}  // namespace
