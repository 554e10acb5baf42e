// The segment writer: every depth's merging rules, PreserveAlpha, the file variant, refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "pixel_model.h"
#include "rows/segments.h"
#include "support/storage_kinds.h"

namespace orva_test {
namespace {

// With three rows per tile the tiled kinds get tiles of 3, 3 and 1 rows, so the random target row
// can fall in a tile of a single row.
constexpr int32_t kHeight = 7;

// Pixels per aligned column step at `bpp` (the smallest column that starts a byte).
int32_t column_step(int32_t bpp) {
    switch (bpp) {
        case 1:
        case 2:
        case 4:
            // These pixels divide a byte evenly: 8, 4 or 2 of them fill one.
            return 8 / bpp;
        case 3:
        case 5:
        case 6:
        case 7:
            // Eight pixels of bpp bits take exactly bpp bytes, so column 8 starts a byte at each
            // of these depths: at 3 bpp it is byte 3.
            return 8;
        case 12:
            // Two pixels share three bytes, so even columns start a byte and odd ones start in the
            // middle of one.
            return 2;
        default:
            return 1;
    }
}

// What the row must hold after writing `segments` of `buffer` at `col`: every written pixel's bits
// taken from the buffer pixel, in segment order.
void apply_model(std::vector<uint8_t> &row, const std::vector<uint8_t> &buffer, int32_t bpp,
                 uint32_t order, bool preserve, int32_t col,
                 const std::vector<uint32_t> &segments) {
    // The buffer counts from its own pixel 0, which lands at col. As col starts a byte, the two
    // differ by whole bytes and the same bit masks fit both: column 4 at 12 bpp shifts by 6 bytes.
    const uint64_t col_byte = uint64_t(col) * bpp / 8;
    // The bound i + 1 skips a last value that has no partner.
    for (size_t i = 0; i + 1 < segments.size(); i += 2) {
        for (uint32_t p = segments[i]; p < segments[i + 1]; ++p) {
            for (const OwnedBits &b : written_bits(bpp, order, preserve, p)) {
                uint8_t &d = row[col_byte + b.byte];
                // Bits outside the mask keep the row's value. With 0xFF in the row, 0 in the
                // buffer and mask 0x7F the result is 0x80.
                d = uint8_t((d & ~b.mask) | (buffer[b.byte] & b.mask));
            }
        }
    }
}

// ---- Random segments against the model, over every kind and depth ------------------------------

class SegmentWriter : public ::testing::TestWithParam<std::tuple<Storage, int32_t>> {};

TEST_P(SegmentWriter, WritesExactlyThePixelsInsideTheSegments) {
    const auto [kind, bpp] = GetParam();
    const int32_t width = 37;
    KindBitmap k(kind, width, kHeight, bpp);
    ASSERT_EQ(k.status(), Z_SUCCESS);
    BitmapHandle *bm = k.get();
    const uint32_t bpl = bm->BytesPerLine;

    // Twelve seeds run through all combinations of the remainders used below. Seeds 6 and 12
    // preserve alpha in gray order, and 4, 8 and 12 start at a later column.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed * 131 + bpp);
        std::vector<uint8_t> picture = random_bytes(bm->Size, rng);
        // The whole picture is rewritten for each seed, so a failure does not depend on the writes
        // of earlier seeds.
        ASSERT_EQ(Z_PutBitmapRow(bm, picture.data(), 0, bm->Size), int32_t(bm->Size));

        const bool preserve = seed % 2 == 0;
        bm->Order = seed % 3 == 0 ? Z_ORDER_GRAY : Z_ORDER_BGR;
        // Twice the step is a valid start that is not the first one: column 16 at 1 bpp, which
        // leaves room for 21 pixels.
        const int32_t col = seed % 4 == 0 ? 2 * column_step(bpp) : 0;
        const uint32_t room = uint32_t(width - col);
        std::vector<uint32_t> segments;
        const int pairs = 1 + int(rng() % 4);
        for (int i = 0; i < pairs; ++i) {
            // Both ends range over 0..room inclusive, so empty segments and ones that reach the
            // last pixel can occur. They are swapped when reversed, because the writer refuses a
            // start above its end.
            uint32_t s = rng() % (room + 1), e = rng() % (room + 1);
            if (s > e) std::swap(s, e);
            segments.push_back(s);
            segments.push_back(e);
        }
        // Seed 5 starts at column 0, so this is the full row, (0, 37).
        if (seed == 5) segments = {0, room};  // the whole rest of the row
        const int32_t row = int32_t(rng() % kHeight);
        const std::vector<uint8_t> buffer = random_bytes(bpl, rng);

        ASSERT_EQ(Z_PutBitmapRowSegments(bm, buffer.data(), row, col, segments.data(),
                                         uint32_t(segments.size()), preserve),
                  Z_SUCCESS);
        std::vector<uint8_t> expected_row(picture.begin() + row * bpl,
                                          picture.begin() + (row + 1) * bpl);
        apply_model(expected_row, buffer, bpp, bm->Order, preserve, col, segments);
        std::memcpy(picture.data() + row * bpl, expected_row.data(), bpl);
        // Comparing the whole picture also shows that the other rows, and the padding behind pixel
        // 36, were left alone.
        ASSERT_EQ(read_picture(bm), picture) << "row " << row << " col " << col;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SegmentWriter,
                         ::testing::Combine(::testing::ValuesIn(kAllStorage),
                                            ::testing::ValuesIn(kAllDepths)),
                         [](const auto &info) {
                             return std::string(storage_name(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "bpp";
                         });

// ---- Worked examples: ones written over a zero row
// ------------------------------------------------

TEST(SegmentWriter, MasksOfSingleSegments) {
    struct Case {
        int32_t bpp;
        uint32_t s, e;
        std::vector<uint8_t> row;  // leading bytes of the row afterwards
    };
    // The first pixel sits in the highest bits of a byte. For (2, 5) at 1 bpp the start keeps 0x3F
    // and the end keeps 0xF8, and together they give 0x38.
    const Case cases[] = {
        {1, 3, 13, {0x1F, 0xF8, 0x00}},  // bits 4..0 of byte 0, 7..3 of byte 1
        {2, 2, 7, {0x0F, 0xFC, 0x00}},   // pixels 2, 3 and 4, 5, 6
        {1, 8, 16, {0x00, 0xFF, 0x00}},  // whole byte, no mask
        {1, 2, 5, {0x38, 0x00}},         // one byte: both masks combined
        {3, 2, 5, {0x03, 0xFE, 0x00}},   // 3-bit pixels crossing a byte boundary
        {4, 1, 2, {0x0F, 0x00}},         // a single nibble
        {12, 1, 4, {0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},  // odd start: high nibble first
        {12, 0, 3, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},        // single pixel at the end
        {12, 1, 2, {0x00, 0xF0, 0xFF, 0x00}},                    // one odd pixel
        {8, 2, 4, {0x00, 0x00, 0xFF, 0xFF, 0x00}},
        {24, 1, 2, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00}},
        {8, 3, 3, {0x00, 0x00, 0x00, 0x00}},  // empty: nothing written
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + "bpp (" + std::to_string(c.s) + ", " +
                     std::to_string(c.e) + ")");
        KindBitmap k(Storage::Conventional, 16, 1, c.bpp);
        ASSERT_EQ(k.status(), Z_SUCCESS);
        // With ones as the source and a new bitmap that starts as zeros, the row afterwards is the
        // write mask itself.
        const std::vector<uint8_t> ones(k.get()->BytesPerLine, 0xFF);
        const uint32_t seg[] = {c.s, c.e};
        ASSERT_EQ(Z_PutBitmapRowSegments(k.get(), ones.data(), 0, 0, seg, 2, 0), Z_SUCCESS);
        const std::vector<uint8_t> row = read_picture(k.get());
        // Just the leading bytes listed in the case are compared; each list that ends in a zero
        // byte also checks that the write stopped there.
        EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + c.row.size()), c.row);
    }
}

TEST(SegmentWriter, PreserveAlphaKeepsTheAlphaPartOfEachPixel) {
    struct Case {
        int32_t bpp;
        uint32_t order;
        uint32_t preserve;
        std::vector<uint8_t> pixel;  // pixel 1 after writing zeros over 0xFF
    };
    // What is kept depends on depth and order: the top byte at 32 bpp, the top two bytes at 64 and
    // one bit at 16 unless the order is gray. At 24 and 48 bpp the flag changes nothing.
    const Case cases[] = {
        {32, Z_ORDER_BGR, 1, {0, 0, 0, 0xFF}},
        {32, Z_ORDER_BGR, 0, {0, 0, 0, 0}},
        {64, Z_ORDER_BGR, 1, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
        {64, Z_ORDER_BGR, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {16, Z_ORDER_BGR, 1, {0x00, 0x80}},   // bit 15 kept
        {16, Z_ORDER_GRAY, 1, {0x00, 0x00}},  // gray has no alpha bit
        {48, Z_ORDER_BGR, 1, {0, 0, 0, 0, 0, 0}},
        {24, Z_ORDER_BGR, 1, {0, 0, 0}},
    };
    // Memory and file storage must merge alike, although a file has no row address to work on in
    // place.
    for (const Storage kind : {Storage::Conventional, Storage::Disk}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(storage_name(kind)) + " " + std::to_string(c.bpp) +
                         "bpp order " + std::to_string(c.order) + " preserve " +
                         std::to_string(c.preserve));
            KindBitmap k(kind, 4, 2, c.bpp);
            ASSERT_EQ(k.status(), Z_SUCCESS);
            BitmapHandle *bm = k.get();
            // The order is set in the record before the write, since the writer takes it from
            // there to decide whether there is an alpha part.
            bm->Order = c.order;
            const std::vector<uint8_t> full(bm->Size, 0xFF);
            ASSERT_EQ(Z_PutBitmapRow(bm, full.data(), 0, bm->Size), int32_t(bm->Size));
            const std::vector<uint8_t> zeros(bm->BytesPerLine, 0);
            // Pixels 1 and 2 of row 1 are written, so pixel 0 and the whole of row 0 serve as the
            // untouched surroundings.
            const uint32_t seg[] = {1, 3};
            ASSERT_EQ(Z_PutBitmapRowSegments(bm, zeros.data(), 1, 0, seg, 2, c.preserve),
                      Z_SUCCESS);
            const std::vector<uint8_t> got = read_picture(bm);
            // The expected pixel's length doubles as the bytes per pixel, so pixel 1 starts at
            // row1 + px.
            const size_t px = c.pixel.size();
            const uint8_t *row1 = got.data() + bm->BytesPerLine;
            EXPECT_EQ(std::vector<uint8_t>(row1 + px, row1 + 2 * px), c.pixel);      // pixel 1
            EXPECT_EQ(std::vector<uint8_t>(row1 + 2 * px, row1 + 3 * px), c.pixel);  // pixel 2
            EXPECT_EQ(std::vector<uint8_t>(row1, row1 + px), std::vector<uint8_t>(px, 0xFF));
            EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + bm->BytesPerLine),
                      std::vector<uint8_t>(bm->BytesPerLine, 0xFF));
        }
    }
}

TEST(SegmentWriter, SegmentsApplyInOrderAndAnOddLastValueIsIgnored) {
    KindBitmap k(Storage::Conventional, 8, 1, 8);
    ASSERT_EQ(k.status(), Z_SUCCESS);
    const uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // (1, 3), then the overlapping (2, 5), then a lone trailing value (ignored, though it lies
    // beyond the width).
    const uint32_t seg[] = {1, 3, 2, 5, 1000};
    // The count is in values, not pairs, so 5 means two pairs and a rest. The result covers pixels
    // 1..4, and pixel 2, which lies in both, takes the 3 from buffer[2].
    ASSERT_EQ(Z_PutBitmapRowSegments(k.get(), buffer, 0, 0, seg, 5, 0), Z_SUCCESS);
    const std::vector<uint8_t> expected = {0, 2, 3, 4, 5, 0, 0, 0};
    EXPECT_EQ(read_picture(k.get()), expected);
}

TEST(SegmentWriter, ColumnsThatDoNotStartAByteAreRefused) {
    struct Case {
        int32_t bpp;
        int32_t col;
        Z_STATUS expected;
    };
    // The refused columns start inside a byte: at 5 bpp column 4 is at bit 20 and at 12 bpp column
    // 1 is at bit 12. At 24 bpp any column will do; column 5 is byte 15.
    const Case cases[] = {
        {1, 8, Z_SUCCESS},  {1, 3, Z_ERR_INVALID_PARAMETER},
        {2, 4, Z_SUCCESS},  {2, 2, Z_ERR_INVALID_PARAMETER},
        {4, 2, Z_SUCCESS},  {4, 1, Z_ERR_INVALID_PARAMETER},
        {3, 8, Z_SUCCESS},  {5, 4, Z_ERR_INVALID_PARAMETER},
        {12, 2, Z_SUCCESS}, {12, 1, Z_ERR_INVALID_PARAMETER},
        {8, 3, Z_SUCCESS},  {24, 5, Z_SUCCESS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + "bpp col " + std::to_string(c.col));
        // The width of 32 leaves room for column 8 plus 4 pixels, so a refusal here cannot come
        // from the range check.
        KindBitmap k(Storage::Conventional, 32, 1, c.bpp);
        ASSERT_EQ(k.status(), Z_SUCCESS);
        const std::vector<uint8_t> ones(k.get()->BytesPerLine, 0xFF);
        const uint32_t seg[] = {0, 4};
        EXPECT_EQ(Z_PutBitmapRowSegments(k.get(), ones.data(), 0, c.col, seg, 2, 0), c.expected);
        // The bitmap starts as zeros and the source is all ones, so any write before the refusal
        // would be visible.
        if (c.expected != Z_SUCCESS) {
            EXPECT_EQ(read_picture(k.get()), std::vector<uint8_t>(k.get()->Size, 0));
        }
    }
}

// ---- Kernels on plain buffers
// ----------------------------------------------------------------------

TEST(SegmentKernels, ReadTheDestinationOnlyWhereBitsAreKept) {
    using z::rows::segment_layout;
    using z::rows::segment_reads_destination;
    struct Case {
        int32_t bpp;
        uint32_t order;
        bool preserve;
        uint32_t s, e;
        bool reads;
    };
    // A read is needed where a segment starts or ends inside a byte, or where alpha is kept. At 3
    // bpp (0, 8) fills 24 bits and needs none, while (0, 7) stops at bit 21. At 12 bpp (1, 6)
    // starts at bit 12 and (2, 5) stops at bit 60, both in mid-byte.
    const Case cases[] = {
        {1, 0, false, 8, 16, false}, {1, 0, false, 3, 16, true},  {1, 0, false, 8, 13, true},
        {4, 0, false, 2, 6, false},  {3, 0, false, 0, 8, false},  {3, 0, false, 0, 7, true},
        {12, 2, false, 2, 6, false}, {12, 2, false, 1, 6, true},  {12, 2, false, 2, 5, true},
        {8, 0, true, 0, 9, false},   {16, 1, true, 0, 3, true},   {16, 2, true, 0, 3, false},
        {32, 1, true, 0, 3, true},   {32, 1, false, 0, 3, false}, {48, 1, true, 0, 3, false},
        {64, 1, true, 0, 3, true},
    };
    for (const Case &c : cases) {
        // The answer follows from the layout and the two bounds alone, so no bitmap is needed.
        EXPECT_EQ(segment_reads_destination(segment_layout(c.bpp, c.order, c.preserve), c.s, c.e),
                  c.reads)
            << c.bpp << "bpp (" << c.s << ", " << c.e << ")";
    }
}

}  // namespace
}  // namespace orva_test
