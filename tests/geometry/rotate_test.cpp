// Rotation by any angle: the nearest-pixel walk against a model of it written here, the row
// workers' fast runs against their plain walk, sampling rules, canvases, resolution, the storage
// kinds, progress and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "geometry/rotate.h"
#include "geometry/rotate_rows.h"
#include "orvakit.h"
#include "support/progress_recorder.h"
#include "support/storage_kinds.h"

namespace {

using orva_test::KindBitmap;
using orva_test::Storage;
using z::geometry::Coord;
using z::geometry::RotateLayout;
using z::geometry::RotateSampling;

// The generator is seeded by the caller, so a failing case repeats with the same bytes on the next
// run.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Fills every row with random bytes (padding zero) and returns the picture as stored.
std::vector<uint8_t> paint_random(BitmapHandle *bm, uint32_t seed) {
    // Bytes of a row that hold pixels, with a partly used last byte counted: 11 pixels of 12 bits
    // are 132 bits, so 17 bytes. The rest up to BytesPerLine stays zero.
    const size_t used = (size_t(bm->Width) * bm->BitsPerPixel + 7) / 8;
    std::vector<uint8_t> all(size_t(bm->BytesPerLine) * bm->Height, 0);
    std::mt19937 rng(seed);
    for (int32_t r = 0; r < bm->Height; ++r) {
        uint8_t *row = all.data() + size_t(r) * bm->BytesPerLine;
        for (size_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(rng());
        // Clears the spare low bits of the last byte, so that later byte comparisons see zeros
        // there. For 9 pixels of 1 bit, 0xFF00 >> 1 is 0x7F80, and its low byte 0x80 keeps the one
        // bit in use.
        if (bm->BitsPerPixel < 8 && (bm->Width * bm->BitsPerPixel) % 8 != 0) {
            row[used - 1] &= static_cast<uint8_t>(0xFF00 >> ((bm->Width * bm->BitsPerPixel) % 8));
        }
        // With an odd width the last 12-bit pixel ends in the low half of its byte, so here the
        // high half is the spare one.
        if (bm->BitsPerPixel == 12 && bm->Width % 2 != 0) row[used - 1] &= 0x0F;  // no pixel
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(Z_PutBitmapRow(bm, row, r, bm->BytesPerLine), int32_t(bm->BytesPerLine));
    }
    return all;
}

// Every row, BytesPerLine bytes each, whatever Size says (compressed storage keeps its heap size).
std::vector<uint8_t> read_rows(BitmapHandle *bm) {
    std::vector<uint8_t> out(size_t(bm->BytesPerLine) * bm->Height);
    for (int32_t r = 0; r < bm->Height; ++r) {
        EXPECT_EQ(
            Z_GetBitmapRow(bm, out.data() + size_t(r) * bm->BytesPerLine, r, bm->BytesPerLine),
            int32_t(bm->BytesPerLine));
    }
    return out;
}

// The turn as a model: a literal walk of (index, fraction) pairs with the carries at +-8192,
// nearest pixel, bytes of whole pixels. Canvas kept (no grow) so its centre is the middle. Rows
// stored bottom-up (perspective 4) turn the other way.
std::vector<uint8_t> model_nearest(const std::vector<uint8_t> &src, int32_t w, int32_t h,
                                   int32_t bytes, int32_t angle, uint32_t view,
                                   const uint8_t *fill) {
    // Rows are padded to four bytes: 9 pixels of 3 bytes are 216 bits, which round up to 7 words,
    // or 28 bytes.
    const uint32_t stride = ((uint32_t(w) * bytes * 8 + 31) / 32) * 4;
    std::vector<uint8_t> out(src.size(), 0);
    // The walk goes over output pixels and looks up where each came from, so it needs the inverse
    // turn: an angle of 3000 becomes 33000, and -4500 becomes 4500. The second remainder keeps the
    // result within 0 to 35999.
    int32_t theta = ((-angle) % 36000 + 36000) % 36000;
    if (view == Z_VIEW_BOTTOM_LEFT) theta = (36000 - theta) % 36000;
    const int32_t c = Z_CosValue(theta), s = Z_SinValue(theta);
    const double cx = w * 0.5, cy = h * 0.5;
    // Source position of the centre of output pixel (0, 0), which is (0.5, 0.5), turned about the
    // middle of the canvas. Sine and cosine come scaled by 16384.
    const double x0 = c / 16384.0 * (0.5 - cx) - s / 16384.0 * (0.5 - cy) + cx;
    const double y0 = s / 16384.0 * (0.5 - cx) + c / 16384.0 * (0.5 - cy) + cy;
    // Splits a position into a pixel index and an offset from that pixel's centre in 1/16384
    // units: 2.75 gives index 2 and fraction 4096. Truncation goes towards zero, so -0.25 gives
    // index 0 with fraction -12288; the next carry turns that into index -1. The model must keep
    // this rather than use floor, or pixels along the top and left edges would differ.
    auto start = [](double v, int32_t *i, int32_t *f) {
        *i = int32_t(std::trunc(v));
        *f = int32_t(std::trunc((v - (*i + 0.5)) * 16384));
    };
    auto step = [](int32_t *i, int32_t *f, int32_t d) {
        *f += d;
        // Keeps fractions above -8192 and up to 8192 inclusive, so a position exactly on a pixel
        // edge has one fixed owner. One carry per step is enough for a fraction in range, because
        // a sine or cosine step is at most 16384 in size.
        if (*f > 8192)
            *f -= 16384, ++*i;
        else if (*f <= -8192)
            *f += 16384, --*i;
    };
    int32_t rx, rfx, ry, rfy;
    start(x0, &rx, &rfx);
    start(y0, &ry, &rfy);
    for (int32_t j = 0; j < h; ++j) {
        // The row walks on copies, so the row start stays intact for the step to the next row.
        int32_t x = rx, fx = rfx, y = ry, fy = rfy;
        for (int32_t i = 0; i < w; ++i) {
            uint8_t *d = out.data() + size_t(j) * stride + size_t(i) * bytes;
            // The canvas keeps its size, so w and h bound the source here as well as the output.
            if (x >= 0 && x < w && y >= 0 && y < h) {
                std::memcpy(d, src.data() + size_t(y) * stride + size_t(x) * bytes, bytes);
            } else {
                std::memcpy(d, fill, bytes);
            }
            step(&x, &fx, c);
            step(&y, &fy, s);
        }
        // One output row down moves the source position by (-sin, cos), at right angles to the
        // (cos, sin) step along the row. The same carries apply, so rounding builds up from row to
        // row as integer steps and not as fresh floating-point starts.
        step(&rx, &rfx, -s);
        step(&ry, &rfy, c);
    }
    return out;
}

TEST(RotateNearest, MatchesTheWalkOnSmallPictures) {
    const uint8_t fill24[3] = {0x11, 0x22, 0x33};  // 0x00112233 as blue, green, red
    const uint8_t fill8[1] = {0};
    for (int32_t bpp : {8, 24}) {
        // None of these is a multiple of 9000, so they stay clear of the lossless quarter and half
        // turns. Small, negative and nearly full angles exercise both signs of the steps.
        for (int32_t angle : {1, 3000, -4500, 4500, 13333, 20000, -29999, 35999}) {
            for (auto [w, h, view] : {std::tuple{9, 7, 1u}, std::tuple{16, 16, 4u},
                                      std::tuple{5, 12, 1u}, std::tuple{8, 3, 4u}}) {
                KindBitmap k(Storage::Conventional, w, h, bpp);
                ASSERT_EQ(k.status(), Z_SUCCESS);
                k.get()->ViewPerspective = view;
                if (bpp == 8) Z_CreateBitmapGrayPalette(k.get());
                const auto src = paint_random(k.get(), uint32_t(angle * 31 + w));
                // Flags of 0 mean nearest pixel and an unchanged canvas, which is what the model
                // assumes. For 8 bits the fill is given as a palette index in the low byte, here
                // index 0.
                ASSERT_EQ(Z_RotateBitmap(k.get(), angle, 0, bpp == 8 ? 0x01000000 : 0x00112233),
                          Z_SUCCESS);
                ASSERT_EQ(k.get()->Width, w);
                ASSERT_EQ(k.get()->Height, h);
                const auto want =
                    model_nearest(src, w, h, bpp / 8, angle, view, bpp == 8 ? fill8 : fill24);
                const auto got = orva_test::read_picture(k.get());
                // Padding bytes are the worker's own; compare pixels only.
                const size_t used = size_t(w) * bpp / 8;
                for (int32_t r = 0; r < h; ++r) {
                    const size_t off = size_t(r) * k.get()->BytesPerLine;
                    ASSERT_EQ(0, std::memcmp(got.data() + off, want.data() + off, used))
                        << "bpp " << bpp << " angle " << angle << " " << w << "x" << h << " row "
                        << r;
                }
            }
        }
    }
}

// The row workers' split into runs agrees with the plain walk for every layout and sampling,
// from starts inside, outside and at the edges, with negative starts whose fractions lie out of
// range until the carries bring them back.
TEST(RotateRows, FastRunsAgreeWithThePlainWalk) {
    struct L {
        RotateLayout layout;
        int32_t bpp;
    };
    // Packed is tried at three depths, including 3 bits, where pixels straddle byte borders. Two
    // layouts share 16 bits, so depth alone doesn't pick the layout.
    const L layouts[] = {
        {RotateLayout::Packed, 1},  {RotateLayout::Packed, 3},  {RotateLayout::Packed, 4},
        {RotateLayout::Gray8, 8},   {RotateLayout::Gray12, 12}, {RotateLayout::Gray16, 16},
        {RotateLayout::Rgb555, 16}, {RotateLayout::Rgb24, 24},  {RotateLayout::Rgba32, 32},
        {RotateLayout::Rgb48, 48},  {RotateLayout::Rgba64, 64}};
    std::mt19937 rng(5);
    for (const L &l : layouts) {
        const int32_t w = 13, h = 11;
        const uint32_t stride = ((uint32_t(w) * l.bpp + 31) / 32) * 4;
        const auto pixels = random_bytes(size_t(stride) * h, uint32_t(l.bpp));
        std::vector<const uint8_t *> rows(h);
        for (int32_t r = 0; r < h; ++r) rows[r] = pixels.data() + size_t(r) * stride;
        const z::geometry::RotateSource src{rows.data(), w, h, l.bpp};
        // Sixteen bytes cover the widest pixel here, 8 bytes at 64 bits.
        const auto fill = random_bytes(16, 99);
        for (RotateSampling sm :
             {RotateSampling::Nearest, RotateSampling::Linear, RotateSampling::Cubic}) {
            for (int trial = 0; trial < 300; ++trial) {
                const int32_t theta = int32_t(rng() % 36000);
                // Braces evaluate the two draws from left to right, so the sequence of trials is
                // the same with every compiler. Indexes run from -20 to 19 on a 13-pixel row, so
                // starts fall on both sides of the picture as well as in it.
                Coord x{int32_t(rng() % 40) - 20, int32_t(rng() % 30000) - 15000};
                Coord y{int32_t(rng() % 36) - 18, int32_t(rng() % 30000) - 15000};
                // Truncation towards zero yields fractions below -8192 just for indexes of 0 or
                // less. Positive indexes are clamped so the trials don't feed the workers a start
                // that a real position can't produce.
                if (x.index > 0 && x.frac < -8191) x.frac = -8191;
                if (y.index > 0 && y.frac < -8191) y.frac = -8191;
                // More than three times the source width, so a row can enter the picture, cross it
                // and leave again within one call.
                const int32_t count = 40;
                const uint32_t out_bytes = ((uint32_t(count) * l.bpp + 31) / 32) * 4;
                // Both buffers start as zeros, so bits that neither walk writes compare equal and
                // a stray write by one of them shows up.
                std::vector<uint8_t> a(out_bytes, 0), b(out_bytes, 0);
                z::geometry::RotateRow row{a.data(),          count,      x, y, Z_CosValue(theta),
                                           Z_SinValue(theta), fill.data()};
                z::geometry::rotate_row(src, l.layout, sm, row);
                // Just the destination changes; start, steps and fill are the same for both walks.
                row.dst = b.data();
                z::geometry::rotate_row_reference(src, l.layout, sm, row);
                ASSERT_EQ(a, b) << "bpp " << l.bpp << " sampling " << int(sm) << " trial " << trial;
            }
        }
    }
}

// One hand-worked linear pixel and one cubic pixel on a gray picture.
TEST(RotateRows, LinearAndCubicValues) {
    // 3 x 3 gray: row 0 = 10 20 30, row 1 = 40 100 200, row 2 = 0 0 0.
    const uint8_t pic[3][4] = {{10, 20, 30, 0}, {40, 100, 200, 0}, {0, 0, 0, 0}};
    const uint8_t *rows[3] = {pic[0], pic[1], pic[2]};
    const z::geometry::RotateSource src{rows, 3, 3, 8};
    const uint8_t fill[4] = {0};
    uint8_t out[4] = {};
    // Quarter of a pixel right, quarter up: 100 - (-100 * 4096) / 16384 = 125, then towards the
    // pixel above P (20): 125 - (105 * 4096) / 16384 = 125 - 26 = 99.
    z::geometry::rotate_row(src, RotateLayout::Gray8, RotateSampling::Linear,
                            {out, 1, {1, 4096}, {1, -4096}, 16384, 0, fill});
    EXPECT_EQ(out[0], 99);

    // Cubic over columns 0 0 100 100 at t = 0.5 in every row gives 50.
    const uint8_t step[4][8] = {
        {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}};
    const uint8_t *srows[4] = {step[0], step[1], step[2], step[3]};
    const z::geometry::RotateSource s4{srows, 4, 4, 8};
    // Fraction 8192 is the top of the range and still belongs to pixel 1, halfway to pixel 2. The
    // 4 x 4 source holds the full neighbourhood, so the fill takes no part, and equal rows make
    // the vertical weights cancel out.
    z::geometry::rotate_row(s4, RotateLayout::Gray8, RotateSampling::Cubic,
                            {out, 1, {1, 8192}, {1, 0}, 16384, 0, fill});
    EXPECT_EQ(out[0], 50);
}

// A source size and angle in hundredths of a degree, with the width and height expected after
// growing.
struct CanvasCase {
    int32_t w, h, angle;
    int32_t nw, nh;
};

TEST(RotateCanvas, GrownSizes) {
    // The sizes fit trunc(w |cos| + h |sin| + 0.6) and the same with w and h swapped. For 100 x 50
    // by 30 degrees: 86.6 + 25 + 0.6 = 112.2 gives 112, and 50 + 43.3 + 0.6 = 93.9 gives 93. The
    // last case is a hundredth of a degree past a half turn, so it isn't an exact one.
    const CanvasCase cases[] = {
        {100, 100, 4500, 142, 142},     {100, 50, 3000, 112, 93},
        {100, 50, -3000, 112, 93},      {1, 1, 4500, 2, 2},
        {64, 48, 100, 65, 49},          {7, 3, 17500, 7, 4},
        {40, 30, 9000 * 2 + 1, 40, 30},
    };
    for (const CanvasCase &c : cases) {
        KindBitmap k(Storage::Conventional, c.w, c.h, 8);
        ASSERT_EQ(k.status(), Z_SUCCESS);
        ASSERT_EQ(Z_RotateBitmap(k.get(), c.angle, Z_ROTATE_GROW, 0), Z_SUCCESS);
        EXPECT_EQ(k.get()->Width, c.nw) << c.w << "x" << c.h << " by " << c.angle;
        EXPECT_EQ(k.get()->Height, c.nh) << c.w << "x" << c.h << " by " << c.angle;
    }
}

TEST(RotateCanvas, GrownCornersTakeTheFill) {
    KindBitmap k(Storage::Conventional, 100, 100, 24);
    ASSERT_EQ(k.status(), Z_SUCCESS);
    ASSERT_EQ(Z_FillBitmap(k.get(), 0x00FFFFFF), Z_SUCCESS);
    ASSERT_EQ(Z_RotateBitmap(k.get(), 4500, Z_ROTATE_GROW, 0x000000FF), Z_SUCCESS);
    ASSERT_EQ(k.get()->Width, 142);
    // A square turned by 45 degrees touches the grown canvas at the middles of its sides, so the
    // four corners lie well outside it and the centre well inside.
    for (auto [x, y] :
         {std::pair{0, 0}, std::pair{141, 0}, std::pair{0, 141}, std::pair{141, 141}}) {
        EXPECT_EQ(Z_GetPixelColor(k.get(), y, x), 0x000000FFu);
    }
    EXPECT_EQ(Z_GetPixelColor(k.get(), 71, 71), 0x00FFFFFFu);
}

// Positions at pixel centres copy pixels in every mode: an at-point turn by 0 keeps the picture.
TEST(RotateSampling, CentresCopyPixels) {
    for (int32_t bpp : {8, 12, 16, 24, 32, 48, 64}) {
        for (uint32_t mode : {0u, Z_ROTATE_LINEAR, Z_ROTATE_CUBIC}) {
            KindBitmap k(Storage::Conventional, 11, 6, bpp);
            ASSERT_EQ(k.status(), Z_SUCCESS);
            // The gray ramp lets the 8-bit case take the interpolating modes; with a colour
            // palette they would fall back to the nearest pixel.
            if (bpp == 8) Z_CreateBitmapGrayPalette(k.get());
            if (bpp == 16) k.get()->Order = Z_ORDER_GRAY;  // 5-5-5 bit 15 follows its own rule
            const auto before = paint_random(k.get(), uint32_t(bpp + mode));
            ASSERT_EQ(
                Z_IntRotateBitmap(k.get(), 0, mode | Z_ROTATE_AT_POINT, 0, 0, 100, 2.0f, 3.0f),
                Z_SUCCESS);
            ASSERT_EQ(k.get()->Width, 11);
            ASSERT_EQ(k.get()->Height, 6);
            const auto after = orva_test::read_picture(k.get());
            // At 12 bits the 17th byte is half used and is compared whole, so the spare half that
            // paint_random cleared must still be zero after the turn.
            const size_t used = (size_t(11) * bpp + 7) / 8;
            for (int32_t r = 0; r < 6; ++r) {
                const size_t off = size_t(r) * k.get()->BytesPerLine;
                ASSERT_EQ(0, std::memcmp(after.data() + off, before.data() + off, used))
                    << bpp << " mode " << mode << " row " << r;
            }
        }
    }
}

// Interpolation needs gray levels: a colour palette and a gray lookup table take the nearest
// pixel; 8-bit gray ramps blend.
TEST(RotateSampling, PaletteImagesIgnoreInterpolation) {
    auto turn = [](bool gray_ramp, uint32_t flags) {
        KindBitmap k(Storage::Conventional, 16, 16, 8);
        EXPECT_EQ(k.status(), Z_SUCCESS);
        if (gray_ramp)
            Z_CreateBitmapGrayPalette(k.get());
        else
            Z_CreateBitmapFixedPalette(k.get());
        // The fixed seed gives the same stored indexes in each call, so results differ just by
        // palette and flags.
        paint_random(k.get(), 3);
        EXPECT_EQ(Z_RotateBitmap(k.get(), 1234, flags, 0x01000000), Z_SUCCESS);
        return orva_test::read_picture(k.get());
    };
    EXPECT_EQ(turn(false, Z_ROTATE_LINEAR), turn(false, 0));
    EXPECT_EQ(turn(false, Z_ROTATE_CUBIC), turn(false, 0));
    // Guards the two checks above: if the flags were ignored for gray ramps too, those would pass
    // without proving anything.
    EXPECT_NE(turn(true, Z_ROTATE_LINEAR), turn(true, 0));
}

TEST(RotateResolution, KeepsThePhysicalSize) {
    KindBitmap k(Storage::Conventional, 100, 50, 8);
    ASSERT_EQ(k.status(), Z_SUCCESS);
    k.get()->XResolution = 300;
    k.get()->YResolution = 300;
    ASSERT_EQ(Z_IntRotateBitmap(k.get(), 9000, Z_ROTATE_AT_POINT, 0, 0, 100, 50.0f, 25.0f),
              Z_SUCCESS);
    // The canvas takes the turned shape although Z_ROTATE_GROW isn't set.
    EXPECT_EQ(k.get()->Width, 50);
    EXPECT_EQ(k.get()->Height, 100);
    EXPECT_EQ(k.get()->XResolution, 300);
    EXPECT_EQ(k.get()->YResolution, 300);

    KindBitmap a(Storage::Conventional, 100, 50, 8);
    a.get()->XResolution = 200;
    a.get()->YResolution = 100;
    ASSERT_EQ(Z_IntRotateBitmap(a.get(), 9000, Z_ROTATE_AT_POINT, 0, 0, 100, 50.0f, 25.0f),
              Z_SUCCESS);
    // The resolutions swap along with the sides. Before, the picture measures 100 / 200 = 0.5 by
    // 50 / 100 = 0.5; after, 50 / 100 = 0.5 by 100 / 200 = 0.5.
    EXPECT_EQ(a.get()->XResolution, 100);
    EXPECT_EQ(a.get()->YResolution, 200);
}

// Every storage kind turns to the same pixels and keeps its kind.
TEST(RotateStorage, EveryKindGivesTheSamePicture) {
    orva_test::ThresholdsGuard thresholds;
    orva_test::TempDirGuard temp;
    std::vector<uint8_t> reference;
    for (Storage kind : orva_test::kAllStorage) {
        KindBitmap k(kind, 23, 17, 24);
        ASSERT_EQ(k.status(), Z_SUCCESS) << orva_test::storage_name(kind);
        paint_random(k.get(), 77);
        // Read before the turn, since the call rewrites the record and the flag would otherwise be
        // compared with itself.
        const uint32_t disk = k.get()->Flags & Z_FLAG_DISK;
        ASSERT_EQ(Z_RotateBitmap(k.get(), 2100, Z_ROTATE_GROW | Z_ROTATE_LINEAR, 0x00808080),
                  Z_SUCCESS);
        EXPECT_EQ(k.get()->Flags & Z_FLAG_DISK, disk) << orva_test::storage_name(kind);
        const auto got = orva_test::read_picture(k.get());
        // The first storage kind sets the reference, and the later ones are held to it.
        if (reference.empty()) reference = got;
        EXPECT_EQ(got, reference) << orva_test::storage_name(kind);
    }
}

TEST(RotateStorage, CompressedOneBitStaysCompressed) {
    BitmapHandle bm{};
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 40, 30, 1, 0, nullptr, 0,
                             nullptr, 0),
              Z_SUCCESS);
    paint_random(&bm, 8);
    BitmapHandle plain{};
    // The copy is taken before compression, so both bitmaps start from the same pixels and differ
    // just in storage.
    ASSERT_EQ(Z_CopyBitmap(&plain, &bm, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    ASSERT_EQ(Z_ChangeBitmapCompression(&bm, 1), Z_SUCCESS);
    ASSERT_TRUE(bm.Flags & Z_FLAG_COMPRESSED);
    ASSERT_EQ(Z_RotateBitmap(&bm, 1500, Z_ROTATE_GROW, 0x00FFFFFF), Z_SUCCESS);
    ASSERT_EQ(Z_RotateBitmap(&plain, 1500, Z_ROTATE_GROW, 0x00FFFFFF), Z_SUCCESS);
    EXPECT_TRUE(bm.Flags & Z_FLAG_COMPRESSED);
    const auto a = read_rows(&bm), b = read_rows(&plain);
    // Checked first, so that indexing b by the size of a stays in bounds.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
    Z_FreeBitmap(&bm);
    Z_FreeBitmap(&plain);
}

// Gives the tests rec_, which notes the reported percentages in seen and returns answer when
// stop_at is reached.
class RotateProgress : public test_support::ProgressTest {};

TEST_F(RotateProgress, OneStepPerRowAndStopping) {
    KindBitmap k(Storage::Conventional, 8, 4, 8);
    ASSERT_EQ(Z_IntRotateBitmap(k.get(), 1000, 0, 0, 10, 50, 0, 0), Z_SUCCESS);
    // Four rows share the range 10 to 50: row r reports 10 + 40 * r / 4, and the end value 50
    // follows once.
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{10, 20, 30, 40, 50}));

    // A stop leaves the record as it was, perspective included.
    rec_.seen.clear();
    rec_.stop_at = 44;  // the 9-row canvas reports 0, 11, 22, 33, 44, ...
    rec_.answer = -77;
    // This perspective folds a quarter turn into the angle, so the width of 8 sets the canvas
    // height: 8 cos 10 + 4 sin 10 + 0.6 = 9.17, cut to 9. Row 4 then reports 100 * 4 / 9 = 44, the
    // stopping value.
    k.get()->ViewPerspective = Z_VIEW_RIGHT_TOP;
    const BitmapHandle before = *k.get();
    EXPECT_EQ(Z_RotateBitmap(k.get(), 1000, Z_ROTATE_GROW, 0), -77);
    // The comparison takes in the record's pointers too, so a stopped turn must not have swapped
    // in new storage.
    EXPECT_EQ(0, std::memcmp(&before, k.get(), sizeof before));
}

TEST_F(RotateProgress, NoTurnOnlyReports) {
    KindBitmap k(Storage::Conventional, 8, 4, 8);
    const auto before = paint_random(k.get(), 1);
    // 36000 is a full turn and reduces to 0, so the range's two ends are reported with no row
    // steps between, even with the grow flag set.
    ASSERT_EQ(Z_IntRotateBitmap(k.get(), 36000, Z_ROTATE_GROW, 0, 5, 60, 0, 0), Z_SUCCESS);
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{5, 60}));
    ASSERT_EQ(Z_RotateBitmap(k.get(), 0, 0, 0), Z_SUCCESS);
    EXPECT_EQ(orva_test::read_picture(k.get()), before);
}

TEST(RotateRefusals, BadRecordsAndNumbers) {
    // The two entry points answer a null record with different codes, and callers may tell them
    // apart.
    EXPECT_EQ(Z_RotateBitmap(nullptr, 100, 0, 0), Z_ERR_INVALID_BITMAP);
    EXPECT_EQ(Z_IntRotateBitmap(nullptr, 100, 0, 0, 0, 100, 0, 0), Z_ERR_NO_BITMAP);
    BitmapHandle empty{};
    Z_InitBitmap(&empty, Z_BITMAPHANDLE_SIZE, 10, 10, 8);
    EXPECT_EQ(Z_RotateBitmap(&empty, 100, 0, 0), Z_ERR_NO_BITMAP);
    // The record still has no pixels, so this result also shows that the structure size is checked
    // before the storage.
    empty.StructSize = 3;
    EXPECT_EQ(Z_RotateBitmap(&empty, 100, 0, 0), Z_ERR_BAD_STRUCT_SIZE);

    KindBitmap k(Storage::Conventional, 10, 10, 8);
    const BitmapHandle before = *k.get();
    EXPECT_EQ(Z_IntRotateBitmap(k.get(), 100, Z_ROTATE_AT_POINT, 0, 0, 100, NAN, 0),
              Z_ERR_INVALID_PARAMETER);
    // 3.0e9 is a finite number but beyond the int32_t range, hence a different code from the one
    // for NaN.
    EXPECT_EQ(Z_IntRotateBitmap(k.get(), 100, Z_ROTATE_AT_POINT, 0, 0, 100, 0, 3.0e9f),
              Z_ERR_TOO_LARGE);
    EXPECT_EQ(0, std::memcmp(&before, k.get(), sizeof before));
    // Any angle is taken modulo a full turn, extremes included.
    EXPECT_EQ(Z_RotateBitmap(k.get(), INT32_MIN, 0, 0), Z_SUCCESS);

    // A grown canvas that cannot be stored is refused before anything is made.
    BitmapHandle wide{};
    // The source takes about 250,000 bytes, but turned by 45 degrees it needs a canvas of some
    // 1,414,214 pixels each way, about 250 billion bytes even at 1 bit per pixel.
    ASSERT_EQ(Z_CreateBitmap(&wide, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 2000000, 1, 1, 0,
                             nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    ASSERT_TRUE(wide.Flags & Z_FLAG_ALLOCATED);
    const BitmapHandle wide_before = wide;
    EXPECT_EQ(Z_RotateBitmap(&wide, 4500, Z_ROTATE_GROW, 0), Z_ERR_TOO_LARGE);
    EXPECT_EQ(0, std::memcmp(&wide_before, &wide, sizeof wide));
    Z_FreeBitmap(&wide);
}

}  // namespace
