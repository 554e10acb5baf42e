// Run-length row codec: byte tables, encoder against a bit-by-bit reference, decoder bounds,
// run-list splicing, and the six exports.
#include "rows/rle_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "orvakit/runs.h"

namespace z::rows {
namespace {

using Runs = std::vector<uint16_t>;

// Tests the run-length codec on three levels: the row encoder and decoder, the functions that cut
// and splice run lists, and the exported calls on buffers of encoded rows. In a run list even
// positions hold 0-pixels and odd ones 1-pixels, and a run too long for 16 bits is split by a
// zero-length run of the other value. Two slow references, reference_encode and reference_pixels,
// apply these rules bit by bit and judge the results on random input. The known encoder rows also
// go through reference_encode, so the reference is itself held to fixed answers.
uint32_t get_bit(const uint8_t *row, uint64_t p) { return (row[p >> 3] >> (7 - (p & 7))) & 1u; }

// Pixel p is bit 7 - p % 8 of byte p / 8. Pixel 10 gives byte 1 and mask 0x20, and the other seven
// bits keep their values.
void put_bit(uint8_t *row, uint64_t p, uint32_t v) {
    const auto mask = static_cast<uint8_t>(0x80u >> (p & 7));
    row[p >> 3] = static_cast<uint8_t>(v ? row[p >> 3] | mask : row[p >> 3] & ~mask);
}

Runs encode(const uint8_t *src, uint32_t start_bit, uint32_t pixels) {
    // encode_row is not told a capacity, so the vector starts at the worst case for this many
    // pixels and is trimmed to the returned count.
    Runs runs(max_run_count(pixels));
    runs.resize(encode_row(src, start_bit, pixels, runs.data()));
    return runs;
}

Runs encode(const std::vector<uint8_t> &src, uint32_t start_bit, uint32_t pixels) {
    return encode(src.data(), start_bit, pixels);
}

// The encoding rules applied literally: each byte is split into runs bit by bit, the bits in
// front of the first pixel count as 0, and a run is closed before a byte would take it past 65535.
Runs reference_encode(const uint8_t *src, uint32_t start_bit, uint32_t pixels) {
    // Only the low three bits of the start bit count. A start of 8 * 1000 + 4 still reads the
    // first byte of src, from bit 4.
    const uint32_t lead = start_bit & 7;
    const uint64_t bits = uint64_t{lead} + pixels;
    Runs out;
    // Starts below zero so that the ignored bits in front, counted as 0-pixels, cancel out. For
    // 0x1F from bit 3 the three leading bits bring it from -3 to 0, and the list becomes {0, 5}.
    int64_t open = -static_cast<int64_t>(lead);
    uint32_t value = 0;
    for (uint64_t b = 0; b * 8 < bits; ++b) {
        const uint32_t avail = static_cast<uint32_t>(std::min<uint64_t>(8, bits - b * 8));
        // Runs are gathered per byte because the splitting rule looks at whole byte runs: one is
        // never divided between two entries of the list.
        std::vector<std::pair<uint32_t, uint32_t>> byte_runs;  // value, length
        for (uint32_t j = 0; j < avail; ++j) {
            const uint32_t v = (b == 0 && j < lead) ? 0 : (src[b] >> (7 - j)) & 1u;
            if (!byte_runs.empty() && byte_runs.back().first == v) {
                ++byte_runs.back().second;
            } else {
                byte_runs.push_back({v, 1});
            }
        }
        for (size_t i = 0; i < byte_runs.size(); ++i) {
            const auto [v, len] = byte_runs[i];
            // Only the first run of a byte can continue the open one. Each later run in the byte
            // has a different value from the run before it, so it always closes one.
            if (i == 0 && v == value) {
                // With 65528 zeros open, a byte of 8 more would make 65536. The run is therefore
                // closed at 65528, a zero-length 1-run follows, and counting restarts at 0 with
                // the same value.
                if (open + len > 65535) {
                    out.push_back(static_cast<uint16_t>(open));
                    out.push_back(0);
                    open = 0;
                }
                open += len;
            } else {
                out.push_back(static_cast<uint16_t>(open));
                open = len;
                value = v;
            }
        }
    }
    // The open run is always written, so a row without pixels still gives one entry, {0}.
    out.push_back(static_cast<uint16_t>(open));
    return out;
}

// Pixel p of the row a run list describes; past the end of the list 0.
std::vector<uint8_t> reference_pixels(const Runs &runs, uint64_t start, uint64_t count) {
    // Starting from zeros gives the pixels behind the end of the list their value without further
    // code.
    std::vector<uint8_t> px(count, 0);
    uint64_t pos = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        for (uint32_t j = 0; j < runs[i]; ++j, ++pos) {
            // The position in the list decides the value, so a zero-length run still flips it for
            // the runs behind it.
            if (pos >= start && pos < start + count) px[pos - start] = i & 1;
        }
    }
    return px;
}

// Spreads the pixels to one byte each, so rows with different start bits can be compared as plain
// vectors.
std::vector<uint8_t> pixels_of(const uint8_t *row, uint64_t start, uint64_t count) {
    std::vector<uint8_t> px(count);
    for (uint64_t p = 0; p < count; ++p) px[p] = static_cast<uint8_t>(get_bit(row, start + p));
    return px;
}

// A seeded row of `bits` pixels made of runs of random lengths: mostly short (glyph-like),
// sometimes hundreds, now and then longer than one run can hold; every fourth row is noise.
std::vector<uint8_t> random_row(uint64_t bits, uint32_t seed) {
    std::mt19937 rng(seed);
    // The 8 spare bytes let callers read past the last pixel, as the export test does when it
    // copies whole 32-bit padded rows.
    std::vector<uint8_t> row((bits + 7) / 8 + 8);
    for (auto &b : row) b = static_cast<uint8_t>(rng());  // junk around the pixels
    if (seed % 4 == 3) return row;
    uint32_t v = rng() & 1u;
    for (uint64_t p = 0; p < bits;) {
        const uint32_t kind = rng() % 100;
        // Of 100 draws, 80 give 1..12 pixels, 17 give up to 900, and 3 give up to 140000, which is
        // long enough to need two splits.
        uint64_t len = kind < 80   ? 1 + rng() % 12
                       : kind < 97 ? 1 + rng() % 900
                                   : 1 + rng() % 140000;
        // Clipped at the end of the row, so the bits behind the last pixel keep their random
        // values. The loop also moves p on to the start of the next run.
        for (uint64_t e = std::min(bits, p + len); p < e; ++p) put_bit(row.data(), p, v);
        v ^= 1u;
    }
    return row;
}

// Runs are well formed: alternate from a 0-run, no zero-length run except first or as a split.
void expect_well_formed(const Runs &runs, uint64_t pixels, const std::string &where) {
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_FALSE(runs.empty()) << where;
    uint64_t sum = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        sum += runs[i];
        if (i > 0 && runs[i] == 0) {
            // The encoder adds at most 8 pixels at a time and splits only when the sum would pass
            // 65535, so a split run holds at least 65528. The functions that edit run lists split
            // at 65535, which passes as well.
            EXPECT_GE(runs[i - 1], 65528u) << where << " run " << i;
            EXPECT_LT(i + 1, runs.size()) << where << " trailing 0-length run";
        }
    }
    // Catches lost or doubled pixels at a split, which the checks on single runs can't see.
    EXPECT_EQ(sum, pixels) << where;
}

// ---- Byte tables ------------------------------------------------------------------------------

TEST(RleByteTables, EveryByteRebuildsFromItsRuns) {
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t count = kByteRunCount[v];
        ASSERT_GE(count, 1u);
        ASSERT_LE(count, 8u);
        uint32_t rebuilt = 0;
        uint32_t pos = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t len = kByteRunLengths[v][i];
            ASSERT_GE(len, 1u) << v;
            // Unlike a row, a byte's entry has no zero-length run in front: its first run takes
            // the value of the top bit, and the values alternate from there.
            const uint32_t bit = ((v >> 7) ^ i) & 1u;
            for (uint32_t j = 0; j < len; ++j, ++pos) rebuilt |= bit << (7 - pos);
        }
        EXPECT_EQ(pos, 8u) << v;
        EXPECT_EQ(rebuilt, v);
        // Entries behind the last run have to be zero.
        for (uint32_t i = count; i < 8; ++i) EXPECT_EQ(kByteRunLengths[v][i], 0u) << v;
    }
    EXPECT_EQ(kByteRunCount[0x5A], 7u);
    // 0x5A is 01011010, so the runs are 0, 1, 0, 11, 0, 1, 0: seven lengths with the 2 in the
    // middle.
    const std::array<uint8_t, 8> runs_5a{1, 1, 1, 2, 1, 1, 1, 0};
    EXPECT_EQ(kByteRunLengths[0x5A], runs_5a);
}

// ---- Encoder ----------------------------------------------------------------------------------

struct EncodeCase {
    const char *name;
    std::vector<uint8_t> src;
    uint32_t start_bit;
    uint32_t pixels;
    Runs expected;
};

std::vector<uint8_t> filled(size_t bytes, uint8_t v) { return std::vector<uint8_t>(bytes, v); }

TEST(RleEncode, KnownRows) {
    // The long rows show where splits fall. 65535 zeros are 8191 full bytes (65528) plus 7 pixels
    // and just fit; one more pixel makes the last byte full, and the run is split in front of it.
    // From bit 5 the first byte adds only 3 pixels, so the split comes at 65531 instead of 65528.
    const std::vector<EncodeCase> cases = {
        {"0x0F", {0x0F}, 0, 8, {4, 4}},
        {"0xF0", {0xF0}, 0, 8, {0, 4, 4}},
        {"100 zeros", filled(16, 0x00), 0, 100, {100}},
        {"100 ones", filled(16, 0xFF), 0, 100, {0, 100}},
        {"one 1-pixel", {0x80}, 0, 1, {0, 1}},
        {"no pixels", {0xFF}, 0, 0, {0}},
        {"no pixels after start bit", {0xFF}, 5, 0, {0}},
        {"start bit 3 on 0x1F", {0x1F}, 3, 5, {0, 5}},
        {"pixels in front are ignored", {0xFF}, 3, 5, {0, 5}},
        {"start bit 3 on 0xE0", {0xE0}, 3, 5, {5}},
        {"start bit and partial byte", {0xF7}, 3, 3, {0, 1, 1, 1}},
        {"higher start bits ignored", {0x0F}, 8 * 1000 + 4, 4, {0, 4}},
        {"start bit across bytes", {0x01, 0x80}, 7, 3, {0, 2, 1}},
        {"65535 zeros fit one run", filled(8192, 0x00), 0, 65535, {65535}},
        {"65536 zeros split at a byte", filled(8192, 0x00), 0, 65536, {65528, 0, 8}},
        {"70000 zeros", filled(8750, 0x00), 0, 70000, {65528, 0, 4472}},
        {"70000 ones", filled(8750, 0xFF), 0, 70000, {0, 65528, 0, 4472}},
        {"70000 zeros from bit 5", filled(8752, 0x00), 5, 70000, {65531, 0, 4469}},
        {"140000 zeros", filled(17500, 0x00), 0, 140000, {65528, 0, 65528, 0, 8944}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encode(c.src, c.start_bit, c.pixels), c.expected) << c.name;
        // Holds the reference to the same answers, as the random tests below have nothing else to
        // go by.
        EXPECT_EQ(reference_encode(c.src.data(), c.start_bit, c.pixels), c.expected) << c.name;
    }
}

TEST(RleEncode, SplitRunEndingInMixedByte) {
    // 65530 zeros then ones: the byte holding the change adds 2 zeros to a run of 65528.
    std::vector<uint8_t> row(8200, 0xFF);
    std::memset(row.data(), 0, 8191);
    // 8191 zero bytes make 65528 zeros, and 0x3F adds 2 more before its ones. 65530 still fits one
    // run, so there is no split, and 65600 - 65530 = 70 ones follow.
    row[8191] = 0x3F;
    EXPECT_EQ(encode(row, 0, 65600), (Runs{65530, 70}));
    row[8191] = 0x00;
    // Now byte 8191 adds 8 zeros and would reach 65536, so the run splits at 65528. The new run
    // takes those 8 and the single leading zero of 0x7F, which makes 9, and 63 ones remain.
    row[8192] = 0x7F;  // 65537 zeros
    EXPECT_EQ(encode(row, 0, 65600), (Runs{65528, 0, 9, 63}));
}

TEST(RleEncode, MatchesBitByBitReferenceOnRandomRows) {
    const uint32_t widths[] = {1,  7,  8,    9,     31,    32,    33,    63,
                               64, 65, 1000, 65535, 65536, 70000, 140000};
    uint32_t seed = 1;
    for (uint32_t width : widths) {
        for (int rep = 0; rep < 8; ++rep, ++seed) {
            // Since 5 and 8 share no factor, the eight consecutive seeds of a width cover each
            // start bit from 0 to 7 once.
            const uint32_t start_bit = seed * 5 % 8;
            // The 8 extra pixels leave room for the largest start bit.
            const auto row = random_row(uint64_t{width} + 8, seed);
            const Runs fast = encode(row, start_bit, width);
            const std::string where = "width " + std::to_string(width) + " seed " +
                                      std::to_string(seed) + " start " + std::to_string(start_bit);
            ASSERT_EQ(fast, reference_encode(row.data(), start_bit, width)) << where;
            expect_well_formed(fast, width, where);
        }
    }
}

TEST(RleEncode, NeverWritesPastTheBoundNorReadsPastTheRow) {
    // An alternating row reaches the bound exactly; the buffers are exactly as large as allowed.
    for (uint32_t pixels : {1u, 2u, 7u, 8u, 9u, 33u, 4096u}) {
        for (uint32_t start_bit : {0u, 1u, 7u}) {
            const size_t bytes = (start_bit + pixels + 7) / 8;
            std::unique_ptr<uint8_t[]> src(new uint8_t[bytes]);
            // 0x55 is 01010101, so neighbouring pixels differ and each run is one pixel long.
            std::memset(src.get(), 0x55, bytes);
            std::unique_ptr<uint16_t[]> out(new uint16_t[max_run_count(pixels)]);
            const uint32_t n = encode_row(src.get(), start_bit, pixels, out.get());
            EXPECT_LE(n, max_run_count(pixels));
            // An odd start bit lands on a 1-pixel, which adds the zero-length run in front: pixels
            // + 1 entries, the full bound. From an even start bit the list is one entry shorter.
            if (start_bit % 2 == 1) {
                EXPECT_EQ(n, max_run_count(pixels)) << pixels;
            }
        }
    }
}

// ---- Decoder ----------------------------------------------------------------------------------

class RleRoundTrip : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RleRoundTrip, EncodeThenDecodeRestoresThePixels) {
    const uint32_t width = GetParam();
    for (uint32_t seed = 100; seed < 108; ++seed) {
        std::mt19937 rng(seed);
        const uint32_t start_bit = rng() % 8;
        const auto row = random_row(uint64_t{width} + 8, seed + width);
        const Runs runs = encode(row, start_bit, width);
        const std::string where = "seed " + std::to_string(seed);

        // One byte more than the row needs, as a guard against writing past the last byte.
        std::vector<uint8_t> out((width + 7) / 8 + 1, 0xA5);
        decode_row(runs.data(), static_cast<uint32_t>(runs.size()), 0, width, out.data());
        EXPECT_EQ(pixels_of(out.data(), 0, width), pixels_of(row.data(), start_bit, width))
            << where;
        // The unused low bits of the last byte must be cleared, although the buffer held 0xA5
        // before the call.
        for (uint32_t p = width; p < (width + 7) / 8 * 8; ++p) {
            EXPECT_EQ(get_bit(out.data(), p), 0u) << where << " pad bit " << p;
        }
        EXPECT_EQ(out.back(), 0xA5) << where;

        const uint32_t from = rng() % width;
        const uint32_t count = 1 + rng() % (width - from);
        // Decodes a piece that starts inside the row. Its first pixel goes to bit 0 of the output,
        // and the buffer is large enough because count never exceeds width.
        decode_row(runs.data(), static_cast<uint32_t>(runs.size()), from, count, out.data());
        EXPECT_EQ(pixels_of(out.data(), 0, count), pixels_of(row.data(), start_bit + from, count))
            << where << " from " << from << " count " << count;
    }
}

// The long widths sit at the limit of a single run (65535), one above it, and where the encoder
// needs one and two splits.
INSTANTIATE_TEST_SUITE_P(Widths, RleRoundTrip,
                         ::testing::Values(1u, 7u, 8u, 9u, 31u, 32u, 33u, 65535u, 65536u, 70000u,
                                           140000u));

struct DecodeCase {
    const char *name;
    Runs runs;
    // Counted in pixels of the row that the runs describe, not in list entries.
    uint32_t start;
    uint32_t pixels;
};

TEST(RleDecode, KnownAndHostileRunListsStayInBounds) {
    // The lists need not match the requested pixels: they may end early, run far past the end, or
    // consist of zero-length runs only. In "start inside the last run" the row ends at pixel 14,
    // so pixels 12 and 13 are ones and the other 14 are zeros. In "split runs" the request takes
    // the last 5 pixels of one 65535 run and 35 of the next, and all 40 are ones.
    const std::vector<DecodeCase> cases = {
        {"4 4 from pixel 2", {4, 4}, 2, 4},
        {"0 1", {0, 1}, 0, 1},
        {"runs longer than the row", {3, 65535, 65535, 65535}, 0, 20},
        {"runs shorter than the row", {1, 2, 3}, 0, 100},
        {"a 1-run past the row end", {0, 65535}, 0, 13},
        {"start beyond all runs", {5, 5}, 40, 16},
        {"start inside the last run", {5, 9}, 12, 16},
        {"zero-length runs only", Runs(1000, 0), 0, 9},
        {"split runs", {0, 65535, 0, 65535, 0, 9}, 65530, 40},
        {"empty list", {}, 0, 9},
        {"start lands on a run boundary", {4, 4, 4}, 8, 8},
    };
    for (const auto &c : cases) {
        const size_t bytes = (c.pixels + 7) / 8;
        std::unique_ptr<uint8_t[]> dest(new uint8_t[bytes]);  // exact size: overruns fault
        std::memset(dest.get(), 0xA5, bytes);
        decode_row(c.runs.data(), static_cast<uint32_t>(c.runs.size()), c.start, c.pixels,
                   dest.get());
        // Read back from a buffer filled with 0xA5, so a pixel that the decoder leaves out shows
        // up as a difference.
        EXPECT_EQ(pixels_of(dest.get(), 0, c.pixels), reference_pixels(c.runs, c.start, c.pixels))
            << c.name;
        for (uint32_t p = c.pixels; p < bytes * 8; ++p) EXPECT_EQ(get_bit(dest.get(), p), 0u);
    }
    uint8_t byte = 0;
    const Runs four{4, 4};
    // Pixels 2..5 of four zeros and four ones are 0, 0, 1, 1, which packs to 0x30.
    decode_row(four.data(), 2, 2, 4, &byte);
    EXPECT_EQ(byte, 0x30);

    uint8_t row[3] = {0xFF, 0xFF, 0xFF};
    // A null list counts as a row of zeros even though 7 runs are announced.
    decode_row(nullptr, 7, 0, 20, row);  // a row without data
    EXPECT_EQ(row[0] | row[1] | row[2], 0);
    decode_row(four.data(), 2, 0, 0, nullptr);  // no pixels: nothing touched
}

TEST(RleDecode, RandomHostileListsAgainstReference) {
    std::mt19937 rng(77);
    for (int rep = 0; rep < 300; ++rep) {
        Runs runs(rng() % 40);
        // One run in four is any 16-bit length and the rest are below 20, zero included, so
        // requests meet both huge runs and runs that only flip the value.
        for (auto &r : runs) r = static_cast<uint16_t>(rng() % 4 == 0 ? rng() : rng() % 20);
        const uint32_t start = rng() % 300;
        const uint32_t pixels = rng() % 300;
        // Exactly as large as the row, except that a request for no pixels still gets one byte to
        // point at.
        std::unique_ptr<uint8_t[]> dest(new uint8_t[(pixels + 7) / 8 + (pixels == 0)]);
        decode_row(runs.data(), static_cast<uint32_t>(runs.size()), start, pixels, dest.get());
        ASSERT_EQ(pixels_of(dest.get(), 0, pixels), reference_pixels(runs, start, pixels))
            << "rep " << rep;
    }
}

// ---- Run lists --------------------------------------------------------------------------------

RunSpan span(const Runs &r) { return RunSpan{r.data(), static_cast<uint32_t>(r.size())}; }

// Works in two passes, as cut() and splice() do: a null buffer with capacity 0 asks for the number
// of runs, and the second call fills a buffer of exactly that size. Both calls must report the
// same number.
Runs zero_row(uint32_t width) {
    Runs out(zero_row_runs(width, nullptr, 0));
    EXPECT_EQ(zero_row_runs(width, out.data(), static_cast<uint32_t>(out.size())), out.size());
    return out;
}

// Returns the runs of `length` pixels from pixel `start`, counted from a 0-run again. Pixels
// behind the end of the list are zeros.
Runs cut(const Runs &runs, uint32_t start, uint32_t length) {
    Runs out(cut_runs(span(runs), start, length, nullptr, 0));
    EXPECT_EQ(cut_runs(span(runs), start, length, out.data(), static_cast<uint32_t>(out.size())),
              out.size());
    return out;
}

// Replaces `pixels` pixels of the row from `col` on with those of the insert, whose length need
// not match: it is cut off or filled up with zeros.
Runs splice(const Runs &row, const Runs &insert, uint32_t col, uint32_t pixels) {
    Runs out(splice_runs(span(row), span(insert), col, pixels, nullptr, 0));
    EXPECT_EQ(splice_runs(span(row), span(insert), col, pixels, out.data(),
                          static_cast<uint32_t>(out.size())),
              out.size());
    return out;
}

TEST(RleRunLists, ZeroRows) {
    EXPECT_EQ(zero_row(0), (Runs{0}));
    EXPECT_EQ(zero_row(100), (Runs{100}));
    EXPECT_EQ(zero_row(65535), (Runs{65535}));
    // Splits here come at the full 65535, not at a byte boundary as in the encoder, because no
    // bytes are involved.
    EXPECT_EQ(zero_row(65536), (Runs{65535, 0, 1}));
    EXPECT_EQ(zero_row(140000), (Runs{65535, 0, 65535, 0, 8930}));
}

// The ones of this row are pixels 10..19. A cut of 10 from pixel 15 therefore holds 5 ones and 5
// zeros, {0, 5, 5}, and a cut that leaves the row at pixel 100 simply goes on with zeros.
TEST(RleRunLists, CutKnownRanges) {
    const Runs row{10, 10, 80};
    struct Case {
        uint32_t start, length;
        Runs expected;
    } cases[] = {
        {3, 5, {5}},         {12, 4, {0, 4}}, {5, 10, {5, 5}}, {0, 100, {10, 10, 80}},
        {15, 10, {0, 5, 5}}, {90, 30, {30}},  {200, 5, {5}},   {10, 0, {0}},
        {19, 2, {0, 1, 1}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cut(row, c.start, c.length), c.expected) << c.start << "+" << c.length;
    }
    EXPECT_EQ(cut({}, 0, 70000), (Runs{65535, 0, 4465}));  // a row without data
    const Runs wide{0, 65528, 0, 4472};                    // 70000 1-pixels as encoded
    // The cut leaves 65518 ones in front of the split and 4472 behind it. They are joined to 69990
    // and split anew at 65535, which leaves 4455.
    EXPECT_EQ(cut(wide, 10, 69990), (Runs{0, 65535, 0, 4455}));
}

TEST(RleRunLists, SpliceKnownRows) {
    EXPECT_EQ(splice({32}, {0, 16}, 8, 16), (Runs{8, 16, 8}));
    const uint8_t zero_byte = 0;
    // Zeros over pixels 16..23 shorten the ones to 10..15 and merge with the zeros behind them:
    // 100 - 16 = 84.
    EXPECT_EQ(splice({10, 10, 80}, encode(&zero_byte, 0, 8), 16, 8), (Runs{10, 6, 84}));
    // Ones at 4..11 overlap the ones at 10..19, and the two join into a single run of 16.
    EXPECT_EQ(splice({10, 10, 80}, {0, 8}, 4, 8), (Runs{4, 16, 80}));
    EXPECT_EQ(splice({10}, {0, 4}, 20, 4), (Runs{20, 4}));      // row shorter than col
    EXPECT_EQ(splice({0, 10}, {3}, 2, 8), (Runs{0, 2, 8}));     // insert shorter
    EXPECT_EQ(splice({0, 10}, {0, 50}, 0, 10), (Runs{0, 10}));  // insert longer
    // The 65000 zeros of the row and the 600 of the insert make 65600, one run too long for an
    // entry, hence 65535, 0 and 65.
    EXPECT_EQ(splice({65000, 1000, 100}, {600, 400}, 65000, 1000), (Runs{65535, 0, 65, 400, 100}));
}

TEST(RleRunLists, CapacityIsNeverExceeded) {
    const Runs row{1, 1, 1, 1, 1, 1, 1, 1};
    // The result is 0 1 1 0 0 1 0 1, which takes 6 runs.
    const uint32_t needed = splice_runs(span(row), span({0, 1, 1}), 2, 3, nullptr, 0);
    for (uint32_t capacity = 0; capacity < needed; ++capacity) {
        // The pointer is never null here, not even for capacity 0, because a null buffer asks for
        // the size and would not report an overflow.
        std::unique_ptr<uint16_t[]> out(new uint16_t[capacity + (capacity == 0)]);
        EXPECT_EQ(splice_runs(span(row), span({0, 1, 1}), 2, 3, out.get(), capacity),
                  kRunsOverflow);
        // The whole row takes 8 runs, so each capacity tried here is too small for the cut as
        // well.
        EXPECT_EQ(cut_runs(span(row), 0, 8, out.get(), capacity), kRunsOverflow);
    }
    // This row needs 5 runs, one more than the 4 offered.
    EXPECT_EQ(zero_row_runs(140000, Runs(4).data(), 4), kRunsOverflow);
}

TEST(RleRunLists, RandomSpliceAndCutMatchPixelEdits) {
    std::mt19937 rng(9);
    for (int rep = 0; rep < 200; ++rep) {
        // Every tenth row may be up to 200000 pixels wide, to bring in runs that need splitting.
        const uint32_t width = 1 + rng() % (rep % 10 == 0 ? 200000 : 300);
        const auto a = random_row(width, 1000 + rep);
        const auto b = random_row(width, 2000 + rep);
        const Runs row = encode(a, 0, width);
        const uint32_t col = rng() % width;
        const uint32_t count = 1 + rng() % (width - col);
        const Runs insert = encode(b, 0, count);
        const std::string where = "rep " + std::to_string(rep);

        const Runs spliced = splice(row, insert, col, count);
        auto expected = pixels_of(a.data(), 0, width);
        for (uint32_t p = 0; p < count; ++p) {
            expected[col + p] = static_cast<uint8_t>(get_bit(b.data(), p));
        }
        ASSERT_EQ(reference_pixels(spliced, 0, width), expected) << where;
        expect_well_formed(spliced, width, where);
        for (size_t i = 1; i + 1 < spliced.size(); ++i) {
            if (spliced[i] == 0) {
                // Stricter than expect_well_formed: a splice has to join the encoder's shorter
                // split runs and close a run only when it is completely full. The first entry is
                // left out, since a row that starts with a 1-pixel has a zero there.
                EXPECT_EQ(spliced[i - 1], 65535u) << where;
            }
        }

        const Runs piece = cut(row, col, count);
        ASSERT_EQ(reference_pixels(piece, 0, count), pixels_of(a.data(), col, count)) << where;
        // Joined and split again as needed, the runs of the piece must still add up to exactly
        // `count` pixels.
        expect_well_formed(piece, count, where);
    }
}

// ---- Exports ----------------------------------------------------------------------------------

std::vector<uint8_t> encoded(const Runs &runs) {
    std::vector<uint8_t> out(4 + 2 * runs.size());
    const auto count = static_cast<uint32_t>(runs.size());
    std::memcpy(out.data(), &count, 4);
    std::memcpy(out.data() + 4, runs.data(), 2 * runs.size());
    return out;
}

// Rows lie directly behind each other, so a row can start at an address that is not a multiple of
// 4.
std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>> &rows) {
    std::vector<uint8_t> out;
    for (const auto &r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
}

TEST(RleExports, NullPointersAndNegativeCounts) {
    uint8_t buf[64] = {};
    uint8_t *p = buf;
    // The calls run while the table is being filled, in the order written. The loop over buf
    // afterwards shows that no refused call wrote anything.
    const struct {
        const char *name;
        int32_t result;
    } cases[] = {
        {"CompressRow dest", Z_CompressRow(nullptr, p, 0, 8)},
        {"CompressRow src", Z_CompressRow(p, nullptr, 0, 8)},
        {"CompressRow too many pixels", Z_CompressRow(p, p, 0, 0x80000000u)},
        {"CompressRows dest", Z_CompressRows(nullptr, p, 8, 1)},
        {"CompressRows src", Z_CompressRows(p, nullptr, 8, 1)},
        {"CompressRows width", Z_CompressRows(p, p, -1, 1)},
        {"CompressRows rows", Z_CompressRows(p, p, 8, -1)},
        {"ExpandRow src", Z_ExpandRow(nullptr, p, 0, 8)},
        {"ExpandRow dest", Z_ExpandRow(p, nullptr, 0, 8)},
        {"ExpandRows src", Z_ExpandRows(nullptr, p, 8, 1)},
        {"ExpandRows dest", Z_ExpandRows(p, nullptr, 8, 1)},
        {"ExpandRows rows", Z_ExpandRows(p, p, 8, -2)},
        {"Mirror src", Z_MirrorCompressedBuffer(nullptr, p, 1)},
        {"Mirror dest", Z_MirrorCompressedBuffer(p, nullptr, 1)},
        {"Mirror rows", Z_MirrorCompressedBuffer(p, p + 32, -1)},
        {"Flip src", Z_FlipCompressedBuffer(nullptr, p, 1)},
        {"Flip dest", Z_FlipCompressedBuffer(p, nullptr, 1)},
        {"Flip rows", Z_FlipCompressedBuffer(p, p + 32, -1)},
    };
    for (const auto &c : cases) EXPECT_EQ(c.result, Z_ERR_INVALID_PARAMETER) << c.name;
    for (uint8_t b : buf) EXPECT_EQ(b, 0);
}

TEST(RleExports, CompressAndExpandRowsAtUnalignedAddresses) {
    for (int32_t width : {1, 7, 8, 9, 31, 32, 33, 70000}) {
        const int32_t rows = 3;
        // Packed rows are padded to 32 bits: 33 pixels take 5 bytes but a pitch of 8.
        const uint32_t stride = (width + 31) / 32 * 4;
        std::vector<uint8_t> src(stride * rows);
        for (int32_t r = 0; r < rows; ++r) {
            const auto row = random_row(width, 300 + r);
            std::memcpy(&src[r * stride], row.data(), stride);
        }
        // The extra byte lets the encoded rows start at an odd address.
        std::vector<uint8_t> enc(1 + rows * max_encoded_row_bytes(width));
        ASSERT_EQ(Z_CompressRows(enc.data() + 1, src.data(), width, rows), Z_SUCCESS);

        // Row by row through Z_CompressRow gives the same bytes.
        std::vector<uint8_t> single(enc.size());
        // A different offset from the one used above, so the two results also compare two
        // alignments.
        size_t at = 3;
        for (int32_t r = 0; r < rows; ++r) {
            ASSERT_EQ(Z_CompressRow(&single[at], &src[r * stride], 0, width), width);
            // Z_CompressRow returns the pixel count, so the size of the row has to be taken from
            // the row just written.
            at += encoded_row_bytes(&single[at]);
        }
        ASSERT_EQ(std::memcmp(enc.data() + 1, single.data() + 3, at - 3), 0) << width;

        std::vector<uint8_t> back(stride * rows + 1, 0xEE);
        ASSERT_EQ(Z_ExpandRows(enc.data() + 1, back.data() + 1, width, rows), Z_SUCCESS);
        const uint32_t used = (width + 7) / 8;
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t *out = &back[1 + r * stride];
            EXPECT_EQ(pixels_of(out, 0, width), pixels_of(&src[r * stride], 0, width)) << width;
            // Expanding writes only the bytes that hold pixels. For width 9 that is 2 of 4, and
            // the other two keep their old value.
            for (uint32_t b = used; b < stride; ++b) EXPECT_EQ(out[b], 0xEE) << "pad byte left";
        }
    }
    uint8_t sentinel[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    // With zero rows nothing is read or written, so one buffer can stand for both sides.
    EXPECT_EQ(Z_CompressRows(sentinel, sentinel, 8, 0), Z_SUCCESS);
    EXPECT_EQ(Z_ExpandRows(sentinel, sentinel, 8, 0), Z_SUCCESS);
    EXPECT_EQ(sentinel[0], 0x5A);
}

TEST(RleExports, CompressRowKeepsTheSourceAndExpandRowPicksPixels) {
    const uint8_t src = 0x1F;
    uint8_t dest[16] = {};
    EXPECT_EQ(Z_CompressRow(dest + 1, &src, 3, 5), 5);
    EXPECT_EQ(src, 0x1F);
    // From bit 3 on, 0x1F has five ones. The encoded row is 4 bytes of count and two 2-byte runs,
    // so it fills dest[1] to dest[8].
    EXPECT_EQ(std::vector<uint8_t>(dest + 1, dest + 9), encoded({0, 5}));

    const auto row = encoded({4, 4});
    uint8_t out = 0xFF;
    EXPECT_EQ(Z_ExpandRow(row.data(), &out, 2, 4), Z_SUCCESS);
    EXPECT_EQ(out, 0x30);
    const auto one = encoded({0, 1});
    EXPECT_EQ(Z_ExpandRow(one.data(), &out, 0, 1), Z_SUCCESS);
    EXPECT_EQ(out, 0x80);
}

std::vector<uint8_t> mirror(const std::vector<uint8_t> &buf, int32_t rows) {
    // Mirroring can add one run to a row: {4, 4} ends in ones and needs a zero-length run in front
    // once reversed. That is 2 bytes for each row.
    std::vector<uint8_t> out(buf.size() + 2 * rows);
    EXPECT_EQ(Z_MirrorCompressedBuffer(buf.data(), out.data(), rows), Z_SUCCESS);
    size_t used = 0;
    // The call doesn't report how much it wrote, so the rows are walked to find the used size.
    for (int32_t r = 0; r < rows; ++r) used += encoded_row_bytes(out.data() + used);
    out.resize(used);
    return out;
}

TEST(RleExports, MirrorKnownRows) {
    // A leading zero-length run is dropped when it is no longer needed and added when the old row
    // ended in ones. The zero inside a split run stays between its two parts, which only change
    // places.
    const struct {
        Runs in, out;
    } cases[] = {
        {{4, 4}, {0, 4, 4}},
        {{0, 4, 4}, {4, 4}},
        {{3, 2, 3}, {3, 2, 3}},
        {{0, 5}, {0, 5}},
        {{100}, {100}},
        {{65528, 0, 4472}, {4472, 0, 65528}},
        {{0, 65528, 0, 4472}, {0, 4472, 0, 65528}},
    };
    for (const auto &c : cases) EXPECT_EQ(mirror(encoded(c.in), 1), encoded(c.out));
    // Each row is mirrored by itself and the order of rows stays. The first row grows by 2 bytes,
    // which moves the second one along.
    EXPECT_EQ(mirror(concat({encoded({4, 4}), encoded({3, 2, 3})}), 2),
              concat({encoded({0, 4, 4}), encoded({3, 2, 3})}));
    uint8_t untouched = 0x77;
    EXPECT_EQ(Z_MirrorCompressedBuffer(&untouched, &untouched, 0), Z_SUCCESS);
    EXPECT_EQ(untouched, 0x77);
}

TEST(RleExports, MirrorReversesPixelsAndTwiceIsIdentity) {
    const int32_t rows = 6;
    // Each row may have its own width, because the call is given only the number of rows and
    // relies on their run counts.
    const uint32_t widths[rows] = {1, 9, 33, 500, 70000, 140000};
    std::vector<std::vector<uint8_t>> rows_in;
    std::vector<std::vector<uint8_t>> bits;
    for (int32_t r = 0; r < rows; ++r) {
        bits.push_back(random_row(widths[r], 40 + r));
        const Runs runs = encode(bits.back(), 0, widths[r]);
        rows_in.push_back(encoded(runs));
    }
    const auto buf = concat(rows_in);
    const auto once = mirror(buf, rows);
    // Holds for splits too: 65528, 0, 4472 becomes 4472, 0, 65528 and then turns back.
    EXPECT_EQ(mirror(once, rows), buf);

    size_t at = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t w = widths[r];
        std::vector<uint8_t> out((w + 7) / 8);
        ASSERT_EQ(Z_ExpandRow(&once[at], out.data(), 0, w), Z_SUCCESS);
        auto expected = pixels_of(bits[r].data(), 0, w);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(pixels_of(out.data(), 0, w), expected) << "row " << r;
        at += encoded_row_bytes(&once[at]);
    }

    // In place: the same buffer as source and destination.
    std::vector<uint8_t> in_place = buf;
    // In place the buffer needs the same 2 spare bytes per row, as the result can be longer than
    // the source.
    in_place.resize(buf.size() + 2 * rows);
    ASSERT_EQ(Z_MirrorCompressedBuffer(in_place.data(), in_place.data(), rows), Z_SUCCESS);
    in_place.resize(once.size());
    EXPECT_EQ(in_place, once);
}

TEST(RleExports, FlipThreeRows) {
    const auto r1 = encoded({4, 4});
    const auto r2 = encoded({0, 65528, 0, 4472});
    const auto r3 = encoded({7});
    const auto buf = concat({r1, r2, r3});
    // Flipping only reorders whole rows, so the result is as long as the source and the extra byte
    // serves as a guard.
    std::vector<uint8_t> out(buf.size() + 1, 0xCC);
    ASSERT_EQ(Z_FlipCompressedBuffer(buf.data(), out.data(), 3), Z_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), concat({r3, r2, r1}));
    EXPECT_EQ(out.back(), 0xCC);

    std::vector<uint8_t> in_place = buf;
    ASSERT_EQ(Z_FlipCompressedBuffer(in_place.data(), in_place.data(), 3), Z_SUCCESS);
    EXPECT_EQ(in_place, concat({r3, r2, r1}));
    std::vector<uint8_t> shifted = concat({buf, std::vector<uint8_t>(5, 0)});
    // The ranges overlap: the destination starts 5 bytes into the 26 bytes of source, so a plain
    // forward copy would overwrite rows that are still to be read.
    ASSERT_EQ(Z_FlipCompressedBuffer(shifted.data(), shifted.data() + 5, 3), Z_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(shifted.begin() + 5, shifted.end()), concat({r3, r2, r1}));

    uint8_t untouched = 0x77;
    // The address behind `untouched` may be formed but not accessed, and with zero rows nothing
    // does.
    EXPECT_EQ(Z_FlipCompressedBuffer(&untouched, &untouched + 1, 0), Z_SUCCESS);
    EXPECT_EQ(untouched, 0x77);
}

}  // namespace
}  // namespace z::rows
