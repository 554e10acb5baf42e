// Handing overlay bitmaps in and out: copy, share and move ownership (the sanitizers catch a
// double free or a leak), empty records, palette normalisation, refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "composite/overlay_support.h"

namespace {

using overlay_test::make;
using overlay_test::pixel1;
using overlay_test::set_pixel1;

// A 1-bit picture with a recognisable pattern: pixel (x, y) = (x * 3 + y) % 5 == 0.
BitmapHandle pattern(int32_t w, int32_t h, const PaletteEntry *palette = nullptr) {
    // The record is returned by value and nothing here frees the pixels, so the caller must free
    // them or hand them to an owner bitmap.
    BitmapHandle bm = make(w, h, 1, Z_VIEW_TOP_LEFT, palette);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) set_pixel1(bm, x, y, (x * 3 + y) % 5 == 0);
    }
    return bm;
}

// With `inverted` set, each expected bit is flipped by the final `!=`. A failed ASSERT returns
// from this helper alone, so the calling test carries on after it.
void expect_pattern(BitmapHandle &bm, int32_t w, int32_t h, bool inverted = false) {
    ASSERT_EQ(bm.Width, w);
    ASSERT_EQ(bm.Height, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            ASSERT_EQ(pixel1(bm, x, y), ((x * 3 + y) % 5 == 0) != inverted) << x << "," << y;
        }
    }
}

// Covers the two directions of a copy and then a share out, with one Z_FreeBitmap for each set of
// pixels that has its own owner.
TEST(OverlayBitmap, CopyKeepsTheCallersBitmapAndGivesCopiesOut) {
    BitmapHandle owner = make(40, 30, 24);
    BitmapHandle ov = pattern(13, 9);
    ASSERT_EQ(Z_SetOverlayBitmap(&owner, 4, &ov, Z_OVERLAY_BITMAP_COPY), Z_SUCCESS);
    BitmapHandle *stored = owner.Overlays->Entry[4].Bitmap;
    EXPECT_NE(stored->Data, ov.Data);
    // Freed before the check on purpose: if the entry still pointed at these pixels, the next read
    // would touch released memory and the sanitizers would report it.
    Z_FreeBitmap(&ov);  // the entry owns its own pixels
    expect_pattern(*stored, 13, 9);

    BitmapHandle out;
    ASSERT_EQ(Z_GetOverlayBitmap(&owner, 4, &out, Z_BITMAPHANDLE_SIZE, Z_OVERLAY_BITMAP_COPY),
              Z_SUCCESS);
    expect_pattern(out, 13, 9);
    Z_FreeBitmap(&out);
    // Share out: the caller's record names the entry's storage; the entry keeps owning it.
    ASSERT_EQ(Z_GetOverlayBitmap(&owner, 4, &out, Z_BITMAPHANDLE_SIZE, Z_OVERLAY_BITMAP_SHARE),
              Z_SUCCESS);
    // The comparison covers the whole record, pixel pointer included, so it holds only when no
    // pixels were duplicated.
    EXPECT_EQ(std::memcmp(&out, stored, Z_BITMAPHANDLE_SIZE), 0);
    // `out` still names the entry's storage here and must not be freed as well, or the pixels
    // would be released twice.
    Z_FreeBitmap(&owner);
}

// Entry 0 is filled by sharing and entry 1 by moving. The later steps empty entry 1 again, which
// sets up the count and copy checks at the end.
TEST(OverlayBitmap, ShareAndMoveHandOverTheStorage) {
    BitmapHandle owner = make(40, 30, 8);
    BitmapHandle shared = pattern(10, 4);
    ASSERT_EQ(Z_SetOverlayBitmap(&owner, 0, &shared, Z_OVERLAY_BITMAP_SHARE), Z_SUCCESS);
    EXPECT_EQ(std::memcmp(owner.Overlays->Entry[0].Bitmap, &shared, Z_BITMAPHANDLE_SIZE), 0);

    BitmapHandle moved = pattern(7, 3);
    ASSERT_EQ(Z_SetOverlayBitmap(&owner, 1, &moved, Z_OVERLAY_BITMAP_MOVE), Z_SUCCESS);
    // A move strips the source record of its allocated flag and its size, so `moved` has nothing
    // left to free.
    EXPECT_EQ(moved.Flags & Z_FLAG_ALLOCATED, 0u);
    EXPECT_EQ(moved.Width, 0);
    expect_pattern(*owner.Overlays->Entry[1].Bitmap, 7, 3);

    // Move out: the caller owns the pixels, the entry stays in use with an empty record.
    BitmapHandle out;
    ASSERT_EQ(Z_GetOverlayBitmap(&owner, 1, &out, Z_BITMAPHANDLE_SIZE, Z_OVERLAY_BITMAP_MOVE),
              Z_SUCCESS);
    expect_pattern(out, 7, 3);
    BitmapHandle again;
    // The entry is in use but holds no pixels, which gives Z_ERR_NO_BITMAP; an entry that was
    // never set gives Z_ERR_NO_OVERLAY instead, as Refusals checks.
    EXPECT_EQ(Z_GetOverlayBitmap(&owner, 1, &again, Z_BITMAPHANDLE_SIZE, Z_OVERLAY_BITMAP_COPY),
              Z_ERR_NO_BITMAP);
    uint32_t count = 0;
    ASSERT_EQ(Z_GetOverlayCount(&owner, &count, 0), Z_SUCCESS);
    // Entries 0 and 1 both count, although entry 1 lost its pixels to the move above.
    EXPECT_EQ(count, 2u);
    // A set with an empty entry cannot be duplicated; the source is untouched.
    BitmapHandle copy;
    EXPECT_EQ(Z_CopyBitmap(&copy, &owner, Z_BITMAPHANDLE_SIZE), Z_ERR_NO_BITMAP);
    // The failed copy leaves no allocated destination, so `copy` needs no free.
    EXPECT_EQ(copy.Flags & Z_FLAG_ALLOCATED, 0u);
    Z_FreeBitmap(&out);
    Z_FreeBitmap(&owner);  // releases the shared storage: `shared` must not be freed too
}

TEST(OverlayBitmap, CopiesOfTheOwnerDuplicateEveryOverlay) {
    BitmapHandle owner = make(20, 20, 8);
    BitmapHandle ov = pattern(9, 5);
    // The move makes the owner responsible for the pixels, so `ov` is not freed in this test.
    ASSERT_EQ(Z_SetOverlayBitmap(&owner, 2, &ov, Z_OVERLAY_BITMAP_MOVE), Z_SUCCESS);
    OverlayAttributes a = overlay_test::attributes();
    a.Color = 0x00123456;
    ASSERT_EQ(Z_SetOverlayAttributes(&owner, 2, &a, Z_OVERLAYATTR_COLOR), Z_SUCCESS);
    BitmapHandle copy;
    ASSERT_EQ(Z_CopyBitmap(&copy, &owner, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    ASSERT_NE(copy.Overlays, owner.Overlays);
    const OverlayEntry &e = copy.Overlays->Entry[2];
    // Both the record and its palette object must be new in the copy; a shared one would be
    // released twice by the two Z_FreeBitmap calls below.
    BitmapHandle *const copied = e.Bitmap, *const source = owner.Overlays->Entry[2].Bitmap;
    EXPECT_NE(copied, source);
    const PaletteHandle object = e.PaletteObject, original = owner.Overlays->Entry[2].PaletteObject;
    EXPECT_NE(object, original);
    EXPECT_NE(object, nullptr);
    expect_pattern(*e.Bitmap, 9, 5);
    Z_FreeBitmap(&owner);
    // Checked again once the owner is gone, to show that the copied overlay does not lean on the
    // owner's storage.
    expect_pattern(*e.Bitmap, 9, 5);
    Z_FreeBitmap(&copy);
}

TEST(OverlayBitmap, EmptyRecordsTakeASizeOnly) {
    BitmapHandle owner = make(50, 30, 8, Z_VIEW_LEFT_TOP);  // displayed 30 x 50
    OverlayAttributes a = overlay_test::attributes();
    a.X = 10;
    a.Y = 5;
    ASSERT_EQ(Z_SetOverlayAttributes(&owner, 0, &a, Z_OVERLAYATTR_POSITION), Z_SUCCESS);
    // A null bitmap makes the entry take the area from its position to the owner's displayed far
    // corner: 30 - 10 = 20 wide and 50 - 5 = 45 high.
    ASSERT_EQ(Z_SetOverlayBitmap(&owner, 0, nullptr, Z_OVERLAY_BITMAP_COPY), Z_SUCCESS);
    const BitmapHandle *rec = owner.Overlays->Entry[0].Bitmap;
    EXPECT_EQ(rec->Width, 20);
    EXPECT_EQ(rec->Height, 45);
    EXPECT_EQ(rec->BitsPerPixel, 1);
    EXPECT_EQ(rec->Flags & Z_FLAG_ALLOCATED, 0u);

    BitmapHandle unallocated;
    ASSERT_EQ(Z_InitBitmap(&unallocated, Z_BITMAPHANDLE_SIZE, 17, 3, 1), Z_SUCCESS);
    // `rec` was fetched before this call and is read after it, so the entry must keep its record
    // at the same address when the bitmap is replaced.
    ASSERT_EQ(Z_SetOverlayBitmap(&owner, 0, &unallocated, Z_OVERLAY_BITMAP_COPY), Z_SUCCESS);
    EXPECT_EQ(rec->Width, 17);
    EXPECT_EQ(rec->Height, 3);
    Z_FreeBitmap(&owner);
}

TEST(OverlayBitmap, LightOnBlackPaletteIsNormalised) {
    // Index 0 is white and index 1 black, the reverse of the order the stored overlay must end up
    // with.
    const PaletteEntry white_black[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    for (uint32_t mode : {Z_OVERLAY_BITMAP_COPY, Z_OVERLAY_BITMAP_SHARE}) {
        BitmapHandle owner = make(20, 20, 8);
        BitmapHandle ov = pattern(11, 6, white_black);
        ASSERT_EQ(Z_SetOverlayBitmap(&owner, 0, &ov, mode), Z_SUCCESS) << mode;
        BitmapHandle &stored = *owner.Overlays->Entry[0].Bitmap;
        PaletteEntry pal[2];
        ASSERT_EQ(Z_GetBitmapColors(&stored, 0, 2, pal), Z_SUCCESS);
        EXPECT_EQ(pal[0].Red, 0);
        EXPECT_EQ(pal[1].Red, 255);
        // Pattern pixels were index 1 = black: they become index 0; white ones become 1.
        expect_pattern(stored, 11, 6, true);
        if (mode == Z_OVERLAY_BITMAP_SHARE) {
            // Sharing normalises the caller's bitmap too, since both records name the same pixels;
            // the owner then releases them. After a copy the caller's pixels keep their old
            // indexes and need their own free.
            EXPECT_EQ(std::memcmp(&ov, &stored, Z_BITMAPHANDLE_SIZE), 0);
        } else {
            expect_pattern(ov, 11, 6);
            Z_FreeBitmap(&ov);
        }
        Z_FreeBitmap(&owner);
    }
}

TEST(OverlayBitmap, Refusals) {
    BitmapHandle owner = make(20, 20, 8);
    BitmapHandle deep = make(4, 4, 8);
    BitmapHandle ov = pattern(4, 4);
    EXPECT_EQ(Z_SetOverlayBitmap(nullptr, 0, &ov, 0), Z_ERR_INVALID_BITMAP);
    EXPECT_EQ(Z_SetOverlayBitmap(&owner, 16, &ov, 0), Z_ERR_INVALID_PARAMETER);
    // The bad size is put back straight after the check, because the later calls and the final
    // free use the same record.
    ov.StructSize = 12;
    EXPECT_EQ(Z_SetOverlayBitmap(&owner, 0, &ov, 0), Z_ERR_BAD_STRUCT_SIZE);
    ov.StructSize = Z_BITMAPHANDLE_SIZE;
    EXPECT_EQ(Z_SetOverlayBitmap(&owner, 0, &ov, 2), Z_ERR_INVALID_PARAMETER);
    ASSERT_EQ(Z_SetOverlayBitmap(&owner, 0, &ov, Z_OVERLAY_BITMAP_COPY), Z_SUCCESS);
    // A refused bitmap leaves the overlay empty: its previous pixels are gone.
    EXPECT_EQ(Z_SetOverlayBitmap(&owner, 0, &deep, Z_OVERLAY_BITMAP_COPY), Z_ERR_INVALID_PARAMETER);
    // The record itself remains after the refusal and can still be read through the entry; only
    // its pixels are gone.
    EXPECT_EQ(owner.Overlays->Entry[0].Bitmap->Flags & Z_FLAG_ALLOCATED, 0u);
    BitmapHandle bilevel_owner = make(8, 8, 1);
    // The owner is 1-bit here, so its depth cannot be the reason for the refusal: a bitmap may not
    // become its own overlay.
    EXPECT_EQ(Z_SetOverlayBitmap(&bilevel_owner, 0, &bilevel_owner, Z_OVERLAY_BITMAP_SHARE),
              Z_ERR_INVALID_PARAMETER);

    BitmapHandle out;
    EXPECT_EQ(Z_GetOverlayBitmap(nullptr, 0, &out, Z_BITMAPHANDLE_SIZE, 0), Z_ERR_INVALID_BITMAP);
    // Entry 0 is in use but empty at this point, so this also shows that a wrong record size is
    // reported ahead of the missing bitmap.
    EXPECT_EQ(Z_GetOverlayBitmap(&owner, 0, &out, 100, 0), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(Z_GetOverlayBitmap(&owner, 16, &out, Z_BITMAPHANDLE_SIZE, 0),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetOverlayBitmap(&owner, 0, &out, Z_BITMAPHANDLE_SIZE, 5), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetOverlayBitmap(&owner, 1, &out, Z_BITMAPHANDLE_SIZE, 0), Z_ERR_NO_OVERLAY);
    EXPECT_EQ(Z_GetOverlayBitmap(&deep, 0, &out, Z_BITMAPHANDLE_SIZE, 0), Z_ERR_NO_OVERLAY);
    Z_FreeBitmap(&bilevel_owner);
    Z_FreeBitmap(&ov);
    // The refused call did not take `deep` over, so it is still freed here.
    Z_FreeBitmap(&deep);
    Z_FreeBitmap(&owner);
}

}  // namespace
