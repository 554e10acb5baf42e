// Overlay attributes and the overlay count: groups applied in order, what round-trips, refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "composite/overlay_support.h"

namespace {

using overlay_test::attributes;
using overlay_test::make;

TEST(OverlayCount, CountsEntriesInUseWhatEverTheirSource) {
    BitmapHandle bm = make(8, 8, 8);
    // Starts at a value that cannot be the answer, so the 0 expected below must have been written
    // by the call.
    uint32_t count = 99;
    EXPECT_EQ(Z_GetOverlayCount(&bm, &count, 0), Z_SUCCESS);
    EXPECT_EQ(count, 0u);
    OverlayAttributes a = attributes();
    // Setting a position alone puts entry 7 in use, although it has no overlay bitmap.
    ASSERT_EQ(Z_SetOverlayAttributes(&bm, 7, &a, Z_OVERLAYATTR_POSITION), Z_SUCCESS);
    EXPECT_EQ(Z_GetOverlayCount(&bm, &count, 0), Z_SUCCESS);
    EXPECT_EQ(count, 1u);
    // Entry 15 counts even with a null source. The result is 2, so the count is the number of
    // entries in use and not the highest index.
    ASSERT_EQ(Z_SetOverlayBitmap(&bm, 15, nullptr, Z_OVERLAY_BITMAP_COPY), Z_SUCCESS);
    EXPECT_EQ(Z_GetOverlayCount(&bm, &count, 0), Z_SUCCESS);
    EXPECT_EQ(count, 2u);

    EXPECT_EQ(Z_GetOverlayCount(nullptr, &count, 0), Z_ERR_INVALID_BITMAP);
    EXPECT_EQ(Z_GetOverlayCount(&bm, nullptr, 0), Z_ERR_INVALID_BITMAP);
    bm.Overlays->StructSize = 1;
    EXPECT_EQ(Z_GetOverlayCount(&bm, &count, 0), Z_ERR_BAD_STRUCT_SIZE);
    // The true size is put back before the free, which would otherwise meet the damaged set.
    bm.Overlays->StructSize = Z_OVERLAYSET_SIZE;
    Z_FreeBitmap(&bm);
    EXPECT_EQ(bm.Overlays, nullptr);
}

TEST(OverlayAttributes, EveryGroupRoundTripsAndOnlyRequestedGroupsAreWritten) {
    BitmapHandle bm = make(8, 8, 16);
    OverlayAttributes a = attributes();
    a.X = -5;
    a.Y = 123456;
    a.Color = 0x00A1B2C3;
    a.Flags = 0x80000000u | Z_OVERLAY_FOLLOWS_BITMAP | 0x40000100u;
    // The highest bit index of a 16-bit pixel; indexes count from 0.
    a.BitIndex = 15;
    a.ExtraWord1 = 0xFFFE;
    a.ExtraWord2 = 2;
    a.ExtraWord3 = 3;
    a.ExtraWord4 = 0x8001;
    a.ExtraLong1 = 0xDEADBEEF;
    a.ExtraLong2 = 7;
    a.ExtraReal1 = -1.25e300;
    a.ExtraReal2 = 0.1;
    // The units carry a non-zero high byte on purpose: 0x1200 + i must come back as plain i, which
    // shows that the high byte is dropped.
    for (int i = 0; i < 17; ++i) a.ExtraBlock1[i] = static_cast<uint16_t>(0x1200 + i);
    for (int i = 0; i < 65; ++i) {
        a.ExtraBlock2[i] = static_cast<uint16_t>(i);
        a.ExtraBlock3[i] = static_cast<uint16_t>(0xFF00 | (255 - i));
        a.ExtraBlock4[i] = static_cast<uint16_t>(i * 3);
    }
    for (int i = 0; i < 17; ++i) a.ExtraBlock5[i] = static_cast<uint16_t>(0xAB00 + 2 * i);
    ASSERT_EQ(Z_SetOverlayAttributes(&bm, 3, &a, 0xFF), Z_SUCCESS);

    const OverlayEntry &e = bm.Overlays->Entry[3];
    // The or of the three channels is 0 exactly when each of them is 0, so the first palette entry
    // must be black.
    EXPECT_EQ(e.OverlayPalette[0].Blue | e.OverlayPalette[0].Green | e.OverlayPalette[0].Red, 0);
    // The colour holds red in its low byte, then green, then blue: 0x00A1B2C3 gives blue 0xA1,
    // green 0xB2 and red 0xC3.
    EXPECT_EQ(e.OverlayPalette[1].Blue, 0xA1);
    EXPECT_EQ(e.OverlayPalette[1].Green, 0xB2);
    EXPECT_EQ(e.OverlayPalette[1].Red, 0xC3);
    const PaletteHandle object = e.PaletteObject;  // the entry is packed: copy, never bind
    ASSERT_NE(object, nullptr);
    PaletteEntry from_object[2];
    ASSERT_EQ(Z_GetPaletteEntries(object, 0, 2, from_object), 2u);
    // The colour is held twice, as a palette inside the entry and as a palette object, and the two
    // must agree.
    EXPECT_EQ(std::memcmp(from_object, e.OverlayPalette, sizeof from_object), 0);

    OverlayAttributes b;
    // A fill pattern that differs from the expected values, so a field the call fails to write
    // does not pass by chance.
    std::memset(&b, 0x5A, sizeof b);
    ASSERT_EQ(Z_GetOverlayAttributes(&bm, 3, &b, Z_OVERLAYATTRIBUTES_SIZE, 0xFF), Z_SUCCESS);
    EXPECT_EQ(b.StructSize, Z_OVERLAYATTRIBUTES_SIZE);
    EXPECT_EQ(b.X, -5);
    EXPECT_EQ(b.Y, 123456);
    EXPECT_EQ(b.Color, 0x00A1B2C3u);
    // The index-valid flag appears here because a bit index was accepted in the same call.
    EXPECT_EQ(b.Flags, Z_OVERLAY_FOLLOWS_BITMAP | 0x40000100u | Z_OVERLAY_BIT_INDEX_VALID);
    EXPECT_EQ(b.BitIndex, 15);
    EXPECT_EQ(b.ExtraWord1, 0xFFFE);
    EXPECT_EQ(b.ExtraWord2, 2);
    EXPECT_EQ(b.ExtraWord3, 3);
    EXPECT_EQ(b.ExtraWord4, 0x8001);
    EXPECT_EQ(b.ExtraLong1, 0xDEADBEEFu);
    EXPECT_EQ(b.ExtraLong2, 7u);
    EXPECT_EQ(b.ExtraReal1, -1.25e300);
    EXPECT_EQ(b.ExtraReal2, 0.1);
    // Block units keep their low byte only.
    for (int i = 0; i < 17; ++i) EXPECT_EQ(b.ExtraBlock1[i], i) << i;
    for (int i = 0; i < 65; ++i) {
        EXPECT_EQ(b.ExtraBlock2[i], i) << i;
        EXPECT_EQ(b.ExtraBlock3[i], 255 - i) << i;
        EXPECT_EQ(b.ExtraBlock4[i], (i * 3) & 0xFF) << i;
    }
    for (int i = 0; i < 17; ++i) EXPECT_EQ(b.ExtraBlock5[i], 2 * i) << i;

    // One group at a time: the other fields are left as they were.
    OverlayAttributes c;
    std::memset(&c, 0x5A, sizeof c);
    ASSERT_EQ(Z_GetOverlayAttributes(&bm, 3, &c, Z_OVERLAYATTRIBUTES_SIZE, Z_OVERLAYATTR_COLOR),
              Z_SUCCESS);
    EXPECT_EQ(c.StructSize, Z_OVERLAYATTRIBUTES_SIZE);
    EXPECT_EQ(c.Color, 0x00A1B2C3u);
    OverlayAttributes untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    // Compares everything from Flags to the end of the structure in one go. X lies before Flags,
    // so it has its own check below.
    EXPECT_EQ(
        std::memcmp(&c.Flags, &untouched.Flags, sizeof c - offsetof(OverlayAttributes, Flags)), 0);
    EXPECT_EQ(c.X, untouched.X);
    Z_FreeBitmap(&bm);
}

TEST(OverlayAttributes, StopsAtTheFirstInvalidGroupKeepingEarlierOnes) {
    BitmapHandle bm = make(8, 8, 8);
    OverlayAttributes a = attributes();
    a.X = 11;
    a.Y = 12;
    // A non-zero top byte makes this colour invalid. Position comes before colour and is kept;
    // flags come after it and are not applied.
    a.Color = 0x01000000;
    a.Flags = 0x100;
    EXPECT_EQ(Z_SetOverlayAttributes(
                  &bm, 0, &a, Z_OVERLAYATTR_POSITION | Z_OVERLAYATTR_COLOR | Z_OVERLAYATTR_FLAGS),
              Z_ERR_INVALID_PARAMETER);
    // Refers to the entry inside the bitmap's overlay set, so the checks further down see the
    // effect of later calls through it.
    const OverlayEntry &e = bm.Overlays->Entry[0];
    // The braces make a temporary copy, because the entry is packed and the macros bind their
    // arguments by reference.
    EXPECT_EQ(int32_t{e.X}, 11);
    EXPECT_EQ(int32_t{e.Y}, 12);
    EXPECT_EQ(uint32_t{e.Flags}, 0u);
    EXPECT_TRUE(e.PaletteObject == nullptr);

    a.Flags = 0x80000000u | 0x100;
    // An 8-bit pixel has bits 0..7, so 8 is refused. The flags group precedes the bit index and
    // has already been stored by then.
    a.BitIndex = 8;
    EXPECT_EQ(Z_SetOverlayAttributes(&bm, 0, &a, Z_OVERLAYATTR_FLAGS | Z_OVERLAYATTR_BIT_INDEX),
              Z_ERR_INVALID_PARAMETER);
    // The entry holds 0x100 alone: the 0x80000000 passed in is not stored.
    EXPECT_EQ(uint32_t{e.Flags}, 0x100u);
    a.BitIndex = 7;
    ASSERT_EQ(Z_SetOverlayAttributes(&bm, 0, &a, Z_OVERLAYATTR_BIT_INDEX), Z_SUCCESS);
    OverlayAttributes b = attributes();
    // Asks for the flags group alone, yet the answer reports that the bit index is now valid.
    ASSERT_EQ(Z_GetOverlayAttributes(&bm, 0, &b, Z_OVERLAYATTRIBUTES_SIZE, Z_OVERLAYATTR_FLAGS),
              Z_SUCCESS);
    EXPECT_EQ(b.Flags, 0x100u | Z_OVERLAY_BIT_INDEX_VALID);

    // A second colour replaces the palette object.
    a.Color = 0x00FFFFFF;
    ASSERT_EQ(Z_SetOverlayAttributes(&bm, 0, &a, Z_OVERLAYATTR_COLOR), Z_SUCCESS);
    a.Color = 0x000000FF;
    ASSERT_EQ(Z_SetOverlayAttributes(&bm, 0, &a, Z_OVERLAYATTR_COLOR), Z_SUCCESS);
    PaletteEntry pal[2];
    const PaletteHandle replaced = e.PaletteObject;
    ASSERT_EQ(Z_GetPaletteEntries(replaced, 0, 2, pal), 2u);
    // 0x000000FF is pure red, so finding red at full and blue at 0 shows that the white palette is
    // gone.
    EXPECT_EQ(pal[1].Red, 0xFF);
    EXPECT_EQ(pal[1].Blue, 0);
    Z_FreeBitmap(&bm);
}

TEST(OverlayAttributes, Refusals) {
    BitmapHandle bm = make(8, 8, 8);
    OverlayAttributes a = attributes();
    const uint32_t n = Z_OVERLAYATTRIBUTES_SIZE;
    EXPECT_EQ(Z_SetOverlayAttributes(nullptr, 0, &a, 1), Z_ERR_INVALID_BITMAP);
    EXPECT_EQ(Z_SetOverlayAttributes(&bm, 0, nullptr, 1), Z_ERR_INVALID_BITMAP);
    // Index 16 is one past the last entry, 15.
    EXPECT_EQ(Z_SetOverlayAttributes(&bm, 16, &a, 1), Z_ERR_INVALID_PARAMETER);
    a.StructSize = 511;
    EXPECT_EQ(Z_SetOverlayAttributes(&bm, 0, &a, 1), Z_ERR_BAD_STRUCT_SIZE);
    a.StructSize = n;
    bm.StructSize = 1;
    EXPECT_EQ(Z_SetOverlayAttributes(&bm, 0, &a, 1), Z_ERR_BAD_STRUCT_SIZE);
    // Each damaged size is restored before the next check, so that a refusal has one cause at a
    // time.
    bm.StructSize = Z_BITMAPHANDLE_SIZE;
    EXPECT_EQ(bm.Overlays, nullptr);  // nothing was created by a refused call

    EXPECT_EQ(Z_GetOverlayAttributes(nullptr, 0, &a, n, 1), Z_ERR_INVALID_BITMAP);
    // Missing attributes give a different error here than in the setter, which answers
    // Z_ERR_INVALID_BITMAP.
    EXPECT_EQ(Z_GetOverlayAttributes(&bm, 0, nullptr, n, 1), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetOverlayAttributes(&bm, 0, &a, 164, 1), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(Z_GetOverlayAttributes(&bm, 16, &a, n, 1), Z_ERR_INVALID_PARAMETER);
    // The bitmap has no overlay set at all at this point, which gives the same error as an unused
    // entry in an existing set, checked below.
    EXPECT_EQ(Z_GetOverlayAttributes(&bm, 0, &a, n, 1), Z_ERR_NO_OVERLAY);
    // An empty group mask writes no attributes but still puts entry 2 in use, so reading it
    // succeeds while entry 1 stays unused.
    ASSERT_EQ(Z_SetOverlayAttributes(&bm, 2, &a, 0), Z_SUCCESS);
    EXPECT_EQ(Z_GetOverlayAttributes(&bm, 1, &a, n, 1), Z_ERR_NO_OVERLAY);
    EXPECT_EQ(Z_GetOverlayAttributes(&bm, 2, &a, n, 1), Z_SUCCESS);
    Z_FreeBitmap(&bm);
}

}  // namespace
