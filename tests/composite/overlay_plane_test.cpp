// Bit-plane copies between overlays and 8-, 12- and 16-bit bitmaps: row kernels against a
// value-level reference, both export directions with odd and negative positions, clearing
// outside, placement under a bottom-up perspective, refusals.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "composite/overlay_plane_rows.h"
#include "composite/overlay_support.h"
#include "support/region_module.h"

namespace {

using overlay_test::make;
using overlay_test::pixel1;
using overlay_test::row_of;
using overlay_test::set_pixel1;

// Pixel values in the library's layouts, computed from the layout description alone.
uint32_t value_at(const std::vector<uint8_t> &row, int32_t bpp, int32_t x) {
    // At 8 bits the byte is the value. At 16 bits the low byte comes first, so the bytes 0x34 0x12
    // read as 0x1234.
    if (bpp == 8) return row[x];
    if (bpp == 16) return row[2 * x] | (row[2 * x + 1] << 8);
    // Two 12-bit pixels share three bytes. The even pixel has its low eight bits in byte 0 and its
    // top four in the low nibble of byte 1. The odd one has its low four bits in the high nibble
    // of byte 1 and the rest in byte 2. The bytes 0x34 0x12 0xAB hold 0x234 and then 0xAB1.
    const uint8_t *p = &row[static_cast<size_t>(x / 2) * 3];
    return x % 2 == 0 ? p[0] | ((p[1] & 0xF) << 8) : (p[1] >> 4) | (p[2] << 4);
}

// The same seed always gives the same bytes, so a failing case can be repeated from the values in
// its message.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Each row takes its own seed, seed + y, so neighbouring rows differ and a kernel that reads the
// wrong row shows up. A failed ASSERT here returns only from this helper; the calling test carries
// on with a partly filled bitmap.
void fill_random(BitmapHandle &bm, uint32_t seed) {
    for (int32_t y = 0; y < bm.Height; ++y) {
        const auto row = random_bytes(bm.BytesPerLine, seed + static_cast<uint32_t>(y));
        ASSERT_EQ(Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
                  static_cast<int32_t>(bm.BytesPerLine));
    }
}

TEST(OverlayPlaneRows, MergeExtractAndClearTouchOnlyThePlaneBit) {
    for (int32_t bpp : {8, 12, 16}) {
        for (uint32_t bit = 0; bit < static_cast<uint32_t>(bpp); ++bit) {
            // The odd start columns matter at 12 bits, where they begin in the middle of a
            // three-byte pair.
            for (int32_t col : {0, 1, 3}) {
                // Overlay columns 3 and 9 start inside a byte, 9 also past the first one. With 17
                // pixels each run spans three overlay bytes: column 9 covers bits 9 to 25, which
                // lie in bytes 1 to 3.
                for (int32_t ov_col : {0, 3, 9}) {
                    const int32_t count = 17;
                    const auto row0 = random_bytes(160, bit * 31 + col);
                    const auto ov = random_bytes(8, bit + 7 * ov_col);
                    // Overlay bits run from the most significant bit down: i = 9 is byte 1 shifted
                    // right by 6.
                    const auto ov_bit = [&](int32_t i) { return (ov[i / 8] >> (7 - i % 8)) & 1; };
                    auto merged = row0;
                    // All three kernels start from the same random row, so each result can be
                    // checked against row0 alone. Merge and extract take a pixel count, whereas
                    // clear takes an end column that is itself not cleared, hence col + count.
                    z::composite::merge_overlay_row(merged.data(), bpp, bit, col, ov.data(), ov_col,
                                                    count);
                    auto cleared = row0;
                    z::composite::clear_plane_row(cleared.data(), bpp, bit, col, col + count);
                    // The output starts as all ones, so a plane bit of 0 must really be written,
                    // and a bit outside the run that gets touched shows as a lost 1.
                    std::vector<uint8_t> out(8, 0xFF);
                    z::composite::extract_plane_row(row0.data(), bpp, bit, col, out.data(), ov_col,
                                                    count);
                    const uint32_t m = 1u << bit;
                    // Runs end at column 19 at the latest (3 + 17 - 1), so forty pixels cover both
                    // sides of the run. At 16 bits that is 80 of the row's 160 bytes.
                    for (int32_t x = 0; x < 40; ++x) {
                        const uint32_t v = value_at(row0, bpp, x);
                        const bool in = x >= col && x < col + count;
                        // Inside the run only the plane bit may change, and it takes the overlay's
                        // bit. Outside it the whole value must survive, including the other half
                        // of a shared 12-bit byte.
                        const uint32_t want_merge =
                            in ? (v & ~m) | (ov_bit(x - col + ov_col) ? m : 0) : v;
                        ASSERT_EQ(value_at(merged, bpp, x), want_merge)
                            << bpp << " bit " << bit << " col " << col << " x " << x;
                        ASSERT_EQ(value_at(cleared, bpp, x), in ? v & ~m : v);
                    }
                    // All 64 output bits are checked, not only the run. With col 1 and ov_col 3,
                    // output bit 3 holds the plane bit of pixel 1, and bits 0 to 2 must still be
                    // 1.
                    for (int32_t i = 0; i < 64; ++i) {
                        const bool in = i >= ov_col && i < ov_col + count;
                        const int want =
                            in ? (value_at(row0, bpp, i - ov_col + col) & m ? 1 : 0) : 1;
                        ASSERT_EQ((out[i / 8] >> (7 - i % 8)) & 1, want) << bpp << " " << i;
                    }
                }
            }
        }
    }
}

// An 8/12/16-bit owner with overlay 0 at (x, y) using bit `bit`.
struct PlaneCase {
    // The position may be negative or let the overlay hang over the right or bottom edge. A size
    // of 0 by 0 stands for an overlay that brings no size of its own.
    int32_t bpp;
    int32_t x, y;
    int32_t ov_w, ov_h;
};

// Gives overlay 0 its position and plane bit. A failed ASSERT returns before the entry is
// dereferenced, but only from this helper.
void place(BitmapHandle &bm, int32_t x, int32_t y, uint16_t bit) {
    OverlayAttributes a = overlay_test::attributes();
    a.X = x;
    a.Y = y;
    a.Flags = 0x80000000u;
    a.BitIndex = bit;
    ASSERT_EQ(
        Z_SetOverlayAttributes(
            &bm, 0, &a, Z_OVERLAYATTR_POSITION | Z_OVERLAYATTR_FLAGS | Z_OVERLAYATTR_BIT_INDEX),
        Z_SUCCESS);
    bm.Overlays->Entry[0].Flags |= 0x80000000u;  // as the display side would leave it
}

// The tests use these with a 31 by 12 bitmap. {12, -3, -2, 11, 6} covers only columns 0 to 7 and
// rows 0 to 3, so its first visible pixel is overlay pixel (3, 2). {16, 7, 3, 30, 9} runs past the
// right edge but ends exactly on the last row. {8, 29, 10, 4, 4} leaves a 2 by 2 corner.
const PlaneCase kCases[] = {
    {8, 0, 0, 13, 5},  {8, -3, 2, 13, 5}, {12, 5, 1, 9, 4}, {12, -3, -2, 11, 6},
    {16, 7, 3, 30, 9}, {16, -1, 0, 7, 3}, {12, 2, 0, 0, 0}, {8, 29, 10, 4, 4},
};

TEST(OverlayPlane, PlaneToOverlayReadsThePlaneUnderTheOverlay) {
    for (const PlaneCase &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " at " << c.x << "," << c.y);
        const int32_t W = 31, H = 12;
        // This gives planes 5, 9 and 13 for the three depths, so at 12 and 16 bits the plane lies
        // above the low byte.
        const uint16_t bit = static_cast<uint16_t>(c.bpp - 3);
        BitmapHandle bm = make(W, H, c.bpp);
        fill_random(bm, 11);
        place(bm, c.x, c.y, bit);
        // This handle is only initialised, not created: it hands the entry a size without pixel
        // storage. The update has to provide the storage, which the Z_FLAG_ALLOCATED check below
        // confirms.
        BitmapHandle sized;
        ASSERT_EQ(Z_InitBitmap(&sized, Z_BITMAPHANDLE_SIZE, c.ov_w, c.ov_h, 1), Z_SUCCESS);
        sized.ViewPerspective = Z_VIEW_TOP_LEFT;
        ASSERT_EQ(Z_SetOverlayBitmap(&bm, 0, &sized, Z_OVERLAY_BITMAP_COPY), Z_SUCCESS);
        ASSERT_EQ(Z_UpdateBitmapOverlayBits(&bm, 0, Z_OVERLAYBITS_FROM_BITMAP), Z_SUCCESS);
        const OverlayEntry &e = bm.Overlays->Entry[0];
        // place() set this flag on the entry, so finding it clear shows that the update itself
        // dropped it.
        EXPECT_EQ(e.Flags & 0x80000000u, 0u);
        // This refers to the bitmap held by the entry of bm, so it must not be used once bm has
        // been freed.
        BitmapHandle &ov = *e.Bitmap;
        ASSERT_TRUE(ov.Flags & Z_FLAG_ALLOCATED);
        // With no size given, the overlay takes what remains right of and below its position: {12,
        // 2, 0, 0, 0} becomes 29 by 12.
        EXPECT_EQ(ov.Width, c.ov_w ? c.ov_w : W - c.x);
        EXPECT_EQ(ov.Height, c.ov_h ? c.ov_h : H - c.y);
        for (int32_t r = 0; r < ov.Height; ++r) {
            const int32_t y = c.y + r;
            if (y < 0 || y >= H) continue;  // rows the bitmap does not cover stay as created
            const auto src = row_of(bm, y);
            for (int32_t k = 0; k < ov.Width; ++k) {
                const int32_t x = c.x + k;
                // Overlay pixels left or right of the bitmap must read 0. At x = -3, columns 0 to
                // 2 are 0 and column 3 holds the plane bit of bitmap pixel 0.
                const int want = x >= 0 && x < W ? (value_at(src, c.bpp, x) >> bit) & 1 : 0;
                ASSERT_EQ(pixel1(ov, k, r), want) << k << "," << r;
            }
        }
        Z_FreeBitmap(&bm);
    }
}

TEST(OverlayPlane, OverlayToPlaneWritesThePlaneBitOnly) {
    for (bool clear : {false, true}) {
        for (const PlaneCase &c : kCases) {
            // An overlay without pixels cannot be written to the plane; Refusals checks the error
            // for that direction.
            if (c.ov_w == 0) continue;
            SCOPED_TRACE(testing::Message()
                         << c.bpp << " at " << c.x << "," << c.y << " clear " << clear);
            const int32_t W = 31, H = 12;
            // Planes 5, 7 and 9 are used here, different from the ones in the reading test.
            const uint16_t bit = static_cast<uint16_t>(c.bpp / 2 + 1);
            BitmapHandle bm = make(W, H, c.bpp);
            fill_random(bm, 5);
            std::vector<std::vector<uint8_t>> before;
            // The update changes bm in place, so the expected values need a copy of the rows taken
            // beforehand.
            for (int32_t y = 0; y < H; ++y) before.push_back(row_of(bm, y));
            BitmapHandle ov = make(c.ov_w, c.ov_h, 1);
            fill_random(ov, 99);
            place(bm, c.x, c.y, bit);
            // The overlay is attached as a copy, so ov stays with the test: it serves as the
            // reference below and is freed separately.
            ASSERT_EQ(Z_SetOverlayBitmap(&bm, 0, &ov, Z_OVERLAY_BITMAP_COPY), Z_SUCCESS);
            const uint32_t flags =
                Z_OVERLAYBITS_TO_BITMAP | (clear ? Z_OVERLAYBITS_CLEAR_OUTSIDE : 0u);
            ASSERT_EQ(Z_UpdateBitmapOverlayBits(&bm, 0, flags), Z_SUCCESS);
            const uint32_t m = 1u << bit;
            for (int32_t y = 0; y < H; ++y) {
                const auto now = row_of(bm, y);
                for (int32_t x = 0; x < W; ++x) {
                    const uint32_t v = value_at(before[y], c.bpp, x);
                    // These are the overlay coordinates of the bitmap pixel. At c.x = -3, bitmap
                    // column 0 is overlay column 3, so overlay columns 0 to 2 are never asked for.
                    const int32_t k = x - c.x, r = y - c.y;
                    const bool in = k >= 0 && k < c.ov_w && r >= 0 && r < c.ov_h;
                    uint32_t want = v;
                    if (in) {
                        want = (v & ~m) | (pixel1(ov, k, r) ? m : 0);
                    } else if (clear) {
                        // Without the clear flag a pixel beyond the overlay keeps its plane bit.
                        // With it the bit becomes 0, but the other bits still have to match the
                        // old value.
                        want = v & ~m;
                    }
                    ASSERT_EQ(value_at(now, c.bpp, x), want) << x << "," << y;
                }
            }
            Z_FreeBitmap(&ov);
            Z_FreeBitmap(&bm);
        }
    }
}

// Positions are displayed coordinates: under a bottom-up perspective the overlay's top row lands
// on the displayed row Y, both ways.
TEST(OverlayPlane, BottomUpBitmapPlacesTheOverlayByItsDisplayedTopLeft) {
    const int32_t W = 20, H = 10, X = 3, Y = 2;
    BitmapHandle bm = make(W, H, 8, Z_VIEW_BOTTOM_LEFT);
    BitmapHandle ov = make(5, 3, 1, Z_VIEW_TOP_LEFT);         // displayed row r is stored row r
    // A diagonal is not symmetric top to bottom, so a vertical flip in either direction would be
    // visible.
    for (int32_t r = 0; r < 3; ++r) set_pixel1(ov, r, r, 1);  // a diagonal from the top-left
    place(bm, X, Y, 0);
    ASSERT_EQ(Z_SetOverlayBitmap(&bm, 0, &ov, Z_OVERLAY_BITMAP_COPY), Z_SUCCESS);
    // Z_OVERLAYBITS_CLEAR_OUTSIDE is not passed, so the zeros expected around the overlay depend
    // on make() delivering a bitmap whose bit 0 starts clear.
    ASSERT_EQ(Z_UpdateBitmapOverlayBits(&bm, 0, Z_OVERLAYBITS_TO_BITMAP), Z_SUCCESS);
    for (int32_t dy = 0; dy < H; ++dy) {
        // Displayed row 2 is stored row 7, as H - 1 - 2 shows.
        const auto row = row_of(bm, H - 1 - dy);  // displayed row dy
        for (int32_t dx = 0; dx < W; ++dx) {
            // Set pixels are expected only at displayed (3, 2), (4, 3) and (5, 4).
            const bool on = dy - Y >= 0 && dy - Y < 3 && dx - X == dy - Y;
            ASSERT_EQ(row[dx] & 1, on ? 1 : 0) << dx << "," << dy;
        }
    }
    // Back again: the rebuilt overlay is stored bottom-up and shows the same diagonal.
    ASSERT_EQ(Z_UpdateBitmapOverlayBits(&bm, 0, Z_OVERLAYBITS_FROM_BITMAP), Z_SUCCESS);
    BitmapHandle &back = *bm.Overlays->Entry[0].Bitmap;
    EXPECT_EQ(back.ViewPerspective, static_cast<uint32_t>(Z_VIEW_BOTTOM_LEFT));
    for (int32_t r = 0; r < 3; ++r) {
        // The overlay is three rows high, so displayed row r is stored at 2 - r.
        for (int32_t k = 0; k < 5; ++k) ASSERT_EQ(pixel1(back, k, 2 - r), k == r ? 1 : 0);
    }
    Z_FreeBitmap(&ov);
    Z_FreeBitmap(&bm);
}

// Towards the bitmap, writing and clearing reach only pixels inside the bitmap's region.
TEST(OverlayPlane, OverlayToPlaneStaysInsideTheRegion) {
    // This object lives until the end of the scope and so outlasts the Z_FreeBitmap calls on the
    // bitmap that carries a region.
    test_support::ScopedRegionModule regions;
    const int32_t W = 24, H = 10;
    BitmapHandle bm = make(W, H, 16);
    fill_random(bm, 3);
    std::vector<std::vector<uint8_t>> before;
    for (int32_t y = 0; y < H; ++y) before.push_back(row_of(bm, y));
    // The region is set only after the random fill and the snapshot, so both cover the entire
    // bitmap. The second rectangle lies clear of the overlay, so there only clearing can take
    // effect.
    test_support::SetRectRegion(&bm, {Z_RECT{2, 1, 15, 8}, Z_RECT{18, 0, 22, 3}});
    BitmapHandle ov = make(10, 4, 1);
    fill_random(ov, 8);
    place(bm, 6, 3, 9);
    ASSERT_EQ(Z_SetOverlayBitmap(&bm, 0, &ov, Z_OVERLAY_BITMAP_COPY), Z_SUCCESS);
    ASSERT_EQ(
        Z_UpdateBitmapOverlayBits(&bm, 0, Z_OVERLAYBITS_TO_BITMAP | Z_OVERLAYBITS_CLEAR_OUTSIDE),
        Z_SUCCESS);
    const uint32_t m = 1u << 9;
    for (int32_t y = 0; y < H; ++y) {
        const auto now = row_of(bm, y);
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t v = value_at(before[y], 16, x);
            uint32_t want = v;
            if (test_support::InRegion(&bm, y, x)) {
                // The overlay is 10 by 4 at (6, 3), which gives columns 6 to 15 and rows 3 to 6.
                const bool in = x >= 6 && x < 16 && y >= 3 && y < 7;
                // The && is evaluated before the ?:, and it also keeps pixel1 from being called
                // with coordinates outside the overlay. Pixels in the region but not under the
                // overlay lose the bit.
                want = (v & ~m) | (in && pixel1(ov, x - 6, y - 3) ? m : 0);
            }
            ASSERT_EQ(value_at(now, 16, x), want) << x << "," << y;
        }
    }
    Z_FreeBitmap(&ov);
    Z_FreeBitmap(&bm);
}

TEST(OverlayPlane, Refusals) {
    // Plane 3 would exist in a 24-bit pixel, so it is the depth itself that is refused.
    BitmapHandle rgb = make(8, 8, 24);
    place(rgb, 0, 0, 3);
    EXPECT_EQ(Z_UpdateBitmapOverlayBits(&rgb, 0, 0), Z_ERR_INVALID_BPP);
    Z_FreeBitmap(&rgb);

    BitmapHandle bm = make(8, 8, 16);
    EXPECT_EQ(Z_UpdateBitmapOverlayBits(nullptr, 0, 0), Z_ERR_INVALID_BITMAP);
    // Index 16 is refused as a parameter, while index 0, valid but not yet set up, gives the
    // separate error on the next line.
    EXPECT_EQ(Z_UpdateBitmapOverlayBits(&bm, 16, 0), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_UpdateBitmapOverlayBits(&bm, 0, 0), Z_ERR_NO_OVERLAY);
    OverlayAttributes a = overlay_test::attributes();
    // Only the position is set, so the entry exists but has no valid bit index. That moves the
    // refusal from a missing overlay to a failed update.
    ASSERT_EQ(Z_SetOverlayAttributes(&bm, 0, &a, Z_OVERLAYATTR_POSITION), Z_SUCCESS);
    EXPECT_EQ(Z_UpdateBitmapOverlayBits(&bm, 0, 0), Z_ERR_OVERLAY_UPDATE);
    // The entry is written directly to mark the index as valid while giving it values beyond the
    // pixel.
    bm.Overlays->Entry[0].Flags = Z_OVERLAY_BIT_INDEX_VALID;
    // Planes of a 16-bit pixel run from 0 to 15, so 16 is the first one past the end.
    bm.Overlays->Entry[0].BitIndex = 16;
    EXPECT_EQ(Z_UpdateBitmapOverlayBits(&bm, 0, 0), Z_ERR_OVERLAY_UPDATE);
    // The largest unsigned value would become -1 if the index were handled as a signed number, and
    // so could slip under a plain upper-bound check.
    bm.Overlays->Entry[0].BitIndex = 0xFFFFFFFFu;
    EXPECT_EQ(Z_UpdateBitmapOverlayBits(&bm, 0, 0), Z_ERR_OVERLAY_UPDATE);
    // From here on the index is valid, so the remaining refusals have other causes.
    bm.Overlays->Entry[0].BitIndex = 4;
    // Towards the bitmap an empty overlay has nothing to write.
    EXPECT_EQ(Z_UpdateBitmapOverlayBits(&bm, 0, Z_OVERLAYBITS_TO_BITMAP), Z_ERR_NO_OVERLAY);
    // Towards the overlay a position off the bitmap empties it first.
    BitmapHandle ov = make(3, 3, 1);
    // The overlay is moved into the entry, so unlike the copied overlays above it is not freed by
    // the test.
    ASSERT_EQ(Z_SetOverlayBitmap(&bm, 0, &ov, Z_OVERLAY_BITMAP_MOVE), Z_SUCCESS);
    // The bitmap is 8 wide, so 8 is the first column past its right edge.
    bm.Overlays->Entry[0].X = 8;
    EXPECT_EQ(Z_UpdateBitmapOverlayBits(&bm, 0, 0), Z_ERR_INVALID_PARAMETER);
    // This refusal has a side effect: the entry keeps its bitmap handle, but the pixel storage is
    // gone.
    EXPECT_EQ(bm.Overlays->Entry[0].Bitmap->Flags & Z_FLAG_ALLOCATED, 0u);
    Z_FreeBitmap(&bm);
}

}  // namespace
