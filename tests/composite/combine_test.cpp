// Combining: every code on 1- and 8-bit rows against a per-pixel model, arithmetic edge values per
// depth, sub-byte alignment, overlap, clipping, perspectives, regions and storage kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "composite/combine_plan.h"
#include "orvakit.h"
#include "support/picture.h"
#include "support/progress_recorder.h"
#include "support/region_module.h"
#include "support/storage_kinds.h"

namespace {

using orva_test::KindBitmap;
using orva_test::Storage;

using Bitmap = test_support::Picture;

// Rebuilds pixel c from its bits, most significant first, so a pixel may straddle two bytes. At 3
// bits per pixel, pixel 2 covers bits 6 to 8: the last two bits of byte 0, then the first bit of
// byte 1. There is no bounds check, so the row must hold at least (c + 1) * bpp bits.
uint32_t get_px(const std::vector<uint8_t> &row, int32_t bpp, int32_t c) {
    uint32_t v = 0;
    for (int32_t k = 0; k < bpp; ++k) {
        const size_t bit = static_cast<size_t>(c) * bpp + k;
        v = (v << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return v;
}

// The meaning of a code on one value of maximum m, evaluated directly: selectors, the operation
// (bitwise operations per bit; arithmetic where the code's truth table cannot express it), the
// result modifier.
uint32_t model(uint32_t flags, uint32_t s, uint32_t d, uint32_t m, bool one_bit) {
    // The plan comes from reduce_combine, not from this model. For a bitwise code the comparison
    // therefore tests how the table is applied to pixels and does not derive the table a second
    // time.
    const z::composite::CombinePlan plan = z::composite::reduce_combine(flags, one_bit);
    if (plan.bitwise) {
        uint32_t r = 0;
        // Relies on m being a run of low one bits: with m = 255 the loop visits 1 to 128 and stops
        // at 256.
        for (uint32_t bit = 1; bit <= m; bit <<= 1) {
            const uint32_t sb = (s & bit) ? 1 : 0, db = (d & bit) ? 1 : 0;
            // The source bit is the high half of the table index and the destination bit the low
            // half. Exclusive or is true at indexes 1 and 2, so its table would be 0b0110.
            if ((plan.table >> (sb * 2 + db)) & 1) r |= bit;
        }
        return r;
    }
    // The low nibble selects the source operand and the next one the destination operand. In this
    // branch selector 1 turns v into m - v, and other selector values leave the operand as it is.
    const uint32_t sel_s = flags & 0xF, sel_d = (flags >> 4) & 0xF;
    const uint32_t a = sel_s == 1 ? m - s : s, b = sel_d == 1 ? m - d : d;
    uint32_t r = 0;
    switch ((flags >> 8) & 0xF) {
        case 3:
            // The sum is formed in 32 bits, so at 8 bits per pixel it reaches at most 510 and is
            // capped at m without wrapping.
            r = std::min(a + b, m);
            break;
        case 4:
            // The operands are unsigned, so they are compared before subtracting; a plain
            // difference would wrap to a huge value instead of stopping at 0.
            r = b > a ? b - a : 0;
            break;
        case 5:
            r = a > b ? a - b : 0;
            break;
        case 6:
            // Scales the product back to 0..m and truncates: 128 * 128 / 255 gives 64. Multiplying
            // by m leaves the other operand unchanged.
            r = a * b / m;
            break;
        case 7:
            // A zero divisor yields m, which also avoids an integer division by zero. Otherwise
            // the quotient is scaled by m before dividing to keep precision: b = 100 over a = 200
            // gives 25500 / 200 = 127.
            r = a == 0 ? m : std::min(b * m / a, m);
            break;
        case 8:
            // The same division with the operands exchanged, so here the zero test is on b.
            r = b == 0 ? m : std::min(a * m / b, m);
            break;
        case 9:
            // Rounds down: 3 and 100 average to 51.
            r = (a + b) >> 1;
            break;
        case 10:
            r = std::min(a, b);
            break;
        case 11:
            r = std::max(a, b);
            break;
    }
    // The modifier acts on the finished result, after any capping: a maximum of 100 inverted at 8
    // bits is 155.
    return ((flags >> 12) & 0xF) == 1 ? m - r : r;
}

// Runs 4 * 12 * 4 * 4 = 768 codes at each depth. The width of 37 is no multiple of 8, so the 1-bit
// row ends inside a byte.
TEST(CombineBitmap, EveryCodeOnOneAndEightBitRowsMatchesThePixelModel) {
    for (int32_t bpp : {1, 8}) {
        const int32_t w = 37;
        Bitmap src(w, 1, bpp), dst(w, 1, bpp);
        src.randomize(1), dst.randomize(2);
        // Copies of both rows taken before the first call; the model works from these, since the
        // destination bitmap is overwritten by each code.
        const auto s0 = src.row(0), d0 = dst.row(0);
        for (uint32_t res = 0; res < 4; ++res) {
            for (uint32_t op = 0; op < 12; ++op) {
                for (uint32_t ds = 0; ds < 4; ++ds) {
                    for (uint32_t ss = 0; ss < 4; ++ss) {
                        // One nibble per field, lowest first: source selector, destination
                        // selector, operation, result modifier. With ss 1, ds 2, op 3 and res 1
                        // the code is 0x1321.
                        const uint32_t flags = ss | ds << 4 | op << 8 | res << 12;
                        // Puts the original row back, so that a code does not start from the
                        // result of the one before it.
                        dst.put(0, d0);
                        // Rectangle columns 3..33 from source columns 1..31.
                        ASSERT_EQ(Z_CombineBitmap(&dst.bm, 3, 0, 31, 1, &src.bm, 1, 0, flags),
                                  Z_SUCCESS)
                            << std::hex << flags;
                        const auto got = dst.row(0);
                        // Checks the whole row, so a write to the left of column 3 or from column
                        // 34 on fails as well as a wrong value inside.
                        for (int32_t x = 0; x < w; ++x) {
                            const uint32_t d = bpp == 1 ? get_px(d0, 1, x) : d0[x];
                            uint32_t want = d;
                            if (x >= 3 && x < 34) {
                                // Destination column 3 pairs with source column 1, hence x - 2. At
                                // 1 bit per pixel the two sides start at different bit positions,
                                // which forces a shift.
                                const uint32_t s = bpp == 1 ? get_px(s0, 1, x - 2) : s0[x - 2];
                                want = model(flags, s, d, bpp == 1 ? 1 : 255, bpp == 1);
                            }
                            const uint32_t have = bpp == 1 ? get_px(got, 1, x) : got[x];
                            ASSERT_EQ(have, want) << "bpp " << bpp << " flags " << std::hex << flags
                                                  << std::dec << " x " << x;
                        }
                    }
                }
            }
        }
    }
}

TEST(CombineBitmap, ArithmeticEdgeValues) {
    struct Case {
        uint32_t flags;
        uint8_t s, d, want;
    };
    // Sums cap at 255 and differences stop at 0; 100 * 255 / 200 truncates to 127. With a constant
    // source the average is not halved: the full source expects 255 rather than 177, and the zero
    // source expects the destination's 100 rather than 50.
    const Case cases[] = {
        {Z_CB_OP_ADD, 100, 200, 255},
        {Z_CB_OP_SUBTRACT_SRC, 200, 100, 0},
        {Z_CB_OP_SUBTRACT_DST, 200, 100, 100},
        {Z_CB_OP_DIVIDE_SRC, 0, 100, 255},
        {Z_CB_OP_DIVIDE_SRC, 200, 100, 127},
        {Z_CB_OP_MULTIPLY, 255, 77, 77},
        {Z_CB_OP_AVERAGE | Z_CB_SRC_FULL, 3, 100, 255},
        {Z_CB_OP_AVERAGE | Z_CB_SRC_ZERO, 3, 100, 100},
        {Z_CB_OP_AND | Z_CB_SRC_ZERO, 3, 100, 0},
        {Z_CB_OP_MAXIMUM | Z_CB_RES_INVERTED, 3, 100, 155},
    };
    for (const Case &c : cases) {
        Bitmap src(4, 1, 8), dst(4, 1, 8);
        src.put(0, std::vector<uint8_t>(4, c.s));
        dst.put(0, std::vector<uint8_t>(4, c.d));
        ASSERT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 4, 1, &src.bm, 0, 0, c.flags), Z_SUCCESS);
        // All four pixels of a row hold the same value, so one of them stands for the result.
        EXPECT_EQ(dst.row(0)[2], c.want) << std::hex << c.flags;
    }
}

// Each block adds values whose sums would carry into a neighbouring field, word or pixel if the
// addition were not split at the right width.
TEST(CombineBitmap, ValuesPerDepth) {
    {  // 5-5-5 fields each capped at 31; bit 15 stays the destination's.
        Bitmap src(2, 1, 16), dst(2, 1, 16);
        src.put(0, {0x21, 0x04, 0xFF, 0x7F, 0, 0, 0, 0});  // (1, 1, 1) and (31, 31, 31)
        dst.put(0, {0x42, 0x88, 0x21, 0x04, 0, 0, 0, 0});  // (2, 2, 2) + bit 15, and (1, 1, 1)
        ASSERT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 2, 1, &src.bm, 0, 0, Z_CB_OP_ADD), Z_SUCCESS);
        const auto r = dst.row(0);
        // Bytes are stored low first, so the pixels read 0x0421 and 0x8842. Each field adds 1 + 2
        // = 3 and the result is 0x8C63, bit 15 included.
        EXPECT_EQ(r[0] | r[1] << 8, 0x8000 | 3 | 3 << 5 | 3 << 10);
        // Each field would be 31 + 1; capping keeps the sum from carrying into the next field or
        // into bit 15.
        EXPECT_EQ(r[2] | r[3] << 8, 0x7FFF);
    }
    {  // 48 bits: 16-bit words.
        Bitmap src(1, 1, 48), dst(1, 1, 48);
        // As low-byte-first words the source is 0xFFFF, 0x0001, 0x8000 and the destination 0x0002,
        // 0x0001, 0x9000. The first and last sums exceed 16 bits and cap at 0xFFFF, while the
        // middle one is 2. Adding byte by byte would give other values.
        src.put(0, {0xFF, 0xFF, 0x01, 0x00, 0x00, 0x80, 0, 0});
        dst.put(0, {0x02, 0x00, 0x01, 0x00, 0x00, 0x90, 0, 0});
        ASSERT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 1, 1, &src.bm, 0, 0, Z_CB_OP_ADD), Z_SUCCESS);
        const auto r = dst.row(0);
        // The single pixel takes six bytes; the rest of the row is padding and is left out of the
        // comparison.
        EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 6),
                  (std::vector<uint8_t>{0xFF, 0xFF, 0x02, 0x00, 0xFF, 0xFF}));
    }
    {  // 4-bit indexes saturate at 15.
        Bitmap src(4, 1, 4), dst(4, 1, 4);
        // In the first byte 9 + 9 and 15 + 9 both cap at 15, giving 0xFF. In the second, 1 + 3 and
        // 2 + 4 give 0x46 with no carry between the two pixels.
        src.put(0, {0x9F, 0x12, 0, 0});
        dst.put(0, {0x99, 0x34, 0, 0});
        ASSERT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 4, 1, &src.bm, 0, 0, Z_CB_OP_ADD), Z_SUCCESS);
        EXPECT_EQ(dst.row(0)[0], 0xFF);
        EXPECT_EQ(dst.row(0)[1], 0x46);
    }
    {  // 12-bit gray through a window of bits 4..11: the bits below the window become 0.
        Bitmap src(2, 1, 12, Z_ORDER_GRAY), dst(2, 1, 12, Z_ORDER_GRAY);
        // The window is set on the destination alone. A plain 12-bit addition of the first samples
        // would give 0x213 + 0x10F = 0x322, so the expected 0x310 shows that the low four bits
        // take no part.
        dst.bm.LowBit = 4;
        dst.bm.HighBit = 11;
        src.put(0, {0x13, 0x02, 0x10, 0, 0, 0, 0, 0});  // samples 0x213, 0x100
        dst.put(0, {0x0F, 0x21, 0x00, 0, 0, 0, 0, 0});  // samples 0x10F, 0x002
        ASSERT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 2, 1, &src.bm, 0, 0, Z_CB_OP_ADD), Z_SUCCESS);
        const auto r = dst.row(0);
        // (0x21 + 0x10) << 4 = 0x310; (0x10 + 0x00) << 4 = 0x100.
        EXPECT_EQ(r[0] | (r[1] & 0x0F) << 8, 0x310);
        // The second sample starts in the high nibble of byte 1, which holds its low four bits;
        // byte 2 holds the upper eight.
        EXPECT_EQ((r[1] >> 4) | r[2] << 4, 0x100);
    }
}

TEST(CombineBitmap, SubBytePixelsAtOddColumnsMatchThePixelModel) {
    // A fixed seed yields the same positions, lengths and codes on each run, so a reported trial
    // can be repeated.
    std::mt19937 rng(7);
    for (int32_t bpp : {1, 2, 3, 4, 5, 7}) {
        for (int trial = 0; trial < 20; ++trial) {
            // x and sx are at most 19 and len at most 30, so both rectangles end by column 49 of
            // 53. Nothing is clipped, and the model needs no clipping of its own.
            const int32_t w = 53;
            Bitmap src(w, 2, bpp), dst(w, 2, bpp);
            src.randomize(rng()), dst.randomize(rng());
            const auto s0 = src.row(1), d0 = dst.row(1);
            const int32_t x = static_cast<int32_t>(rng() % 20),
                          sx = static_cast<int32_t>(rng() % 20);
            const int32_t len = 1 + static_cast<int32_t>(rng() % 30);
            // Odd trials use a bitwise code. Even trials add with a cap, except at 1 bit per
            // pixel, where they use and.
            const uint32_t flags = trial % 2 ? Z_CB_OP_XOR : (bpp == 1 ? Z_CB_OP_AND : Z_CB_OP_ADD);
            ASSERT_EQ(Z_CombineBitmap(&dst.bm, x, 1, len, 1, &src.bm, sx, 1, flags), Z_SUCCESS);
            const auto got = dst.row(1);
            const uint32_t m = (1u << bpp) - 1;
            for (int32_t c = 0; c < w; ++c) {
                uint32_t want = get_px(d0, bpp, c);
                if (c >= x && c < x + len) {
                    // Maps a destination column back to its source column: with x = 5 and sx = 2,
                    // column 9 reads source column 6.
                    want = model(flags, get_px(s0, bpp, sx + c - x), want, m, bpp == 1);
                }
                ASSERT_EQ(get_px(got, bpp, c), want)
                    << "bpp " << bpp << " trial " << trial << " c " << c;
            }
        }
    }
}

TEST(CombineBitmap, SelfOverlapInBothDirections) {
    // The copy order has to suit the direction. Moving down by one from the top, row 1 would
    // overwrite row 2 before row 2 is read, and its value would spread to the rows below.
    for (int dy : {-1, 1}) {
        Bitmap bm(6, 6, 8);
        for (int32_t y = 0; y < 6; ++y)
            bm.put(y, std::vector<uint8_t>(bm.bm.BytesPerLine, static_cast<uint8_t>(y)));
        // Copy rows 1..4 to rows 1+dy..4+dy of the same bitmap.
        ASSERT_EQ(
            Z_CombineBitmap(&bm.bm, 0, 1 + dy, 6, 4, &bm.bm, 0, 1, Z_CB_OP_OR | Z_CB_DST_ZERO),
            Z_SUCCESS);
        // Each row was filled with its own number, so row y must now hold the number of the row it
        // came from, y - dy.
        for (int32_t y = 1 + dy; y < 5 + dy; ++y) EXPECT_EQ(bm.row(y)[3], y - dy) << dy << " " << y;
    }
    // Within one row, shifted right by one pixel.
    Bitmap bm(8, 1, 8);
    bm.put(0, {1, 2, 3, 4, 5, 6, 7, 8});
    // Zeroing the destination operand turns or into a plain copy. Copied left to right in place,
    // the first 1 would run through the entire row; the expected 1, 1, 2 .. 7 needs the old pixels
    // to be read first.
    ASSERT_EQ(Z_CombineBitmap(&bm.bm, 1, 0, 7, 1, &bm.bm, 0, 0, Z_CB_OP_OR | Z_CB_DST_ZERO),
              Z_SUCCESS);
    EXPECT_EQ(bm.row(0), (std::vector<uint8_t>{1, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(CombineBitmap, ClippingAndArguments) {
    Bitmap src(10, 4, 8), dst(10, 4, 8);
    src.randomize(3);
    dst.put(0, std::vector<uint8_t>(12, 0));
    // A source x of -3 moves the destination's left edge 3 pixels right.
    ASSERT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 8, 1, &src.bm, -3, 0, Z_CB_OP_OR | Z_CB_DST_ZERO),
              Z_SUCCESS);
    const auto s = src.row(0), d = dst.row(0);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(d[x], 0);
    // Clipping on the left shortens the rectangle from 8 to 5 columns, so source columns 0..4 land
    // in 3..7. The right edge does not move, which is why column 8 must stay 0.
    for (int x = 3; x < 8; ++x) EXPECT_EQ(d[x], s[x - 3]);
    EXPECT_EQ(d[8], 0);

    // A source of another depth is refused when the code needs its pixels, as exclusive or does.
    // It is accepted when the source operand is replaced by zero, because the result then does not
    // depend on the source.
    Bitmap other(10, 4, 24);
    EXPECT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 2, 2, &other.bm, 0, 0, Z_CB_OP_XOR),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 2, 2, &other.bm, 0, 0, Z_CB_OP_AND | Z_CB_SRC_ZERO),
              Z_SUCCESS);
    EXPECT_EQ(dst.row(0)[0], 0);
    // 0x10000 sets a bit above the four nibbles, and 0x0C00 asks for operation 12, one past the
    // last operation tested above.
    EXPECT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 2, 2, &src.bm, 0, 0, 0x10000),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 2, 2, &src.bm, 0, 0, 0x0C00), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 2, 2, nullptr, 0, 0, 0), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CombineBitmap(nullptr, 0, 0, 2, 2, &src.bm, 0, 0, 0), Z_ERR_INVALID_PARAMETER);
    // Changes the size in a copy of the handle, so that src.bm stays usable for the calls below.
    BitmapHandle bad = src.bm;
    bad.StructSize = 4;
    EXPECT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 2, 2, &bad, 0, 0, 0), Z_ERR_BAD_STRUCT_SIZE);
    // Huge and negative extents and far positions never wrap: clipped or empty.
    const auto before = dst.rows();
    // In 32-bit arithmetic x + w would overflow in the first case. The others cover a negative
    // width, a rectangle ending left of and above the bitmap, and source positions far outside on
    // either side. All succeed without touching a pixel.
    for (auto [x, y, w, h, sx, sy] :
         std::vector<std::array<int32_t, 6>>{{INT32_MAX - 1, 0, INT32_MAX, 4, 0, 0},
                                             {0, 0, -5, 4, 0, 0},
                                             {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0},
                                             {0, 0, 4, 4, INT32_MAX, 0},
                                             {0, 0, 4, 4, INT32_MIN, INT32_MIN}}) {
        EXPECT_EQ(Z_CombineBitmap(&dst.bm, x, y, w, h, &src.bm, sx, sy, Z_CB_OP_XOR), Z_SUCCESS);
    }
    EXPECT_EQ(dst.rows(), before);
    ASSERT_EQ(Z_CombineBitmap(&dst.bm, -2, -1, INT32_MAX, INT32_MAX, &src.bm, 0, 0,
                              Z_CB_OP_OR | Z_CB_DST_ZERO),
              Z_SUCCESS);
    // Moving the corner from (-2, -1) to (0, 0) moves the source start by the same amount, to
    // column 2 of row 1.
    EXPECT_EQ(dst.row(0)[0], src.row(1)[2]);
}

class CombineProgress : public test_support::ProgressTest {};

TEST_F(CombineProgress, UnchangedDestinationOnlyReports) {
    Bitmap src(4, 4, 8), dst(4, 4, 8);
    dst.randomize(1);
    const auto before = dst.rows();
    ASSERT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 4, 4, &src.bm, 0, 0, Z_CB_OP_OR | Z_CB_SRC_ZERO),
              Z_SUCCESS);
    // Or with a zero source leaves each pixel as it was, yet the caller still gets the first and
    // last progress report.
    EXPECT_EQ(rec_.seen, (std::vector<int32_t>{0, 100}));
    EXPECT_EQ(dst.rows(), before);
    rec_.seen.clear();
    // The recorder now answers -5 at 50 percent, and the call must return that value. Clearing the
    // list first drops the reports of the previous call.
    rec_.stop_at = 50;
    rec_.answer = -5;
    EXPECT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 4, 4, &src.bm, 0, 0, Z_CB_OP_AND | Z_CB_SRC_ZERO), -5);
    // Two of the four rows are finished at 50 percent: row 1 is already zero, while row 2 keeps
    // its old pixels. Stopping does not roll back.
    EXPECT_EQ(dst.row(1)[0], 0);
    EXPECT_EQ(dst.row(2), before[2]);
}

TEST(CombineBitmap, EveryStorageKindGivesTheConventionalResult) {
    for (Storage kind : orva_test::kAllStorage) {
        orva_test::TempDirGuard temp;
        for (int32_t bpp : {1, 24}) {
            KindBitmap dst(kind, 29, 7, bpp);
            ASSERT_EQ(dst.status(), Z_SUCCESS);
            dst.get()->ViewPerspective = Z_VIEW_TOP_LEFT;
            Bitmap ref(29, 7, bpp), src(29, 7, bpp);
            src.randomize(11);
            ref.randomize(12);
            // Loads the reference's random rows into the tested bitmap, so both start equal and
            // later differences come from the combine alone.
            for (int32_t y = 0; y < 7; ++y) {
                const auto r = ref.row(y);
                Z_PutBitmapRow(dst.get(), r.data(), y, ref.bm.BytesPerLine);
            }
            const uint32_t flags = bpp == 1 ? Z_CB_OP_XOR : Z_CB_OP_ADD;
            // The same call runs on both bitmaps. The rectangle starts inside the destination, at
            // column 3 and row 1, and its source part ends exactly at the last source row, 2 + 5 =
            // 7.
            ASSERT_EQ(Z_CombineBitmap(dst.get(), 3, 1, 20, 5, &src.bm, 5, 2, flags), Z_SUCCESS);
            ASSERT_EQ(Z_CombineBitmap(&ref.bm, 3, 1, 20, 5, &src.bm, 5, 2, flags), Z_SUCCESS);
            EXPECT_EQ(orva_test::read_picture(dst.get()), orva_test::read_picture(&ref.bm))
                << orva_test::storage_name(kind) << " " << bpp;
        }
    }
    // The compressed memory types are run separately, at 1 bit per pixel, with columns 5..34
    // starting and ending inside a byte.
    for (uint32_t type : {Z_MEM_COMPRESSED, Z_MEM_SUPER_COMPRESSED}) {
        Bitmap dst(40, 9, 1, 0, type), ref(40, 9, 1), src(40, 9, 1);
        src.randomize(1), ref.randomize(2);
        for (int32_t y = 0; y < 9; ++y) dst.put(y, ref.row(y));
        ASSERT_EQ(Z_CombineBitmap(&dst.bm, 5, 1, 30, 7, &src.bm, 2, 0, Z_CB_OP_XOR), Z_SUCCESS);
        ASSERT_EQ(Z_CombineBitmap(&ref.bm, 5, 1, 30, 7, &src.bm, 2, 0, Z_CB_OP_XOR), Z_SUCCESS);
        for (int32_t y = 0; y < 9; ++y) {  // the 40 pixels of each row; pad bytes are not stored
            const auto a = dst.row(y), b = ref.row(y);
            EXPECT_TRUE(std::equal(a.begin(), a.begin() + 5, b.begin())) << type << " row " << y;
        }
    }
}

TEST(CombineBitmap, DisplayedCoordinatesAcrossPerspectives) {
    // A bottom-left source combined into a top-left destination as displayed: displayed row 0 of
    // the source is its last stored row.
    Bitmap src(4, 3, 8), dst(4, 3, 8);
    // Gives each stored row its own value, 10 to 12, so the expected values reveal which row was
    // read.
    for (int32_t y = 0; y < 3; ++y)
        src.put(y, std::vector<uint8_t>(4, static_cast<uint8_t>(10 + y)));
    src.bm.ViewPerspective = Z_VIEW_BOTTOM_LEFT;
    ASSERT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 4, 2, &src.bm, 0, 0, Z_CB_OP_OR | Z_CB_DST_ZERO),
              Z_SUCCESS);
    EXPECT_EQ(dst.row(0)[0], 12);
    EXPECT_EQ(dst.row(1)[0], 11);
    // The rectangle is two rows high, so the third destination row stays 0.
    EXPECT_EQ(dst.row(2)[0], 0);

    // A transposed source goes through a copy in the destination's perspective: displayed (x, y)
    // of a left-top bitmap is stored (y, x).
    Bitmap t(3, 4, 8);
    for (int32_t y = 0; y < 4; ++y) {
        std::vector<uint8_t> r(t.bm.BytesPerLine, 0);
        // The value encodes the stored position as ten times the row plus the column, so a swapped
        // axis shows up in the result.
        for (int32_t x = 0; x < 3; ++x) r[x] = static_cast<uint8_t>(10 * y + x);
        t.put(y, r);
    }
    t.bm.ViewPerspective = Z_VIEW_LEFT_TOP;
    Bitmap out(4, 3, 8);
    ASSERT_EQ(Z_CombineBitmap(&out.bm, 0, 0, 4, 3, &t.bm, 0, 0, Z_CB_OP_OR | Z_CB_DST_ZERO),
              Z_SUCCESS);
    for (int32_t y = 0; y < 3; ++y) {
        // Displayed (3, 1) comes from stored row 3, column 1, and so must read 31.
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(out.row(y)[x], 10 * x + y) << x << "," << y;
    }
}

TEST(CombineBitmap, WritesOnlyInsideTheRegionAndRestoresIt) {
    // Declared before the bitmaps, so it is destroyed after them and the module is still in place
    // when they go.
    test_support::ScopedRegionModule module;
    Bitmap src(12, 6, 8), dst(12, 6, 8);
    src.put(0, std::vector<uint8_t>(12, 0));
    for (int32_t y = 0; y < 6; ++y) src.put(y, std::vector<uint8_t>(12, 0xAA));
    // The right and bottom edges are exclusive: the region covers columns 2..5 of rows 1..3.
    test_support::SetRectRegion(&dst.bm, {Z_RECT{2, 1, 6, 4}});
    ASSERT_EQ(Z_CombineBitmap(&dst.bm, 0, 0, 12, 6, &src.bm, 0, 0, Z_CB_OP_OR), Z_SUCCESS);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            EXPECT_EQ(dst.row(y)[x], (y >= 1 && y < 4 && x >= 2 && x < 6) ? 0xAA : 0)
                << x << "," << y;
        }
    }
    // Reads the region back after the call: it must still be the one rectangle set above.
    const auto rects = test_support::RegionRects(&dst.bm);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].left, 2);
    EXPECT_EQ(rects[0].bottom, 4);
}

}  // namespace

namespace {

TEST(CombineBitmap, SourceRegionLimitsTheWriteForTheCallOnly) {
    test_support::ScopedRegionModule module;
    // Taken before any bitmap exists. The inner block destroys both bitmaps before the count is
    // read again, so a region object left behind by the call would show.
    const int live = test_support::LiveRegionObjects();
    {
        Bitmap src(8, 4, 8), dst(8, 4, 8);
        for (int32_t y = 0; y < 4; ++y) src.put(y, std::vector<uint8_t>(8, 0x55));
        // The source region is carried along with the copy: its columns 0..1 become destination
        // columns 4..5. Intersected with the destination's own rows 0..1, that leaves four pixels.
        test_support::SetRectRegion(&src.bm, {Z_RECT{0, 0, 2, 4}});  // source columns 0..1
        test_support::SetRectRegion(&dst.bm, {Z_RECT{0, 0, 8, 2}});  // destination rows 0..1
        // Source (0, 0) onto destination (4, 0): only destination columns 4..5 of rows 0..1.
        ASSERT_EQ(Z_CombineBitmap(&dst.bm, 4, 0, 4, 4, &src.bm, 0, 0, Z_CB_OP_OR), Z_SUCCESS);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                EXPECT_EQ(dst.row(y)[x], (y < 2 && (x == 4 || x == 5)) ? 0x55 : 0) << x << "," << y;
            }
        }
        // The destination must have its own 8 by 2 rectangle back, not the narrower intersection
        // used during the call.
        const auto rects = test_support::RegionRects(&dst.bm);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].right, 8);
        EXPECT_EQ(rects[0].bottom, 2);
    }
    EXPECT_EQ(test_support::LiveRegionObjects(), live);
}

}  // namespace
