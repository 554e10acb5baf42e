// Reading DIBs: headers, colour tables, row orders, bit fields, RLE, YUV, validation and the
// in-place forms.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "dib_builder.h"
#include "orvakit.h"

namespace {

using orva_test::block_of;
using orva_test::build_dib;
using orva_test::DibSpec;
using orva_test::stored_row;

// Packs the first character into the lowest byte, so put_le writes the code into the header in
// reading order: "YUY2" becomes 0x32595559. The uint8_t casts keep a negative char from
// sign-extending over the other bytes.
constexpr uint32_t fourcc(const char s[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Frees the bitmap when the scope ends, also when a failed ASSERT returns early. The destructor
// runs after refused conversions and after an explicit Z_FreeBitmap too, so the tests count on
// Z_FreeBitmap accepting a record that holds nothing. Copying a Bitmap would free the same storage
// twice.
struct Bitmap {
    BitmapHandle bm{};
    ~Bitmap() { Z_FreeBitmap(&bm); }
};

// Splits the built DIB at `off`: header, masks and colour table go in as one range, the pixels as
// the other. The buffer dies on return, so a bitmap that is read afterwards must hold its own copy
// of pixels and palette.
Z_STATUS convert(const DibSpec &layout, BitmapHandle *bm) {
    size_t off = 0;
    std::vector<uint8_t> dib = build_dib(layout, &off);
    return Z_ConvertFromDIBExt(bm, Z_BITMAPHANDLE_SIZE, dib.data(), off, dib.data() + off,
                               dib.size() - off);
}

// Runs one picture through four header sizes and expects the same record, apart from the colour
// count. A 12-byte header has no field for that count, so an 8-bit picture takes the full 256
// entries.
TEST(DibRead, HeaderKindsGiveTheSameBitmap) {
    // 3 x 2 at 8 bits: rows 4 bytes, bottom-up; a 2-colour table.
    const std::vector<uint8_t> pixels = {0, 1, 1, 9, 1, 0, 0, 9};
    for (uint32_t header : {12u, 40u, 108u, 124u}) {
        SCOPED_TRACE(header);
        DibSpec s;
        s.header_size = header;
        s.width = 3;
        s.height = 2;
        s.bpp = 8;
        s.pixels = pixels;
        s.colors_used = header == 12 ? 0 : 2;
        s.palette = {{10, 20, 30, 7}, {40, 50, 60, 7}};
        // The table must be padded to 256 three-byte entries, because the reader assumes that many
        // here. The pixels then start at 12 + 768 = 780; with two entries behind a 40-byte header
        // they start at 48.
        if (header == 12) s.palette.resize(256, PaletteEntry{});
        Bitmap b;
        ASSERT_EQ(convert(s, &b.bm), Z_SUCCESS);
        EXPECT_EQ(b.bm.Width, 3);
        EXPECT_EQ(b.bm.Height, 2);
        EXPECT_EQ(b.bm.BitsPerPixel, 8);
        EXPECT_EQ(b.bm.ViewPerspective, uint32_t{Z_VIEW_BOTTOM_LEFT});
        // 3780 pixels per metre times 0.0254 is 96.01, hence 96 dots per inch. The 12-byte header
        // carries no resolution, and the same 96 is expected as the default.
        EXPECT_EQ(b.bm.XResolution, 96);
        EXPECT_EQ(b.bm.Colors, header == 12 ? 256u : 2u);
        ASSERT_NE(b.bm.Palette, nullptr);
        EXPECT_EQ(b.bm.Palette[1].Red, 60);
        // build_dib writes 0 as the fourth byte of an entry, or leaves it out behind a 12-byte
        // header, so the 7 in the table above never reaches the reader.
        EXPECT_EQ(b.bm.Palette[1].Reserved, 0);
        // Stored row 0 is the first four pixel bytes, {0, 1, 1, 9}, and row 1 the next four; the
        // 9s are padding up to the 4-byte row size.
        EXPECT_EQ(stored_row(&b.bm, 0)[1], 1);
        EXPECT_EQ(stored_row(&b.bm, 1)[0], 1);
    }
}

// The sign of the height changes ViewPerspective and leaves the rows where they are: stored row 0
// still begins with the first pixel byte. One 24-bit pixel takes 3 bytes, padded to 4.
TEST(DibRead, NegativeHeightIsTopDownAndRowsStayInOrder) {
    DibSpec s;
    s.width = 1;
    s.height = -2;
    s.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    Bitmap b;
    ASSERT_EQ(convert(s, &b.bm), Z_SUCCESS);
    EXPECT_EQ(b.bm.ViewPerspective, uint32_t{Z_VIEW_TOP_LEFT});
    EXPECT_EQ(b.bm.Order, uint32_t{Z_ORDER_BGR});
    EXPECT_EQ(stored_row(&b.bm, 0)[0], 1);
    EXPECT_EQ(stored_row(&b.bm, 1)[0], 4);
}

TEST(DibRead, ColourTableIsClampedAndIndexesBeyondItReadZero) {
    DibSpec s;
    s.width = 4;
    s.height = 1;
    s.bpp = 4;
    s.colors_used = 1;
    s.palette = {{1, 2, 3, 0}};
    // The high nibble is the left pixel, so byte 0x0F gives index 0 and then index 15, far beyond
    // the single table entry.
    s.pixels = {0x0F, 0x00, 0, 0};
    Bitmap b;
    ASSERT_EQ(convert(s, &b.bm), Z_SUCCESS);
    EXPECT_EQ(b.bm.Colors, 1u);
    EXPECT_EQ(Z_GetPixelColor(&b.bm, 0, 1), 0u);  // index 15: a zero entry
    // A table cut short by the bytes given is copied as far as it goes.
    s.colors_used = 16;
    // The header now claims 16 entries (64 bytes) while one is present, so `off` is 40 + 4 = 44.
    // The length passed for the header range is what stops the reader from taking pixel bytes as
    // colours.
    size_t off = 0;
    std::vector<uint8_t> dib = build_dib(s, &off);
    Bitmap c;
    ASSERT_EQ(Z_ConvertFromDIBExt(&c.bm, Z_BITMAPHANDLE_SIZE, dib.data(), off, dib.data() + off,
                                  dib.size() - off),
              Z_SUCCESS);
    EXPECT_EQ(c.bm.Palette[0].Red, 3);
    EXPECT_EQ(c.bm.Palette[1].Red, 0);
}

// Each case changes one valid base DIB and names the status it must give. Zero dimensions count as
// a bad parameter, while negative widths and impossible sizes count as a bad format.
TEST(DibRead, RefusedHeaders) {
    struct Case {
        const char *name;
        void (*edit)(DibSpec &);
        Z_STATUS expected;
    };
    const Case cases[] = {
        {"rle8 at 4 bits", [](DibSpec &s) { s.bpp = 4, s.compression = 1; }, Z_ERR_INVALID_FORMAT},
        {"rle4 at 8 bits", [](DibSpec &s) { s.bpp = 8, s.compression = 2; }, Z_ERR_INVALID_FORMAT},
        {"bitfields at 24",
         [](DibSpec &s) {
             // The same masks are accepted at 32 bits in BitfieldsAreNormalised, so the bit count
             // is what gets refused here.
             s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF};
         },
         Z_ERR_INVALID_FORMAT},
        {"YUY2 width 100",
         [](DibSpec &s) { s.width = 100, s.bpp = 16, s.compression = fourcc("YUY2"); },
         Z_ERR_INVALID_FORMAT},
        {"YUY2 at 12 bits",
         [](DibSpec &s) { s.width = 16, s.bpp = 12, s.compression = fourcc("YUY2"); },
         Z_ERR_INVALID_FORMAT},
        {"unknown code", [](DibSpec &s) { s.compression = fourcc("ABCD"); }, Z_ERR_INVALID_FORMAT},
        {"header 64", [](DibSpec &s) { s.header_size = 64; }, Z_ERR_INVALID_FORMAT},
        {"header 16", [](DibSpec &s) { s.header_size = 16; }, Z_ERR_INVALID_FORMAT},
        {"planes 2", [](DibSpec &s) { s.planes = 2; }, Z_ERR_INVALID_FORMAT},
        {"bit count 64", [](DibSpec &s) { s.bpp = 64; }, Z_ERR_INVALID_FORMAT},
        {"bit count 30000", [](DibSpec &s) { s.bpp = 30000; }, Z_ERR_INVALID_FORMAT},
        {"zero width", [](DibSpec &s) { s.width = 0; }, Z_ERR_INVALID_PARAMETER},
        {"zero height", [](DibSpec &s) { s.height = 0; }, Z_ERR_INVALID_PARAMETER},
        {"negative width", [](DibSpec &s) { s.width = -4; }, Z_ERR_INVALID_FORMAT},
        {"height INT_MIN", [](DibSpec &s) { s.height = INT32_MIN; }, Z_ERR_INVALID_FORMAT},
        {"size overflows", [](DibSpec &s) { s.width = 3000000, s.height = 2000000; },
         Z_ERR_INVALID_FORMAT},
        {"too many colours", [](DibSpec &s) { s.bpp = 8, s.colors_used = 257; },
         Z_ERR_INVALID_FORMAT},
        {"absurd colours", [](DibSpec &s) { s.bpp = 1, s.colors_used = 305402420; },
         Z_ERR_INVALID_FORMAT},
        {"zero mask",
         [](DibSpec &s) {
             // Red and green together take all 16 bits, which leaves blue with an empty mask.
             s.bpp = 16, s.compression = 3, s.masks = {0xFF00, 0xFF, 0};
         },
         Z_ERR_INVALID_FORMAT},
        {"overlapping masks",
         [](DibSpec &s) {
             // Green's 0xFFFF covers the low byte that blue's 0xFF also claims.
             s.bpp = 32, s.compression = 3, s.masks = {0xFF0000, 0xFFFF, 0xFF};
         },
         Z_ERR_INVALID_FORMAT},
        {"mask beyond 16 bits",
         [](DibSpec &s) {
             // Red sits in bits 16 to 20, which a 16-bit pixel does not have.
             s.bpp = 16, s.compression = 3, s.masks = {0x1F0000, 0x3E0, 0x1F};
         },
         Z_ERR_INVALID_FORMAT},
        {"rows cut short", [](DibSpec &s) { s.pixels.resize(5); }, Z_ERR_CORRUPT_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DibSpec s;
        s.width = 2;
        s.height = 2;
        // The base picture needs two rows of 8 bytes, so 64 bytes leave room for most edits. The
        // cases that need more, such as YUY2 at width 100 with 400 bytes, still expect a format
        // error, so the header must be judged before the pixel length.
        s.pixels.assign(64, 0);
        c.edit(s);
        Bitmap b;
        EXPECT_EQ(convert(s, &b.bm), c.expected);
        // A refused DIB must leave nothing allocated in the record, or a caller that stops at the
        // error status would leak it.
        EXPECT_FALSE(b.bm.Flags & Z_FLAG_ALLOCATED);
    }
    EXPECT_EQ(Z_ConvertFromDIB(nullptr, Z_BITMAPHANDLE_SIZE, nullptr, nullptr),
              Z_ERR_INVALID_PARAMETER);
    BitmapHandle bm{};
    // The DIB pointer is null as well, so this also fixes the order of the checks: the record size
    // is judged first.
    EXPECT_EQ(Z_ConvertFromDIB(&bm, 160, nullptr, nullptr), Z_ERR_BAD_STRUCT_SIZE);
}

// With no pixel pointer the call reports dimensions and orientation and allocates nothing. The
// buffer is a bare 40-byte header although 8 bits imply 256 colours, and the call takes no length,
// so trying to read the table would run past the buffer. The height comes back as a positive 5,
// its sign moved into ViewPerspective.
TEST(DibRead, NullBitsFillsTheRecordOnly) {
    DibSpec s;
    s.width = 7;
    s.height = -5;
    s.bpp = 8;
    std::vector<uint8_t> dib = build_dib(s);
    BitmapHandle bm{};
    ASSERT_EQ(Z_ConvertFromDIB(&bm, Z_BITMAPHANDLE_SIZE, dib.data(), nullptr), Z_SUCCESS);
    EXPECT_EQ(bm.Width, 7);
    EXPECT_EQ(bm.Height, 5);
    EXPECT_EQ(bm.ViewPerspective, uint32_t{Z_VIEW_TOP_LEFT});
    EXPECT_FALSE(bm.Flags & Z_FLAG_ALLOCATED);
    EXPECT_EQ(bm.Palette, nullptr);
}

// 16- and 32-bit bit fields against the rules restated per pixel.
TEST(DibRead, BitfieldsAreNormalised) {
    struct Case {
        uint16_t bpp;
        std::vector<uint32_t> masks;
        uint32_t pixel;
        uint32_t expected;  // as stored after reading
        uint32_t order;
    };
    // 16-bit results are 5-5-5. In 5-6-5, 0x07C0 holds green 62, which halves to 31 and gives
    // 0x03E0. In 4-4-4, 0x0F80 holds red 15, stretched to 31, and green 8, stretched to 8 * 31 /
    // 15 = 16, giving 0x7E00. 32-bit results hold 8 bits per channel: 10-bit red 0x3FF, green
    // 0x200 and blue 4 lose two bits each and give 0x00FF8001. In the last case green 3 becomes
    // 51, giving 0x00AB3312; the stray 0xF0 lies outside the masks and is dropped.
    const Case cases[] = {
        {16, {0x7C00, 0x3E0, 0x1F}, 0xFFFF, 0xFFFF, Z_ORDER_BGR},         // kept, top bit too
        {16, {0xF800, 0x7E0, 0x1F}, 0xF81F | 0x20, 0x7C1F, Z_ORDER_BGR},  // green low bit dropped
        {16, {0xF800, 0x7E0, 0x1F}, 0x07C0, 0x03E0, Z_ORDER_BGR},
        {16, {0xF00, 0xF0, 0xF}, 0x0F80, (31u << 10) | ((8u * 31 / 15) << 5), Z_ORDER_BGR},
        {16, {0x30, 0xE, 0x1}, 0x3F, (31u << 10) | (31u << 5) | 31u, Z_ORDER_BGR},
        {32, {0xFF0000, 0xFF00, 0xFF}, 0x12345678, 0x12345678, Z_ORDER_BGR},
        {32, {0xFF, 0xFF00, 0xFF0000}, 0x12345678, 0x12345678, Z_ORDER_RGB},  // red low: kept
        // 10-10-10: each channel keeps its top 8 bits; blue, green, red, 0.
        {32,
         {0x3FF00000, 0xFFC00, 0x3FF},
         (0x3FFu << 20) | (0x200u << 10) | 0x004u,
         (0xFFu << 16) | (0x80u << 8) | 0x01u,
         Z_ORDER_BGR},
        // 8 red bits in the top byte, 4-bit green stretched (v * 255 / 15).
        {32,
         {0xFF000000, 0xF, 0xFF00},
         0xAB0012F3,
         (0xABu << 16) | ((3u * 255 / 15) << 8) | 0x12u,
         Z_ORDER_BGR},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(i);
        // The masks are at byte 40 in both layouts. Behind a 40-byte header they add 12 bytes and
        // move the pixels to 52; in a 124-byte header they fall inside it and the pixels start at
        // 124.
        for (uint32_t header : {40u, 124u}) {
            DibSpec s;
            s.header_size = header;
            s.width = 1;
            s.height = 1;
            s.bpp = c.bpp;
            s.compression = 3;
            s.masks = c.masks;
            s.pixels.assign(4, 0);
            // Writes 2 or 4 bytes, low byte first. For a 16-bit pixel the other two zero bytes are
            // the row's padding.
            orva_test::put_le(s.pixels, 0, c.pixel, c.bpp / 8);
            Bitmap b;
            ASSERT_EQ(convert(s, &b.bm), Z_SUCCESS);
            EXPECT_EQ(b.bm.Order, c.order);
            std::vector<uint8_t> row = stored_row(&b.bm, 0);
            // Starts at zero because a 16-bit pixel fills two of the four bytes; the comparison
            // then holds on a little-endian host.
            uint32_t got = 0;
            std::memcpy(&got, row.data(), c.bpp / 8);
            EXPECT_EQ(got, c.expected) << std::hex << got;

            // The in-place form rewrites the block's pixels by the same rules.
            Z_HANDLE h = block_of(build_dib(s));
            Bitmap in_place;
            // Success hands the block to in_place, whose destructor frees it, so `h` must not be
            // freed here.
            ASSERT_EQ(Z_ChangeFromDIB(&in_place.bm, Z_BITMAPHANDLE_SIZE, h), Z_SUCCESS);
            EXPECT_TRUE(in_place.bm.Flags & Z_FLAG_MOVABLE_BLOCK);
            EXPECT_EQ(in_place.bm.Order, c.order);
            EXPECT_EQ(stored_row(&in_place.bm, 0), row);

            // The borrowing form decodes a copy and leaves the caller's block as it was.
            const std::vector<uint8_t> original = build_dib(s);
            Z_HANDLE borrowed = block_of(original);
            {
                Bitmap mirror;
                ASSERT_EQ(Z_MirrorFromDIB(&mirror.bm, Z_BITMAPHANDLE_SIZE, borrowed), Z_SUCCESS);
                // Expected even where the masks need no change, as in the first case: a bit-field
                // DIB is mirrored through a copy, not borrowed.
                EXPECT_FALSE(mirror.bm.Flags & Z_FLAG_USER_STORAGE);
                EXPECT_EQ(stored_row(&mirror.bm, 0), row);
            }
            // Checked after the inner scope has freed the mirror, so a free or a write that
            // reached the caller's block would show up here. The block is still the caller's to
            // release.
            ASSERT_EQ(Z_OsBlockSize(borrowed), original.size());
            EXPECT_EQ(0, std::memcmp(Z_OsBlockLock(borrowed), original.data(), original.size()));
            Z_OsBlockUnlock(borrowed);
            Z_OsBlockFree(borrowed);
        }
    }
}

// ---- Run-length data --------------------------------------------------------------------------

struct RleCase {
    const char *name;
    uint16_t bpp;
    int32_t width, height;
    std::vector<uint8_t> stream;
    Z_STATUS status;
    // Row 0 is the first row the stream codes, which is the bottom of the picture as the heights
    // are positive. Left empty for streams that must be refused.
    std::vector<std::vector<uint8_t>> rows;  // expected pixel values per stored row
};

// Returns one value per pixel and drops the row padding. At 4 bits the even pixel is the high
// nibble, so pixel 4 is the upper half of byte 2.
std::vector<uint8_t> pixels_of(BitmapHandle *bm, int32_t row) {
    std::vector<uint8_t> r = stored_row(bm, row), out;
    for (int32_t x = 0; x < bm->Width; ++x) {
        out.push_back(bm->BitsPerPixel == 8 ? r[x] : (x & 1 ? r[x / 2] & 0xF : r[x / 2] >> 4));
    }
    return out;
}

TEST(DibRead, RunLengthStreams) {
    // In the delta case 1,4 writes a 4 at x 0, then 0,2,1,2 moves one pixel right and two rows on,
    // so the 5 lands at x 2 of row 2. Clipped literals still consume their bytes: four are read
    // and two kept, and the next code is found where it belongs. "delta past the image" succeeds
    // without an end marker because no rows are left, while "no end of bitmap" stops with a row
    // still open and is corrupt.
    const RleCase cases[] = {
        {"runs and end of line",
         8,
         4,
         2,
         {3, 7, 0, 0, 2, 5, 2, 6, 0, 1},
         Z_SUCCESS,
         {{7, 7, 7, 0}, {5, 5, 6, 6}}},
        {"literal with fill byte",
         8,
         4,
         1,
         {0, 3, 1, 2, 3, 0, 1, 9, 0, 1},
         Z_SUCCESS,
         {{1, 2, 3, 9}}},
        {"delta skips pixels and rows",
         8,
         3,
         3,
         {1, 4, 0, 2, 1, 2, 1, 5, 0, 1},
         Z_SUCCESS,
         {{4, 0, 0}, {0, 0, 0}, {0, 0, 5}}},
        {"end of bitmap leaves zeros", 8, 2, 2, {2, 9, 0, 1}, Z_SUCCESS, {{9, 9}, {0, 0}}},
        {"runs clipped at the row end",
         8,
         2,
         2,
         {5, 3, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1},
         Z_SUCCESS,
         {{3, 3}, {1, 2}}},
        {"delta past the image", 8, 2, 2, {1, 1, 0, 2, 0, 9, 1, 2}, Z_SUCCESS, {{1, 0}, {0, 0}}},
        {"rle4 nibbles alternate", 4, 5, 1, {5, 0x12, 0, 1}, Z_SUCCESS, {{1, 2, 1, 2, 1}}},
        // Five literal nibbles take three bytes, so one fill byte follows.
        {"rle4 odd literal",
         4,
         6,
         1,
         {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x60, 0, 1},
         Z_SUCCESS,
         {{1, 2, 3, 4, 5, 6}}},
        {"rle4 four literal nibbles",
         4,
         5,
         1,
         {0, 4, 0x12, 0x34, 1, 0x70, 0, 1},
         Z_SUCCESS,
         {{1, 2, 3, 4, 7}}},
        {"truncated run", 8, 2, 2, {2, 9, 0}, Z_ERR_CORRUPT_DATA, {}},
        {"truncated literal", 8, 4, 1, {0, 4, 1, 2}, Z_ERR_CORRUPT_DATA, {}},
        {"missing fill byte", 8, 4, 1, {0, 3, 1, 2, 3}, Z_ERR_CORRUPT_DATA, {}},
        {"truncated delta", 8, 4, 2, {0, 2, 1}, Z_ERR_CORRUPT_DATA, {}},
        {"no end of bitmap", 8, 2, 2, {2, 9, 0, 0}, Z_ERR_CORRUPT_DATA, {}},
    };
    for (const RleCase &c : cases) {
        SCOPED_TRACE(c.name);
        DibSpec s;
        s.width = c.width;
        s.height = c.height;
        s.bpp = c.bpp;
        s.compression = c.bpp == 8 ? 1 : 2;
        // Taken before the 0xEE bytes are added, so it marks the true end of the stream. The
        // truncated cases rely on it, since otherwise the decoder would find more bytes to go on
        // with.
        s.size_image = static_cast<uint32_t>(c.stream.size());
        // The colour count stays 0, which means a full table, so all 16 or 256 entries must be
        // present for the pixels to begin where the header implies.
        s.palette.assign(size_t{1} << c.bpp, PaletteEntry{});
        s.pixels = c.stream;
        s.pixels.resize(s.pixels.size() + 16, 0xEE);  // bytes beyond the image size are not read
        Bitmap b;
        ASSERT_EQ(convert(s, &b.bm), c.status);
        if (c.status != Z_SUCCESS) continue;
        for (size_t r = 0; r < c.rows.size(); ++r) {
            EXPECT_EQ(pixels_of(&b.bm, static_cast<int32_t>(r)), c.rows[r]) << "row " << r;
        }
    }
}

// The stream is just an end-of-bitmap code for a picture of 60000 * 60000 = 3.6 billion bytes.
// Disk storage must give zeros for rows that were never written, even at offsets beyond the signed
// 32-bit range.
TEST(DibRead, LargeRunLengthPictureWithLittleDataWritesNoRows) {
    uint32_t old_type = 0;
    Z_GetDefaultMemoryType(&old_type);
    ASSERT_EQ(Z_SetDefaultMemoryType(Z_MEM_DISK), Z_SUCCESS);
    DibSpec s;
    s.width = 60000;
    s.height = 60000;
    s.bpp = 8;
    s.compression = 1;
    s.pixels = {0, 1};
    s.size_image = 2;
    Bitmap b;
    // The checks from here on are EXPECT, not ASSERT, so a failure still reaches the line that
    // restores the default memory type for later tests.
    EXPECT_EQ(convert(s, &b.bm), Z_SUCCESS);
    EXPECT_TRUE(b.bm.Flags & Z_FLAG_DISK);
    EXPECT_EQ(stored_row(&b.bm, 59999)[12345], 0);
    Z_SetDefaultMemoryType(old_type);
}

// ---- YUV ---------------------------------------------------------------------------------------

int32_t clamp8(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The two forms, restated: video range scales Y from 16..235, full range takes it as it is.
void expected_bgr(bool full, int y, int u, int v, uint8_t out[3]) {
    if (full) {
        // Thousandths with 500 added, then integer division, which cuts toward zero. For y 100, u
        // 128, v 228, red is 100 + 140700 / 1000 = 240 and green is 100 + (-70900 / 1000) = 30.
        // The order of operations matters because the test compares exact bytes.
        out[2] = clamp8(y + (1402 * (v - 128) + 500) / 1000);
        out[1] = clamp8(y + (-344 * (u - 128) - 714 * (v - 128) + 500) / 1000);
        out[0] = clamp8(y + (1772 * (u - 128) + 500) / 1000);
    } else {
        // No rounding term here: y 235 with neutral chroma gives 1164 * 219 / 1000 = 254, not 255,
        // and y 16 gives 0.
        out[2] = clamp8((1164 * (y - 16) + 1596 * (v - 128)) / 1000);
        out[1] = clamp8((1164 * (y - 16) - 391 * (u - 128) - 813 * (v - 128)) / 1000);
        out[0] = clamp8((1164 * (y - 16) + 2018 * (u - 128)) / 1000);
    }
}

struct YuvCase {
    const char *code;
    uint16_t bits;
    // Picks the equation in expected_bgr. It goes with the code and not with the layout: YV12 and
    // I420 are both planar 12-bit, yet differ here.
    bool full;
    // Offsets of pixel (x, line)'s samples in a frame of width w and height h.
    void (*where)(int x, int line, int w, int h, size_t *y, size_t *u, size_t *v);
    // Smallest pixel size in bytes that holds a whole frame; the test builds exactly this much and
    // then removes one byte.
    size_t (*frame)(int w, int h);
};

// Locates samples when a full luma plane is followed by two chroma planes reduced by `sub` in both
// directions. Chroma rows round up: for 32 x 5 and sub 2, luma takes 160 bytes and each chroma
// plane 16 * 3 = 48, so the second starts at 208. Pixel (5, 3) has luma at 101 and chroma entry 16
// + 2 = 18.
void planar(int x, int line, int w, int h, int sub, bool u_first, size_t *y, size_t *u, size_t *v) {
    const size_t luma = size_t(w) * h, stride = w / sub, rows = (h + sub - 1) / sub;
    const size_t c = size_t(line / sub) * stride + x / sub;
    *y = size_t(line) * w + x;
    *u = luma + (u_first ? 0 : stride * rows) + c;
    *v = luma + (u_first ? stride * rows : 0) + c;
}

const YuvCase kYuv[] = {
    {"YVU9", 9, false,
     [](int x, int l, int w, int h, size_t *y, size_t *u, size_t *v) {
         // Passing false for u_first puts the V plane straight after luma, with U behind it.
         planar(x, l, w, h, 4, false, y, u, v);
     },
     [](int w, int h) { return size_t(w) * h + 2 * size_t(w / 4) * ((h + 3) / 4); }},
    {"IF09", 9, false,
     [](int x, int l, int w, int h, size_t *y, size_t *u, size_t *v) {
         planar(x, l, w, h, 4, false, y, u, v);
     },
     [](int w, int h) { return size_t(w) * h + 2 * size_t(w / 4) * ((h + 3) / 4); }},
    {"I420", 12, false,
     [](int x, int l, int w, int h, size_t *y, size_t *u, size_t *v) {
         planar(x, l, w, h, 2, true, y, u, v);
     },
     [](int w, int h) { return size_t(w) * h + 2 * size_t(w / 2) * ((h + 1) / 2); }},
    {"IYUV", 12, false,
     [](int x, int l, int w, int h, size_t *y, size_t *u, size_t *v) {
         planar(x, l, w, h, 2, true, y, u, v);
     },
     [](int w, int h) { return size_t(w) * h + 2 * size_t(w / 2) * ((h + 1) / 2); }},
    {"YV12", 12, true,
     [](int x, int l, int w, int h, size_t *y, size_t *u, size_t *v) {
         planar(x, l, w, h, 2, false, y, u, v);
     },
     [](int w, int h) { return size_t(w) * h + 2 * size_t(w / 2) * ((h + 1) / 2); }},
    {"YUY2", 16, true,
     [](int x, int l, int w, int, size_t *y, size_t *u, size_t *v) {
         const size_t g = size_t(l) * 2 * w + 4 * (x / 2);
         *y = g + 2 * (x & 1);
         *u = g + 1;
         *v = g + 3;
     },
     [](int w, int h) { return size_t(2) * w * h; }},
    {"UYVY", 16, false,
     [](int x, int l, int w, int, size_t *y, size_t *u, size_t *v) {
         // The same group as YUY2 with luma on the odd bytes and chroma on the even ones.
         const size_t g = size_t(l) * 2 * w + 4 * (x / 2);
         *y = g + 1 + 2 * (x & 1);
         *u = g;
         *v = g + 2;
     },
     [](int w, int h) { return size_t(2) * w * h; }},
    {"cyuv", 16, false,
     [](int x, int l, int w, int, size_t *y, size_t *u, size_t *v) {
         const size_t g = size_t(l) * 2 * w + 4 * (x / 2);
         *y = g + 1 + 2 * (x & 1);
         *u = g;
         *v = g + 2;
     },
     [](int w, int h) { return size_t(2) * w * h; }},
    {"Y42T", 16, false,
     [](int x, int l, int w, int, size_t *y, size_t *u, size_t *v) {
         const size_t g = size_t(l) * 2 * w + 4 * (x / 2);
         *y = g + 1 + 2 * (x & 1);
         *u = g;
         *v = g + 2;
     },
     [](int w, int h) { return size_t(2) * w * h; }},
    {"YVYU", 16, false,
     [](int x, int l, int w, int, size_t *y, size_t *u, size_t *v) {
         // Luma sits as in YUY2, but the two chroma bytes trade places.
         const size_t g = size_t(l) * 2 * w + 4 * (x / 2);
         *y = g + 2 * (x & 1);
         *u = g + 3;
         *v = g + 1;
     },
     [](int w, int h) { return size_t(2) * w * h; }},
    {"Y41P", 12, true,
     [](int x, int l, int w, int, size_t *y, size_t *u, size_t *v) {
         static const int luma[8] = {1, 3, 5, 7, 8, 9, 10, 11};
         // Twelve bytes hold eight pixels. The first four take chroma from bytes 0 and 2, the last
         // four from 4 and 6, and the luma bytes follow the table: pixel 6 reads luma 10, U 4 and
         // V 6. A width of 32 gives 48 bytes per line.
         const size_t g = size_t(l) * (w / 8 * 12) + 12 * (x / 8);
         *y = g + luma[x & 7];
         *u = g + ((x & 7) < 4 ? 0 : 4);
         *v = g + ((x & 7) < 4 ? 2 : 6);
     },
     [](int w, int h) { return size_t(w / 8 * 12) * h; }},
    {"Y41T", 12, true,
     [](int x, int l, int w, int, size_t *y, size_t *u, size_t *v) {
         static const int luma[8] = {1, 3, 5, 7, 8, 9, 10, 11};
         const size_t g = size_t(l) * (w / 8 * 12) + 12 * (x / 8);
         *y = g + luma[x & 7];
         *u = g + ((x & 7) < 4 ? 0 : 4);
         *v = g + ((x & 7) < 4 ? 2 : 6);
     },
     [](int w, int h) { return size_t(w / 8 * 12) * h; }},
    {"Y211", 8, true,
     [](int x, int l, int w, int, size_t *y, size_t *u, size_t *v) {
         // Four bytes cover four pixels, so luma is shared in pairs: pixels 0 and 1 read byte 0,
         // pixels 2 and 3 read byte 2, and all four share one U and one V.
         const size_t g = size_t(l) * w + 4 * (x / 4);
         *y = g + ((x & 2) ? 2 : 0);
         *u = g + 1;
         *v = g + 3;
     },
     [](int w, int h) { return size_t(w) * h; }},
};

TEST(DibRead, YuvCodesDecodeByTheirEquations) {
    // A fixed seed makes a failure repeatable. Random bytes also fall outside the video range,
    // which exercises the clamping at 0 and 255.
    std::mt19937 rng(1234);
    for (const YuvCase &c : kYuv) {
        SCOPED_TRACE(c.code);
        // Width 32 is a multiple of the 8-pixel groups of Y41P and Y41T.
        const int w = 32, h = 5;  // odd height: chroma rows rounded up
        // A YUV DIB may state its own bit count or 24. The frame size is the same for both,
        // because the code sets the layout.
        for (uint16_t bits : {c.bits, uint16_t{24}}) {
            DibSpec s;
            s.width = w;
            s.height = h;
            s.bpp = bits;
            s.compression = fourcc(c.code);
            s.pixels.resize(c.frame(w, h));
            for (uint8_t &b : s.pixels) b = static_cast<uint8_t>(rng());
            Bitmap b;
            ASSERT_EQ(convert(s, &b.bm), Z_SUCCESS);
            ASSERT_EQ(b.bm.BitsPerPixel, 24);
            EXPECT_EQ(b.bm.ViewPerspective, uint32_t{Z_VIEW_BOTTOM_LEFT});
            for (int line = 0; line < h; ++line) {
                // The first picture line is the last stored row.
                std::vector<uint8_t> row = stored_row(&b.bm, h - 1 - line);
                for (int x = 0; x < w; ++x) {
                    size_t y, u, v;
                    c.where(x, line, w, h, &y, &u, &v);
                    uint8_t want[3];
                    expected_bgr(c.full, s.pixels[y], s.pixels[u], s.pixels[v], want);
                    ASSERT_EQ(0, std::memcmp(row.data() + 3 * x, want, 3))
                        << "x " << x << " line " << line;
                }
            }
            s.pixels.pop_back();  // one byte short of the frame
            Bitmap short_frame;
            EXPECT_EQ(convert(s, &short_frame.bm), Z_ERR_CORRUPT_DATA);
        }
    }
}

// ---- The block forms ---------------------------------------------------------------------------

TEST(DibRead, ChangeFromDibUsesTheBlockInPlace) {
    // The pixels need no conversion, so the bitmap takes over the caller's block itself. The data
    // offset is the 40-byte header plus two 4-byte colours, 48, and the block must end up
    // unlocked.
    DibSpec s;
    s.width = 2;
    s.height = 2;
    s.bpp = 8;
    s.colors_used = 2;
    s.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    s.pixels = {1, 0, 0, 0, 0, 1, 0, 0};
    Z_HANDLE h = block_of(build_dib(s));
    Bitmap b;
    ASSERT_EQ(Z_ChangeFromDIB(&b.bm, Z_BITMAPHANDLE_SIZE, h), Z_SUCCESS);
    EXPECT_EQ(b.bm.StorageHandle, h);
    EXPECT_EQ(b.bm.DataOffset, 48u);
    EXPECT_EQ(b.bm.Flags & (Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_MOVABLE_BLOCK),
              Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_MOVABLE_BLOCK);
    EXPECT_EQ(Z_OsBlockLockCount(h), 0);
    ASSERT_NE(b.bm.LevelMap, nullptr);
    EXPECT_EQ(b.bm.LevelMap[200], 200);
    EXPECT_EQ(stored_row(&b.bm, 1)[1], 1);
    // Freed by hand so that the block can be checked while `b` still exists; the destructor then
    // calls Z_FreeBitmap a second time on the emptied record.
    Z_FreeBitmap(&b.bm);
    EXPECT_EQ(Z_OsBlockSize(h), 0u);  // the bitmap freed the block it took over
}

TEST(DibRead, MirrorFromDibBorrowsTheBlock) {
    DibSpec s;
    s.width = 1;
    s.height = 1;
    s.pixels = {1, 2, 3, 0};
    Z_HANDLE h = block_of(build_dib(s));
    {
        // The inner scope ends the bitmap before the block is inspected, which shows that freeing
        // a borrowing bitmap leaves the block alone.
        Bitmap b;
        ASSERT_EQ(Z_MirrorFromDIB(&b.bm, Z_BITMAPHANDLE_SIZE, h), Z_SUCCESS);
        EXPECT_TRUE(b.bm.Flags & Z_FLAG_USER_STORAGE);
        EXPECT_EQ(stored_row(&b.bm, 0)[2], 3);
        const uint8_t pixel[4] = {9, 9, 9, 0};
        // A movable block has no usable address until it is locked, so the row write must stay
        // between lock and unlock.
        const int32_t locked = Z_LockBitmap(&b.bm);
        EXPECT_EQ(Z_PutBitmapRow(&b.bm, pixel, 0, 4), 4);  // writes reach the caller's block
        Z_UnlockBitmap(&b.bm, locked);
    }
    ASSERT_EQ(Z_OsBlockSize(h), 44u);  // still valid after Z_FreeBitmap
    // There is no colour table at 24 bits, so byte 40 is the first pixel byte. It was 1 and now
    // holds the 9 written through the bitmap.
    EXPECT_EQ(static_cast<uint8_t *>(Z_OsBlockLock(h))[40], 9);
    Z_OsBlockUnlock(h);
    Z_OsBlockFree(h);
}

TEST(DibRead, BlockFormsDecodeCompressedDataAndKeepReadsInsideTheBlock) {
    DibSpec s;
    s.width = 2;
    s.height = 1;
    s.bpp = 8;
    s.compression = 1;
    s.colors_used = 1;
    s.palette = {{1, 2, 3, 0}};
    s.pixels = {2, 0, 0, 1};
    s.size_image = 4;
    Z_HANDLE h = block_of(build_dib(s));
    {
        // The mirror has to come first: it leaves `h` with the caller, while the Z_ChangeFromDIB
        // below uses the block up.
        Bitmap b;
        ASSERT_EQ(Z_MirrorFromDIB(&b.bm, Z_BITMAPHANDLE_SIZE, h), Z_SUCCESS);
        EXPECT_FALSE(b.bm.Flags & Z_FLAG_USER_STORAGE);  // decoded into storage of its own
    }
    ASSERT_NE(Z_OsBlockSize(h), 0u);
    Bitmap c;
    ASSERT_EQ(Z_ChangeFromDIB(&c.bm, Z_BITMAPHANDLE_SIZE, h), Z_SUCCESS);
    EXPECT_EQ(Z_OsBlockSize(h), 0u);  // freed after decoding

    // Rows that do not fit in the block, a table beyond it, and the argument checks.
    DibSpec t;
    t.width = 4;
    t.height = 4;
    t.bpp = 8;
    t.colors_used = 1;
    t.palette = {{0, 0, 0, 0}};
    // Four rows of 4 bytes need 16, so the block is one byte short.
    t.pixels.assign(15, 0);
    Z_HANDLE short_rows = block_of(build_dib(t));
    Bitmap d;
    EXPECT_EQ(Z_ChangeFromDIB(&d.bm, Z_BITMAPHANDLE_SIZE, short_rows), Z_ERR_CORRUPT_DATA);
    // After a refusal the block must be unlocked and still belong to the caller, who frees it on
    // the next line.
    EXPECT_EQ(Z_OsBlockLockCount(short_rows), 0);
    Z_OsBlockFree(short_rows);
    t.pixels.clear();
    t.colors_used = 0;
    t.palette.clear();
    std::vector<uint8_t> header_only = build_dib(t);
    // The block forms refuse an incomplete colour table, unlike Z_ConvertFromDIBExt, which copies
    // the entries it is given. Here 256 entries would need 1024 bytes and 100 are there.
    header_only.resize(40 + 100);  // 256 colours claimed, 25 present
    Z_HANDLE short_table = block_of(header_only);
    EXPECT_EQ(Z_MirrorFromDIB(&d.bm, Z_BITMAPHANDLE_SIZE, short_table), Z_ERR_INVALID_FORMAT);
    // The block is still the faulty one, so this status shows that the record size is checked
    // before the DIB is parsed.
    EXPECT_EQ(Z_MirrorFromDIB(&d.bm, 100, short_table), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(Z_MirrorFromDIB(nullptr, Z_BITMAPHANDLE_SIZE, short_table), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_ChangeFromDIB(&d.bm, Z_BITMAPHANDLE_SIZE, 12345), Z_ERR_INVALID_PARAMETER);
    Z_OsBlockFree(short_table);
}

}  // namespace
