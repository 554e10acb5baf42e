// Colour-resolution conversion: refusals, target orders and gray targets, palette choices, the
// thread's match table, in-place failure, callback-only conversion, storage kinds, lists and the
// overlay palette normalisation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvakit.h"
#include "reduce/optimized_palette.h"
#include "reduce/overlay_palette.h"
#include "reduce_test_support.h"
#include "support/progress_recorder.h"
#include "support/region_module.h"
#include "support/storage_kinds.h"

using namespace reduce_test;

namespace {

// Fills a 24-bit BGR bitmap with a smooth picture plus a few pure colours.
void paint(BitmapHandle *bm) {
    // The buffer spans the whole stored row and starts zeroed, so the padding bytes after the last
    // pixel are written as zeros.
    std::vector<uint8_t> row(bm->BytesPerLine, 0);
    for (int32_t y = 0; y < bm->Height; ++y) {
        for (int32_t x = 0; x < bm->Width; ++x) {
            // Blue ramps from 0 to 255 across the width; at width 5 the values are 0, 63, 127,
            // 191, 255. A single column would divide by zero without the guard, and it gets 0.
            row[3 * x] = uint8_t(x * 255 / (bm->Width > 1 ? bm->Width - 1 : 1));
            row[3 * x + 1] = uint8_t(y * 255 / (bm->Height > 1 ? bm->Height - 1 : 1));
            // Red wraps modulo 256 and does not ramp: on row 0, x = 6 gives 222 and x = 7 gives
            // 259 & 0xFF = 3. That puts sharp steps beside the smooth blue and green.
            row[3 * x + 2] = uint8_t((x * 37 + y * 11) & 0xFF);
        }
        // A failed ASSERT returns from this helper and not from the test that called it, which is
        // also why the helper must return void.
        ASSERT_EQ(Z_PutBitmapRow(bm, row.data(), y, bm->BytesPerLine), int32_t(bm->BytesPerLine));
    }
}

// Callers index the result as y * BytesPerLine plus a byte offset, so they rely on rows lying one
// after another at the stored row length.
std::vector<uint8_t> picture(BitmapHandle *bm) {
    return orva_test::read_picture(bm);
}

// The entries are copied, so the result stays usable after the bitmap is freed. Palette must point
// to at least Colors entries.
std::vector<PaletteEntry> palette_of(const BitmapHandle &bm) {
    return std::vector<PaletteEntry>(bm.Palette, bm.Palette + bm.Colors);
}

// Sizes are compared first, so memcmp does not run past the end of a. It compares four bytes per
// entry, which includes Reserved: an entry marked free differs from a used one of the same colour.
bool same_palette(const std::vector<PaletteEntry> &a, const PaletteEntry *b, size_t n) {
    return a.size() == n && std::memcmp(a.data(), b, n * 4) == 0;
}

// Supplies the correct record size and defaults for the rest. Passing the same record as src and
// dst converts in place, a zeroed dst receives a new bitmap, and a null dst sends the rows to the
// callback alone. With no palette, handle or palette flag, targets of up to 8 bits get a palette
// computed from the picture.
Z_STATUS convert(BitmapHandle *src, BitmapHandle *dst, int32_t bpp, uint32_t flags,
                 PaletteEntry *palette = nullptr, PaletteHandle handle = nullptr,
                 uint32_t colors = 0, Z_COLORRESCALLBACK cb = nullptr, void *data = nullptr) {
    return Z_ColorResBitmap(src, dst, Z_BITMAPHANDLE_SIZE, bpp, flags, palette, handle, colors, cb,
                            data);
}

// Runs each bad combination twice, once in place and once into a fresh record, because a refusal
// must leave both kinds of target alone.
TEST(ColorRes, RefusalsLeaveTheSourceAsItWas) {
    Bitmap src(5, 3, 24);
    ASSERT_EQ(src.status, Z_SUCCESS);
    paint(src.get());
    PaletteEntry pal[2] = {rgb(0, 0, 0), rgb(255, 255, 255)};
    PaletteHandle handle = Z_CreatePalette(pal, 2);
    struct Case {
        const char *name;
        int32_t bpp;
        uint32_t flags;
        // Whether pal and handle are passed at all. This is separate from the flags, so a flag can
        // be given without its argument and an argument without its flag.
        bool palette, handle;
        Z_STATUS expected;
    };
    const Case cases[] = {
        {"palette and handle", 8, Z_COLORRES_USER_PALETTE, true, true, Z_ERR_INVALID_PARAMETER},
        {"depth 9", 9, 0, false, false, Z_ERR_INVALID_PARAMETER},
        {"depth 0", 0, 0, false, false, Z_ERR_INVALID_PARAMETER},
        {"cube below 8 bits", 4, Z_COLORRES_CUBE_PALETTE, false, false, Z_ERR_INVALID_PARAMETER},
        {"user palette without one", 4, Z_COLORRES_USER_PALETTE, false, false,
         Z_ERR_INVALID_PARAMETER},
        {"flag outside the table", 4, 0x004 | 0x001 | 0x010, false, false, Z_ERR_INVALID_PARAMETER},
        {"handle flag without a handle", 4, Z_COLORRES_PALETTE_HANDLE, false, false,
         Z_ERR_INVALID_PARAMETER},
        {"handle with the fixed palette", 4, Z_COLORRES_FIXED_PALETTE, false, true,
         Z_ERR_INVALID_PARAMETER},
        {"gray at 24 bits", 24, Z_COLORRES_ORDER_GRAY, false, false, Z_ERR_INVALID_BPP},
        {"wide order at 32 bits", 32, Z_COLORRES_ORDER_WIDE_BGR, false, false, Z_ERR_INVALID_BPP},
        {"wide order at 16 bits", 16, Z_COLORRES_ORDER_WIDE_BGR, false, false, Z_ERR_INVALID_BPP},
        {"wide order with BGR", 24, Z_COLORRES_ORDER_WIDE_BGR | Z_COLORRES_ORDER_BGR, false, false,
         Z_ERR_INVALID_PARAMETER},
        {"method 9", 4, Z_COLORRES_FIXED_PALETTE | (9u << Z_COLORRES_DITHER_SHIFT), false, false,
         Z_ERR_INVALID_PARAMETER},
    };
    // A bytewise snapshot of the record, pointers included. A refusal that swapped the palette or
    // the storage for an equal copy would still show up in the memcmp.
    const BitmapHandle before = src.bm;
    const std::vector<uint8_t> pixels = picture(src.get());
    for (const Case &c : cases) {
        EXPECT_EQ(convert(src.get(), src.get(), c.bpp, c.flags, c.palette ? pal : nullptr,
                          c.handle ? handle : nullptr),
                  c.expected)
            << c.name;
        EXPECT_EQ(std::memcmp(&before, &src.bm, sizeof before), 0) << c.name;
        BitmapHandle target{};
        EXPECT_EQ(convert(src.get(), &target, c.bpp, c.flags, c.palette ? pal : nullptr,
                          c.handle ? handle : nullptr),
                  c.expected)
            << c.name;
        // The target was zeroed, so a clear flag means that no storage was left in it. The loop
        // therefore has nothing to free.
        EXPECT_FALSE(target.Flags & Z_FLAG_ALLOCATED) << c.name;
    }
    // The record compare in the loop cannot see a change in the pixels behind the pointers, so
    // they are read again once all cases have run.
    EXPECT_EQ(picture(src.get()), pixels);
    Z_OsDeleteObject(handle);

    BitmapHandle empty{};
    EXPECT_EQ(convert(nullptr, nullptr, 8, 1), Z_ERR_INVALID_PARAMETER);
    // This record is set up for 4 x 4 pixels but the test creates no storage for it, and the
    // conversion refuses such a source.
    Z_InitBitmap(&empty, Z_BITMAPHANDLE_SIZE, 4, 4, 24);
    EXPECT_EQ(convert(&empty, nullptr, 8, 1), Z_ERR_INVALID_PARAMETER);
    // Called directly because convert() fills in the right record size; 100 stands in for a caller
    // built with another layout.
    EXPECT_EQ(
        Z_ColorResBitmap(src.get(), nullptr, 100, 8, 1, nullptr, nullptr, 0, nullptr, nullptr),
        Z_ERR_BAD_STRUCT_SIZE);
    // The flag is set on the record alone, with no signed pixels behind it, and is cleared
    // afterwards so that src ends with the flags it had.
    src.bm.Flags |= Z_FLAG_SIGNED;
    EXPECT_EQ(convert(src.get(), nullptr, 8, 1), Z_ERR_SIGNED_DATA);
    src.bm.Flags &= ~Z_FLAG_SIGNED;
}

TEST(ColorRes, DeepTargetOrders) {
    Bitmap src(2, 1, 24);
    // Two pixels take 6 bytes; the last two bytes pad the row to 8.
    const uint8_t px[8] = {10, 20, 30, 200, 100, 50, 0, 0};  // BGR
    ASSERT_EQ(Z_PutBitmapRow(src.get(), px, 0, 8), 8);
    struct Case {
        int32_t bpp;
        uint32_t flags;
        uint32_t order;
    };
    // Gray combined with BGR is accepted at 24 bits and yields BGR, although gray alone is refused
    // there by the test above. At 16 bits gray wins over BGR, and 12 bits comes out gray whether
    // or not a gray flag is given.
    const Case cases[] = {
        {24, 0, Z_ORDER_RGB},
        {24, Z_COLORRES_ORDER_BGR, Z_ORDER_BGR},
        {24, Z_COLORRES_ORDER_GRAY | Z_COLORRES_ORDER_BGR, Z_ORDER_BGR},
        {16, Z_COLORRES_ORDER_GRAY, Z_ORDER_GRAY},
        {16, Z_COLORRES_ORDER_GRAY | Z_COLORRES_ORDER_BGR, Z_ORDER_GRAY},
        {12, 0, Z_ORDER_GRAY},
        {12, Z_COLORRES_FIXED_PALETTE | Z_COLORRES_ORDER_WIDE_BGR, Z_ORDER_GRAY},
        {48, Z_COLORRES_ORDER_WIDE_BGR, Z_ORDER_WIDE_BGR},
        {32, Z_COLORRES_ORDER_BGR, Z_ORDER_BGR},
        {64, 0, Z_ORDER_RGB},
    };
    for (const Case &c : cases) {
        BitmapHandle dst{};
        ASSERT_EQ(convert(src.get(), &dst, c.bpp, c.flags), Z_SUCCESS) << c.bpp;
        EXPECT_EQ(dst.BitsPerPixel, c.bpp);
        EXPECT_EQ(dst.Order, c.order) << c.bpp << " flags " << c.flags;
        // Every row matches the buffer converter's answer for the same pair.
        std::vector<uint8_t> want(16, 0), got(16, 0);
        // The buffer converter works in place, so the buffer must hold the larger of input and
        // output: two pixels at 64 bits need 16 bytes, while the input fills 6.
        std::memcpy(want.data(), px, 6);
        // The buffer converter has to be told about a gray target by its own flag, in addition to
        // the order argument.
        const uint32_t cf = c.order == Z_ORDER_GRAY ? Z_CONVERT_DST_GRAY : 0;
        ASSERT_EQ(Z_ConvertBufferExt(want.data(), 2, 24, c.bpp, Z_ORDER_BGR, int32_t(c.order),
                                     nullptr, nullptr, cf, -1, -1),
                  Z_SUCCESS);
        Z_GetBitmapRow(&dst, got.data(), 0, dst.BytesPerLine);
        EXPECT_EQ(std::memcmp(got.data(), want.data(), dst.BytesPerLine), 0) << c.bpp;
        Z_FreeBitmap(&dst);
    }
}

TEST(ColorRes, FixedAndCubePalettes) {
    Bitmap src(3, 1, 24);
    const uint8_t px[12] = {0, 0, 128, 255, 255, 255, 100, 100, 100};  // BGR: dark red, white, gray
    ASSERT_EQ(Z_PutBitmapRow(src.get(), px, 0, 12), 12);
    struct Case {
        int32_t bpp;
        uint32_t flags;
        const PaletteEntry *palette;
        uint32_t colors;
        std::vector<uint8_t> indexes;
    };
    std::vector<PaletteEntry> cube(256, rgb(0, 0, 0));
    // Entries 0 to 215 are a 6 x 6 x 6 cube in steps of 51, red changing slowest: entry 72 is 2 *
    // 36, so rgb(102, 0, 0). Entries 216 to 255 stay black.
    for (uint32_t i = 0; i < 216; ++i) {
        cube[i] = rgb(uint8_t(i / 36 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i % 6 * 51));
    }
    // When both palette flags are set the depth decides: 4 bits takes the fixed palette and 8 bits
    // the cube. The cube indexes come from channel / 51 rounded down: red 128 gives 2 * 36 = 72,
    // white gives 5 * 36 + 5 * 6 + 5 = 215, and gray 100 gives 36 + 6 + 1 = 43, although 102 is
    // the nearer step.
    const Case cases[] = {
        {4, Z_COLORRES_FIXED_PALETTE, Z_IntGetFixedPalette(4), 16, {9, 15, 0}},
        {4,
         Z_COLORRES_FIXED_PALETTE | Z_COLORRES_CUBE_PALETTE,
         Z_IntGetFixedPalette(4),
         16,
         {9, 15, 0}},
        {8, Z_COLORRES_CUBE_PALETTE, cube.data(), 256, {72, 215, 43}},
        {8, Z_COLORRES_CUBE_PALETTE | Z_COLORRES_FIXED_PALETTE, cube.data(), 256, {72, 215, 43}},
        {1, Z_COLORRES_FIXED_PALETTE, Z_IntGetFixedPalette(1), 2, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        BitmapHandle dst{};
        ASSERT_EQ(convert(src.get(), &dst, c.bpp, c.flags), Z_SUCCESS);
        EXPECT_EQ(dst.Colors, c.colors);
        EXPECT_TRUE(same_palette(palette_of(dst), c.palette, c.colors)) << c.flags;
        uint8_t row[4] = {};
        Z_GetBitmapRow(&dst, row, 0, 4);
        std::vector<uint8_t> got(3);
        for (int x = 0; x < 3; ++x) {
            const int bit = x * c.bpp;
            // Unpacks pixels stored from the high bits down. At 4 bits, x = 0 shifts by 4 and x =
            // 1 by 0. This works for depths that divide 8, because no pixel then crosses a byte
            // boundary.
            got[x] = uint8_t((row[bit / 8] >> (8 - bit % 8 - c.bpp)) & ((1 << c.bpp) - 1));
        }
        EXPECT_EQ(got, c.indexes) << c.bpp << " flags " << c.flags;
        Z_FreeBitmap(&dst);
    }
}

TEST(ColorRes, UserPalettesFromArrayAndHandle) {
    Bitmap src(4, 2, 24);
    paint(src.get());
    PaletteEntry pal[4] = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 0, 255), rgb(255, 255, 255)};
    PaletteHandle handle = Z_CreatePalette(pal, 4);
    BitmapHandle a{}, b{};
    // Colours above 2^bits are capped.
    ASSERT_EQ(convert(src.get(), &a, 2, Z_COLORRES_USER_PALETTE, pal, nullptr, 10), Z_SUCCESS);
    // A colour count of 0 with a handle still yields all four of its entries, so both ways of
    // passing the palette must give the same indexes and colours.
    ASSERT_EQ(convert(src.get(), &b, 2, Z_COLORRES_PALETTE_HANDLE, nullptr, handle, 0), Z_SUCCESS);
    EXPECT_EQ(a.Colors, 4u);
    EXPECT_TRUE(same_palette(palette_of(a), pal, 4));
    EXPECT_TRUE(same_palette(palette_of(b), pal, 4));
    EXPECT_EQ(picture(&a), picture(&b));
    Z_FreeBitmap(&a);
    Z_FreeBitmap(&b);
    // The conversion leaves the handle with the caller, who deletes it after the last use.
    Z_OsDeleteObject(handle);
}

// The same table is installed for both conversions and the flag is the one difference, so a
// difference in the pixels shows that the flag decides whether the table is used.
TEST(ColorRes, ThreadMatchTableDecidesWithTheFlag) {
    Bitmap src(8, 2, 24);
    paint(src.get());
    PaletteEntry pal[4] = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 0, 255), rgb(255, 255, 255)};
    // Cells hold the palette index plus one, so 3 selects entry 2 whatever the colour of the
    // pixel.
    std::vector<uint32_t> table(Z_MATCH_TABLE_CELLS, 3);  // every cell: palette entry 2
    void *old = Z_SetUserMatchTable(table.data());
    BitmapHandle with{}, without{};
    ASSERT_EQ(convert(src.get(), &with, 2, Z_COLORRES_USER_PALETTE | Z_COLORRES_USER_MATCH_TABLE,
                      pal, nullptr, 4),
              Z_SUCCESS);
    ASSERT_EQ(convert(src.get(), &without, 2, Z_COLORRES_USER_PALETTE, pal, nullptr, 4), Z_SUCCESS);
    // Puts back the earlier table before the local vector is destroyed; otherwise the thread would
    // keep a dangling pointer for later conversions.
    Z_SetUserMatchTable(old);
    const std::vector<uint8_t> p = picture(&with);
    for (int32_t y = 0; y < 2; ++y) {
        // Index 2 is binary 10, and four such pixels make 10101010 = 0xAA. Eight pixels at 2 bits
        // fill exactly these two bytes of a row.
        EXPECT_EQ(p[y * with.BytesPerLine], 0xAA);
        EXPECT_EQ(p[y * with.BytesPerLine + 1], 0xAA);
    }
    EXPECT_NE(picture(&without), p);
    EXPECT_EQ(table[0], 3u);  // the thread's table is the caller's: kept, never freed
    Z_FreeBitmap(&with);
    Z_FreeBitmap(&without);
}

// What the row callback saw. The vectors grow together, one element per call, so the same position
// in each describes the same call.
struct RowLog {
    std::vector<int32_t> widths;
    std::vector<bool> allocated;
    std::vector<uint32_t> lines;
    std::vector<std::vector<uint8_t>> rows;
    // Number of the call that gives the answer below, counted from 1. The size of rows is at least
    // 1 when compared, so -1 lets the conversion run to its end.
    int stop_after = -1;
    // Status returned at the stopping call. The default 0 stops the conversion and becomes its
    // result, so 0 must not be read as success.
    Z_STATUS answer = 0;
};

Z_STATUS log_row(BitmapHandle *bm, uint8_t *row, uint32_t lines, void *data) {
    auto *log = static_cast<RowLog *>(data);
    log->lines.push_back(lines);
    log->widths.push_back(bm->Width);
    log->allocated.push_back((bm->Flags & Z_FLAG_ALLOCATED) != 0);
    // The row is copied because the test compares it after the conversion has ended, when the
    // callback's pointer may no longer be valid.
    log->rows.emplace_back(row, row + bm->BytesPerLine);
    // Checked after logging, so the row that stops the conversion is still in the log.
    if (int(log->rows.size()) == log->stop_after) return log->answer;
    return Z_SUCCESS;
}

TEST(ColorRes, CallbackOnlyConversionSeesEveryRow) {
    Bitmap src(9, 5, 24);
    paint(src.get());
    RowLog log;
    // With a null target the rows exist just for the duration of the callback. The same flags are
    // used for the stored conversion below, since another dither method would give other indexes.
    ASSERT_EQ(convert(src.get(), nullptr, 4, Z_COLORRES_FIXED_PALETTE | (1u << 16), nullptr,
                      nullptr, 0, log_row, &log),
              Z_SUCCESS);
    BitmapHandle dst{};
    ASSERT_EQ(convert(src.get(), &dst, 4, Z_COLORRES_FIXED_PALETTE | (1u << 16)), Z_SUCCESS);
    ASSERT_EQ(log.rows.size(), 5u);
    const std::vector<uint8_t> p = picture(&dst);
    for (uint32_t y = 0; y < 5; ++y) {
        // One line per call, so five calls cover the five rows and the call number equals y.
        EXPECT_EQ(log.lines[y], 1u);
        EXPECT_FALSE(log.allocated[y]);  // the rows go to the callback only
        EXPECT_EQ(log.widths[y], 9);
        EXPECT_EQ(std::memcmp(log.rows[y].data(), &p[y * dst.BytesPerLine], dst.BytesPerLine), 0)
            << y;
    }
    Z_FreeBitmap(&dst);
}

// Adds nothing to the base fixture but a suite name. The inherited rec_ records the reported
// percentages and can stop a conversion by answering at a chosen one.
class ColorResInPlace : public test_support::ProgressTest {};

TEST_F(ColorResInPlace, FailureLeavesTheSourceExactlyAsItWas) {
    struct Case {
        const char *name;
        int stop_row;      // the row callback answers 0 after this many rows (-1: never)
        int stop_percent;  // the status callback answers 7 at this percentage (-1: never)
        Z_STATUS expected;
    };
    // The stops fall before, during and after some of the work: at 2 of 4 rows, at 0 percent and
    // at 50 percent. Rows already converted by then must not have reached the source, so it may be
    // replaced only once the whole result is there.
    const Case cases[] = {
        {"row callback", 2, -1, 0},
        {"status callback at 0", -1, 0, 7},
        {"status callback midway", -1, 50, 7},
    };
    for (const Case &c : cases) {
        Bitmap src(6, 4, 24);
        paint(src.get());
        const BitmapHandle before = src.bm;
        const std::vector<uint8_t> pixels = picture(src.get());
        RowLog log;
        log.stop_after = c.stop_row;
        // rec_ is shared by all the cases, so the stop is set anew for each; the row callback case
        // switches it off with -1.
        rec_.stop_at = c.stop_percent;
        rec_.answer = 7;
        EXPECT_EQ(convert(src.get(), src.get(), 4, Z_COLORRES_FIXED_PALETTE | (1u << 16), nullptr,
                          nullptr, 0, log_row, &log),
                  c.expected)
            << c.name;
        EXPECT_EQ(std::memcmp(&before, &src.bm, sizeof before), 0) << c.name;
        EXPECT_EQ(picture(src.get()), pixels) << c.name;
    }
    // Switches the stop off again, so that a conversion added after the loop would not be cut
    // short.
    rec_.stop_at = -1;
}

TEST_F(ColorResInPlace, SuccessReplacesTheRecord) {
    Bitmap src(6, 4, 24);
    paint(src.get());
    BitmapHandle copy{};
    // The copy is made first because the in-place conversion that follows replaces the 24-bit
    // pixels it is computed from.
    ASSERT_EQ(convert(src.get(), &copy, 1, Z_COLORRES_FIXED_PALETTE | (3u << 16)), Z_SUCCESS);
    ASSERT_EQ(convert(src.get(), src.get(), 1, Z_COLORRES_FIXED_PALETTE | (3u << 16)), Z_SUCCESS);
    EXPECT_EQ(src.bm.BitsPerPixel, 1);
    EXPECT_EQ(src.bm.Colors, 2u);
    EXPECT_EQ(picture(src.get()), picture(&copy));
    EXPECT_EQ(rec_.seen.front(), 0);
    EXPECT_EQ(rec_.seen.back(), 100);
    Z_FreeBitmap(&copy);
}

TEST(ColorResStorage, EveryKindAsSourceAndTarget) {
    // Both guards are declared before the bitmaps, so they are destroyed after them and stay in
    // force for as long as a bitmap exists.
    orva_test::TempDirGuard temp;
    orva_test::ThresholdsGuard thresholds;
    Bitmap ref(7, 11, 24);
    paint(ref.get());
    // Jarvis dithering carries errors into the next two rows, so a row read wrongly from one
    // storage kind would also disturb the rows below it.
    const uint32_t flags = Z_COLORRES_FIXED_PALETTE | (Z_DITHER_JARVIS << Z_COLORRES_DITHER_SHIFT);
    BitmapHandle want{};
    ASSERT_EQ(convert(ref.get(), &want, 4, flags), Z_SUCCESS);
    const std::vector<uint8_t> expected = picture(&want);
    for (orva_test::Storage kind : orva_test::kAllStorage) {
        orva_test::KindBitmap src(kind, 7, 11, 24);
        ASSERT_EQ(src.status(), Z_SUCCESS) << orva_test::storage_name(kind);
        paint(src.get());
        BitmapHandle dst{};
        ASSERT_EQ(convert(src.get(), &dst, 4, flags), Z_SUCCESS);
        EXPECT_EQ(picture(&dst), expected) << orva_test::storage_name(kind);
        uint32_t type = 0;
        Z_GetBitmapMemoryInfo(&dst, &type, nullptr, nullptr, nullptr, nullptr, nullptr);
        // A disk source gives a disk target; the other kinds in the list all end in conventional
        // memory.
        EXPECT_EQ(type, kind == orva_test::Storage::Disk ? Z_MEM_DISK : Z_MEM_CONVENTIONAL);
        Z_FreeBitmap(&dst);
    }
    Z_FreeBitmap(&want);
}

TEST(ColorResList, ItemsShareTheUserPaletteAndReportTheirRows) {
    BitmapList list = 0;
    ASSERT_EQ(Z_CreateBitmapList(&list), Z_SUCCESS);
    for (int i = 0; i < 3; ++i) {
        BitmapHandle bm{};
        ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 5 + i, 3, 24,
                                 Z_ORDER_BGR, nullptr, 1, nullptr, 0),
                  Z_SUCCESS);
        paint(&bm);
        // The test does not free bm after the insertion; its storage goes with the list, which is
        // destroyed at the end.
        ASSERT_EQ(Z_InsertBitmapListItem(list, Z_LIST_END, &bm), Z_SUCCESS);
    }
    PaletteEntry pal[4] = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 0, 255), rgb(255, 255, 255)};
    struct Seen {
        std::vector<std::pair<uint32_t, uint32_t>> rows;
    } seen;
    // The lambda captures nothing so that it can convert to a plain function pointer; its state
    // arrives through data instead.
    auto cb = [](BitmapHandle *, uint8_t *, uint32_t item, uint32_t row, uint32_t lines,
                 void *data) -> Z_STATUS {
        EXPECT_EQ(lines, 1u);
        static_cast<Seen *>(data)->rows.emplace_back(item, row);
        return Z_SUCCESS;
    };
    ASSERT_EQ(Z_ColorResBitmapListExt(list, 2, Z_COLORRES_USER_PALETTE, pal, nullptr, 4, cb, &seen),
              Z_SUCCESS);
    ASSERT_EQ(seen.rows.size(), 9u);
    // Rows arrive item by item and from the top down, so entry n is item n / 3, row n % 3: entry 3
    // is (1, 0) and entry 8 is (2, 2).
    EXPECT_EQ(seen.rows[3], std::make_pair(1u, 0u));
    EXPECT_EQ(seen.rows[8], std::make_pair(2u, 2u));
    EXPECT_EQ(Z_SetUserMatchTable(nullptr), nullptr);  // the shared table is gone again
    for (uint32_t i = 0; i < 3; ++i) {
        BitmapHandle item{};
        ASSERT_EQ(Z_GetBitmapListItem(list, i, &item, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
        EXPECT_EQ(item.BitsPerPixel, 2);
        EXPECT_TRUE(same_palette(palette_of(item), pal, 4));
    }
    EXPECT_EQ(Z_ColorResBitmapList(list, 9, 0, nullptr, nullptr, 0), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_ColorResBitmapList(0, 8, 0, nullptr, nullptr, 0), Z_ERR_INVALID_PARAMETER);
    Z_DestroyBitmapList(list);
}

TEST(OverlayPalette, LightOnBlackBecomesBlackOnWhite) {
    // Entry 0 is white and entry 1 black, the reverse of the fixed 1-bit palette. Normalising
    // swaps the palette and inverts the bits, so each pixel keeps the colour it shows.
    const PaletteEntry inverted[2] = {rgb(255, 255, 255), rgb(0, 0, 0)};
    Bitmap bm(10, 2, 1, Z_ORDER_RGB, inverted);
    ASSERT_EQ(bm.status, Z_SUCCESS);
    const uint8_t row[4] = {0xF0, 0x40, 0, 0};
    Z_PutBitmapRow(bm.get(), row, 0, 4);
    Z_PutBitmapRow(bm.get(), row, 1, 4);
    ASSERT_EQ(z::reduce::normalize_overlay_palette(bm.get()), Z_SUCCESS);
    EXPECT_TRUE(same_palette(palette_of(bm.bm), Z_IntGetFixedPalette(1), 2));
    uint8_t got[4] = {};
    Z_GetBitmapRow(bm.get(), got, 1, 4);
    EXPECT_EQ(got[0], 0x0F);
    // Ten pixels leave two in the second byte, so just the top two bits are compared: 01 from 0x40
    // becomes 10, which is 0x80. The other six bits are padding.
    EXPECT_EQ(got[1] & 0xC0, 0x80);

    // Black-and-white already: nothing happens.
    const BitmapHandle before = bm.bm;
    ASSERT_EQ(z::reduce::normalize_overlay_palette(bm.get()), Z_SUCCESS);
    EXPECT_EQ(std::memcmp(&before, &bm.bm, sizeof before), 0);
}

}  // namespace

namespace {

// A 24-bit picture holding exactly the given colours, cycled over its pixels.
void paint_colours(BitmapHandle *bm, const std::vector<PaletteEntry> &colours) {
    std::vector<uint8_t> row(bm->BytesPerLine, 0);
    // k runs on from row to row, so pixel (x, y) gets colour (y * Width + x) % n, a formula the
    // exact-colour test relies on. The colour list must not be empty, because its size is the
    // divisor.
    size_t k = 0;
    for (int32_t y = 0; y < bm->Height; ++y) {
        for (int32_t x = 0; x < bm->Width; ++x, ++k) {
            const PaletteEntry &c = colours[k % colours.size()];
            row[3 * x] = c.Blue;
            row[3 * x + 1] = c.Green;
            row[3 * x + 2] = c.Red;
        }
        Z_PutBitmapRow(bm, row.data(), y, bm->BytesPerLine);
    }
}

TEST(ColorResOptimized, RichPictureGetsAFullDitheredPalette) {
    Bitmap src(64, 48, 24);
    paint(src.get());
    BitmapHandle plain{}, dithered{};
    ASSERT_EQ(convert(src.get(), &plain, 8, 0), Z_SUCCESS);
    ASSERT_EQ(convert(src.get(), &dithered, 8, Z_DITHER_FLOYD_STEINBERG << Z_COLORRES_DITHER_SHIFT),
              Z_SUCCESS);
    EXPECT_EQ(plain.Colors, 256u);
    EXPECT_EQ(dithered.Colors, 256u);
    // The palette is computed from the picture alone, so dithering changes the indexes but not the
    // colours.
    EXPECT_TRUE(same_palette(palette_of(plain), dithered.Palette, 256));
    EXPECT_NE(picture(&plain), picture(&dithered));
    Z_FreeBitmap(&plain);
    Z_FreeBitmap(&dithered);
}

TEST(ColorResOptimized, FewColoursAreKeptExactlyWithoutDithering) {
    std::vector<PaletteEntry> colours;
    // Ten distinct colours, from rgb(0, 250, 77) to rgb(225, 70, 77), all within a byte. Many
    // would not survive a cut to 5 bits per channel (25 would widen back to 24), so an exact match
    // shows that they were not reduced.
    for (int i = 0; i < 10; ++i) colours.push_back(rgb(uint8_t(i * 25), uint8_t(250 - i * 20), 77));
    Bitmap src(13, 7, 24);
    paint_colours(src.get(), colours);
    BitmapHandle dst{};
    ASSERT_EQ(convert(src.get(), &dst, 8, Z_DITHER_STUCKI << Z_COLORRES_DITHER_SHIFT), Z_SUCCESS);
    // The palette has as many entries as the picture has colours and is not filled up to 256.
    EXPECT_EQ(dst.Colors, 10u);
    // Every pixel keeps its colour exactly, so no error was diffused.
    std::vector<uint8_t> row(dst.BytesPerLine);
    for (int32_t y = 0; y < 7; ++y) {
        Z_GetBitmapRow(&dst, row.data(), y, dst.BytesPerLine);
        for (int32_t x = 0; x < 13; ++x) {
            const PaletteEntry &want = colours[(size_t(y) * 13 + x) % 10];
            const PaletteEntry &got = dst.Palette[row[x]];
            ASSERT_EQ(got.Red, want.Red);
            ASSERT_EQ(got.Green, want.Green);
            ASSERT_EQ(got.Blue, want.Blue);
        }
    }
    Z_FreeBitmap(&dst);
}

TEST(ColorResOptimized, FixedEntriesAreKeptAndTheTableFollowsThem) {
    // Entries 0 and 1 are the caller's; 2..255 are computed and written back. The computed
    // palette's match table numbers colours from 0, so every pixel must land on entry 2 + k.
    Bitmap src(40, 30, 24);
    paint(src.get());
    // The array is both input and output: entries marked free are to be computed, and the others
    // are kept in place.
    std::vector<PaletteEntry> caller(256, rgb(0, 0, 0, Z_PALETTE_ENTRY_FREE));
    caller[0] = rgb(255, 255, 255);
    caller[1] = rgb(1, 2, 3);
    BitmapHandle dst{};
    ASSERT_EQ(convert(src.get(), &dst, 8, 0, caller.data()), Z_SUCCESS);
    ASSERT_EQ(dst.Colors, 256u);
    EXPECT_EQ(dst.Palette[0].Red, 255);
    EXPECT_EQ(dst.Palette[1].Blue, 3);
    // The computed entries must appear in the caller's array as well as in the bitmap, Reserved
    // byte included.
    EXPECT_EQ(std::memcmp(caller.data() + 2, dst.Palette + 2, 254 * 4), 0);

    PaletteEntry computed[254];
    // n goes in as the room available, 254 entries, because two of the 256 are already taken.
    // Asking for the same number as the conversion did should give the same palette and table.
    uint32_t n = 254, was_computed = 0, *table = nullptr;
    ASSERT_EQ(z::reduce::optimized_palette(src.get(), computed, &n, &table, &was_computed, false),
              Z_SUCCESS);
    ASSERT_NE(table, nullptr);
    std::vector<uint8_t> in(src.bm.BytesPerLine), out(dst.BytesPerLine);
    for (int32_t y = 0; y < 30; ++y) {
        Z_GetBitmapRow(src.get(), in.data(), y, src.bm.BytesPerLine);
        Z_GetBitmapRow(&dst, out.data(), y, dst.BytesPerLine);
        for (int32_t x = 0; x < 40; ++x) {
            // The table is indexed by 5 bits per channel with red on top and blue at the bottom.
            // Red 200, green 100, blue 40 give 25 << 10 | 12 << 5 | 5 = 25989.
            const uint32_t key =
                (in[3 * x + 2] >> 3) << 10 | (in[3 * x + 1] >> 3) << 5 | in[3 * x] >> 3;
            // A cell holds k + 1 for computed colour k, and that colour sits at entry k + 2 behind
            // the two kept ones. Colour 0 has cell value 1 and output index 2.
            ASSERT_EQ(out[x], 1 + table[key]) << x << "," << y;
        }
    }
    // This table was handed over by optimized_palette and must be released here, unlike a table
    // that the caller installs from its own memory.
    Z_FreeUserMatchTable(table);
    Z_FreeBitmap(&dst);
}

TEST(ColorResOptimized, ListItemsShareOnePalette) {
    BitmapList list = 0;
    ASSERT_EQ(Z_CreateBitmapList(&list), Z_SUCCESS);
    for (int i = 0; i < 3; ++i) {
        BitmapHandle bm{};
        // The widths 20, 27 and 34 give the three items different pictures, so one palette has to
        // serve them all.
        ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 20 + 7 * i, 9, 24,
                                 Z_ORDER_BGR, nullptr, 1, nullptr, 0),
                  Z_SUCCESS);
        paint(&bm);
        ASSERT_EQ(Z_InsertBitmapListItem(list, Z_LIST_END, &bm), Z_SUCCESS);
    }
    std::vector<PaletteEntry> caller(16, rgb(0, 0, 0, Z_PALETTE_ENTRY_FREE));
    caller[15] = rgb(255, 255, 255);
    ASSERT_EQ(Z_ColorResBitmapList(list, 4, Z_DITHER_FLOYD_STEINBERG << Z_COLORRES_DITHER_SHIFT,
                                   caller.data(), nullptr, 0),
              Z_SUCCESS);
    EXPECT_EQ(caller[15].Red, 255);
    // Entry 0 went in marked free; losing that mark shows that the shared palette was written back
    // to the caller, while entry 15 kept its white.
    EXPECT_NE(caller[0].Reserved, Z_PALETTE_ENTRY_FREE);
    for (uint32_t i = 0; i < 3; ++i) {
        BitmapHandle item{};
        ASSERT_EQ(Z_GetBitmapListItem(list, i, &item, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
        EXPECT_EQ(item.BitsPerPixel, 4);
        EXPECT_TRUE(same_palette(palette_of(item), caller.data(), 16)) << i;
    }
    // The call returns the table installed before it, so null shows that the list conversion left
    // none on this thread.
    EXPECT_EQ(Z_SetUserMatchTable(nullptr), nullptr);
    Z_DestroyBitmapList(list);
}

}  // namespace

namespace {

TEST(ColorResOptimized, DeeperPaletteTargetKeepsTheSourcePalette) {
    // A 4-bit source to 8 bits: more free entries than source colours, one contiguous run, so the
    // rows go through the buffer converter with the source's own 16 colours.
    Bitmap src(9, 3, 4, Z_ORDER_BGR, Z_IntGetFixedPalette(4));
    // Nine pixels take four and a half bytes, giving indexes 0 to 8. The F in 0x8F is padding and
    // must not appear in the output.
    const uint8_t row[8] = {0x01, 0x23, 0x45, 0x67, 0x8F, 0, 0, 0};
    for (int y = 0; y < 3; ++y) Z_PutBitmapRow(src.get(), row, y, 8);
    BitmapHandle dst{};
    ASSERT_EQ(convert(src.get(), &dst, 8, Z_DITHER_JARVIS << Z_COLORRES_DITHER_SHIFT), Z_SUCCESS);
    // The palette keeps the 16 source colours even though 8 bits could hold 256, so the indexes
    // pass through unchanged and Jarvis dithering has no error to spread.
    EXPECT_EQ(dst.Colors, 16u);
    EXPECT_TRUE(same_palette(palette_of(dst), Z_IntGetFixedPalette(4), 16));
    uint8_t got[12] = {};
    Z_GetBitmapRow(&dst, got, 2, 12);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 9),
              (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    Z_FreeBitmap(&dst);
}

TEST(ColorRes, GraySourceThroughItsWindow) {
    // A 16-bit gray source with a 12-bit window to the fixed 2-bit grays: the window's top is
    // white, its middle the 0xAA or 0x55 step nearest to it.
    Bitmap src(3, 1, 16, Z_ORDER_GRAY);
    ASSERT_EQ(src.status, Z_SUCCESS);
    src.bm.LowBit = 0;
    // Bits 0 to 11 make 0x0FFF the brightest level. Without the window it would count as a dark
    // value in the 16-bit range.
    src.bm.HighBit = 11;
    // Little-endian samples 0x0FFF, 0x0000 and 0x0B00. The last scales to 0xB0 = 176, which lies
    // nearer to 170 (index 2) than to 255 (index 3).
    const uint8_t px[8] = {0xFF, 0x0F, 0x00, 0x00, 0x00, 0x0B, 0, 0};
    ASSERT_EQ(Z_PutBitmapRow(src.get(), px, 0, 8), 8);
    BitmapHandle dst{};
    ASSERT_EQ(convert(src.get(), &dst, 2, Z_COLORRES_FIXED_PALETTE), Z_SUCCESS);
    uint8_t got[4] = {};
    Z_GetBitmapRow(&dst, got, 0, 4);
    // The three indexes fill the top six bits as 11 00 10 = 0x32; the shift drops the two unused
    // bits.
    EXPECT_EQ(got[0] >> 2, 0x32);  // 3 (white), 0 (black), 2 (0xAA for level 0xB0)
    Z_FreeBitmap(&dst);
}

}  // namespace

namespace {

TEST(ColorResStorage, CompressedOneBitSource) {
    Bitmap plain(37, 5, 1, Z_ORDER_RGB, nullptr, Z_MEM_CONVENTIONAL);
    Bitmap packed(37, 5, 1, Z_ORDER_RGB, nullptr, Z_MEM_COMPRESSED | Z_MEM_CONVENTIONAL);
    ASSERT_EQ(packed.status, Z_SUCCESS);
    ASSERT_TRUE(packed.bm.Flags & Z_FLAG_COMPRESSED);
    // Mixes runs of equal bits with alternating ones. The width of 37 ends inside the fifth byte,
    // so the packed rows must also restore a partial byte.
    const uint8_t row[8] = {0xF0, 0x0F, 0x55, 0xAA, 0x80, 0, 0, 0};
    for (int y = 0; y < 5; ++y) {
        Z_PutBitmapRow(plain.get(), row, y, 8);
        Z_PutBitmapRow(packed.get(), row, y, 8);
    }
    BitmapHandle a{}, b{};
    ASSERT_EQ(convert(plain.get(), &a, 24, Z_COLORRES_ORDER_BGR), Z_SUCCESS);
    ASSERT_EQ(convert(packed.get(), &b, 24, Z_COLORRES_ORDER_BGR), Z_SUCCESS);
    EXPECT_EQ(picture(&a), picture(&b));
    // The first source bit is set and must come out white, which rules out two results that agree
    // because both are blank.
    EXPECT_EQ(picture(&a)[0], 255);
    Z_FreeBitmap(&a);
    Z_FreeBitmap(&b);
}

TEST(ColorResList, FirstFailureStopsAndLeavesTheItem) {
    BitmapList list = 0;
    ASSERT_EQ(Z_CreateBitmapList(&list), Z_SUCCESS);
    for (int i = 0; i < 3; ++i) {
        BitmapHandle bm{};
        ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 6, 4, 24,
                                 Z_ORDER_BGR, nullptr, 1, nullptr, 0),
                  Z_SUCCESS);
        paint(&bm);
        ASSERT_EQ(Z_InsertBitmapListItem(list, Z_LIST_END, &bm), Z_SUCCESS);
    }
    BitmapHandle second{};
    ASSERT_EQ(Z_GetBitmapListItem(list, 1, &second, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    const BitmapHandle before = second;
    // The callback stops the conversion on the second item's third row.
    auto cb = [](BitmapHandle *, uint8_t *, uint32_t item, uint32_t row, uint32_t,
                 void *) -> Z_STATUS { return item == 1 && row == 2 ? -5 : Z_SUCCESS; };
    // The result of the callback is passed through as the result of the list call, and it ends the
    // work on the whole list.
    EXPECT_EQ(Z_ColorResBitmapListExt(list, 4, Z_COLORRES_FIXED_PALETTE, nullptr, nullptr, 0, cb,
                                      nullptr),
              -5);
    BitmapHandle item{};
    ASSERT_EQ(Z_GetBitmapListItem(list, 0, &item, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    // Items converted before the failure stay converted: item 0 is now 4 bits deep, item 1 is
    // unchanged although two of its rows had gone through, and item 2 was not reached.
    EXPECT_EQ(item.BitsPerPixel, 4);
    ASSERT_EQ(Z_GetBitmapListItem(list, 1, &item, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    EXPECT_EQ(std::memcmp(&item, &before, sizeof item), 0);
    ASSERT_EQ(Z_GetBitmapListItem(list, 2, &item, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    EXPECT_EQ(item.BitsPerPixel, 24);
    Z_DestroyBitmapList(list);
}

TEST(ColorRes, ShortPaletteHandleLeavesTheRestFree) {
    // A handle of two entries for four colours: entries 2 and 3 are free, so never matched.
    Bitmap src(8, 2, 24);
    paint(src.get());
    PaletteEntry two[2] = {rgb(0, 0, 0), rgb(255, 255, 255)};
    PaletteHandle handle = Z_CreatePalette(two, 2);
    BitmapHandle dst{};
    // Asks for four colours from a handle that has two. The count is honoured, and the missing
    // entries are marked free instead of being given a colour.
    ASSERT_EQ(convert(src.get(), &dst, 2, 0, nullptr, handle, 4), Z_SUCCESS);
    EXPECT_EQ(dst.Colors, 4u);
    EXPECT_EQ(dst.Palette[3].Reserved, Z_PALETTE_ENTRY_FREE);
    for (uint8_t byte : picture(&dst)) {
        // Walks the four 2-bit pixels of a byte. An index below 2 means that the pixel matched one
        // of the two real entries.
        for (int k = 0; k < 8; k += 2) EXPECT_LT((byte >> k) & 3, 2);
    }
    Z_FreeBitmap(&dst);
    Z_OsDeleteObject(handle);
}

}  // namespace

namespace {

TEST(ColorResRegion, TargetGetsItsOwnRegionAndFailuresLeaveNone) {
    // Declared before the bitmaps so that it is destroyed last, after src has released its region.
    test_support::ScopedRegionModule module;
    Bitmap src(8, 6, 24);
    paint(src.get());
    const std::vector<Z_RECT> rects = {{1, 1, 5, 4}};
    test_support::SetRectRegion(src.get(), rects);
    // Taken once the source has its region, so that region is part of the baseline and a
    // difference later on comes from the conversions.
    const int alive = test_support::LiveRegionObjects();

    BitmapHandle dst{};
    ASSERT_EQ(convert(src.get(), &dst, 4, Z_COLORRES_FIXED_PALETTE), Z_SUCCESS);
    ASSERT_NE(dst.Region, nullptr);
    // A pointer of its own lets source and target be freed independently; a shared region would be
    // deleted twice.
    EXPECT_NE(dst.Region, src.bm.Region);
    EXPECT_EQ(test_support::RegionRects(&dst).size(), 1u);
    Z_FreeBitmap(&dst);
    EXPECT_EQ(test_support::LiveRegionObjects(), alive);

    // A conversion stopped by its callback deletes the region it had copied.
    RowLog log;
    // Stops at the first row with the default answer 0, by which time the target already has its
    // copy of the region.
    log.stop_after = 1;
    BitmapHandle failed{};
    EXPECT_EQ(convert(src.get(), &failed, 4, Z_COLORRES_FIXED_PALETTE, nullptr, nullptr, 0, log_row,
                      &log),
              0);
    EXPECT_EQ(test_support::LiveRegionObjects(), alive);
    EXPECT_EQ(test_support::RegionRects(src.get()).size(), 1u);
}

}  // namespace

namespace {

TEST(ColorResOptimized, MatchTableAndDominantColourFlags) {
    // Nine pixels in ten are one colour; the rest a gradient.
    Bitmap src(40, 20, 24);
    paint(src.get());
    std::vector<uint8_t> row(src.bm.BytesPerLine);
    for (int32_t y = 0; y < 20; ++y) {
        Z_GetBitmapRow(src.get(), row.data(), y, src.bm.BytesPerLine);
        // Overwrites 36 of 40 columns and leaves the last four with the painted gradient, so other
        // colours still compete for the 16 entries.
        for (int32_t x = 0; x < 36; ++x) {
            row[3 * x] = 40;
            row[3 * x + 1] = 100;
            row[3 * x + 2] = 200;
        }
        Z_PutBitmapRow(src.get(), row.data(), y, src.bm.BytesPerLine);
    }
    auto has_dominant = [](const BitmapHandle &bm) {
        for (uint32_t i = 0; i < bm.Colors; ++i) {
            const PaletteEntry &e = bm.Palette[i];
            // Each channel is cut to 5 bits and widened by repeating its top bits: 200 >> 3 = 25,
            // and 25 << 3 | 25 >> 2 = 206. In the same way 100 becomes 99 and 40 becomes 41.
            if (e.Red == 206 && e.Green == 99 && e.Blue == 41) return true;  // 5-bit, widened
        }
        return false;
    };
    BitmapHandle plain{}, no_table{}, dominant{};
    ASSERT_EQ(convert(src.get(), &plain, 4, 0), Z_SUCCESS);
    ASSERT_EQ(convert(src.get(), &no_table, 4, Z_COLORRES_NO_MATCH_TABLE), Z_SUCCESS);
    ASSERT_EQ(convert(src.get(), &dominant, 4, Z_COLORRES_DOMINANT_COLORS), Z_SUCCESS);
    // Leaving out the match table changes how pixels are matched and not which colours are chosen.
    EXPECT_TRUE(same_palette(palette_of(plain), no_table.Palette, 16));
    EXPECT_TRUE(has_dominant(dominant));
    // The conversion without a palette table matches through the engine's own cells, so the
    // dominant colour's pixels still find its entry.
    std::vector<uint8_t> out(no_table.BytesPerLine);
    Z_GetBitmapRow(&no_table, out.data(), 3, no_table.BytesPerLine);
    // At 4 bits the leftmost pixel is the high half of the byte, and column 0 lies within the 36
    // columns of the dominant colour.
    const PaletteEntry &first = no_table.Palette[out[0] >> 4];
    EXPECT_TRUE(first.Red == 206 && first.Green == 99 && first.Blue == 41);
    Z_FreeBitmap(&plain);
    Z_FreeBitmap(&no_table);
    Z_FreeBitmap(&dominant);
}

}  // namespace
