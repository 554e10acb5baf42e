// The dithering engine: run life cycle and refusals, formula and table matching, candidate
// exclusion, the six error-diffusion kernels against a whole-picture reference, the ordered
// matrices, source decoding and index packing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "orvakit.h"
#include "reduce/dither_context.h"
#include "reduce_test_support.h"

using namespace reduce_test;

namespace {

// Starts a run on a 24-bit RGB record, feeds rows of R, G, B bytes and collects 8-bit indexes.
struct RowRun {
    // The run's state hangs off this record's DitherData, so the record has to stay in place from
    // the constructor to the destructor.
    BitmapHandle bm;
    // Kept because a constructor cannot return a status. Tests can assert it before they feed
    // rows.
    Z_STATUS started;

    // The output width is fixed at 8 bits, so an index fills a whole byte and rows can be compared
    // as plain vectors, whatever the colour count is.
    RowRun(int32_t width, uint32_t method, const PaletteEntry *palette, uint32_t colors,
           uint32_t *table = nullptr)
        : bm(run_record(width, 24, method, Z_ORDER_RGB)) {
        started = Z_StartDitheringExt(&bm, palette, colors, 8, table);
    }
    // Stopping also succeeds on a record without a run, so this needs no check of started.
    ~RowRun() { Z_StopDithering(&bm); }

    // Feeds the next row of the run and needs 3 * Width bytes. Calls are not independent:
    // diffusion errors and the ordered matrix row carry over from one call to the next. The status
    // is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    std::vector<uint8_t> row(std::vector<uint8_t> rgb) {
        std::vector<uint8_t> out(bm.Width, 0);
        EXPECT_EQ(Z_DitherLine(&bm, rgb.data(), out.data()), Z_SUCCESS);
        return out;
    }
    // For runs of width 1: the row passed on holds three bytes, which is one pixel.
    uint8_t pixel(uint8_t r, uint8_t g, uint8_t b) { return row({r, g, b})[0]; }
    // Reads the matching mode from the live context, so it needs a run that started. In these
    // tests 0 is a table the run keeps itself, 1 is a table passed by the caller, and the values
    // from 3 to 10 are formulas.
    uint32_t mode() const { return z::reduce::dither_context(&bm)->MatchMode; }
};

TEST(DitherRun, StartRefusalsLeaveTheRecordAlone) {
    struct Case {
        const char *name;
        int32_t bpp;
        uint32_t method;
        uint32_t colors;
        uint32_t struct_size;
        Z_STATUS expected;
    };
    const Case cases[] = {
        {"no colours", 24, 0, 0, Z_BITMAPHANDLE_SIZE, Z_ERR_INVALID_PARAMETER},
        {"257 colours", 24, 0, 257, Z_BITMAPHANDLE_SIZE, Z_ERR_INVALID_PARAMETER},
        {"depth 9", 9, 0, 16, Z_BITMAPHANDLE_SIZE, Z_ERR_INVALID_PARAMETER},
        {"method 9", 24, 9, 16, Z_BITMAPHANDLE_SIZE, Z_ERR_INVALID_PARAMETER},
        {"record size", 24, 0, 16, 100, Z_ERR_BAD_STRUCT_SIZE},
    };
    // A non-null address that no run produced. It is used just for comparison, to show that a
    // refused start neither clears nor replaces DitherData.
    void *marker = &marker;
    for (const Case &c : cases) {
        // The record is built at a valid depth and then spoilt field by field, so the refusal
        // comes from the start calls and not from the helper.
        BitmapHandle bm = run_record(4, 24, c.method);
        bm.BitsPerPixel = c.bpp;
        bm.StructSize = c.struct_size;
        bm.DitherData = marker;
        // The extended call is given the index width, 4 bits here, while the plain call works it
        // out from the colour count. Both must refuse with the same status.
        EXPECT_EQ(Z_StartDitheringExt(&bm, nullptr, c.colors, 4, nullptr), c.expected) << c.name;
        EXPECT_EQ(Z_StartDithering(&bm, nullptr, c.colors), c.expected) << c.name;
        EXPECT_EQ(bm.DitherData, marker) << c.name;
    }
    EXPECT_EQ(Z_StartDitheringExt(nullptr, nullptr, 2, 1, nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_StartDithering(nullptr, nullptr, 2), Z_ERR_INVALID_PARAMETER);
}

TEST(DitherRun, LineAndStopWithoutARun) {
    BitmapHandle bm = run_record(4, 24, 0);
    uint8_t in[16] = {}, out[4] = {};
    EXPECT_EQ(Z_DitherLine(&bm, in, out), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_DitherLine(nullptr, in, out), Z_ERR_INVALID_PARAMETER);
    // Stopping is idempotent: with no run it succeeds however often it is called. A null record is
    // still an error.
    EXPECT_EQ(Z_StopDithering(&bm), Z_SUCCESS);
    EXPECT_EQ(Z_StopDithering(&bm), Z_SUCCESS);
    EXPECT_EQ(Z_StopDithering(nullptr), Z_ERR_INVALID_PARAMETER);

    ASSERT_EQ(Z_StartDithering(&bm, nullptr, 2), Z_SUCCESS);
    EXPECT_EQ(Z_DitherLine(&bm, nullptr, out), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_DitherLine(&bm, in, nullptr), Z_ERR_INVALID_PARAMETER);
    // The flag is set after a successful start, so the refusal shows that signedness is checked
    // when a line is dithered and not just when the run begins.
    bm.Flags |= Z_FLAG_SIGNED;
    EXPECT_EQ(Z_DitherLine(&bm, in, out), Z_ERR_SIGNED_DATA);
    bm.Flags &= ~Z_FLAG_SIGNED;
    bm.StructSize = 12;  // stop does not look at the size
    EXPECT_EQ(Z_StopDithering(&bm), Z_SUCCESS);
    // A null DitherData marks the record as having no run, which is what lets it be started again.
    EXPECT_EQ(bm.DitherData, nullptr);
}

TEST(DitherRun, OutputBitsFollowTheColourBracket) {
    // Three colours give two-bit indexes: white (index 3 of the four grays) fills bits 7-6.
    BitmapHandle bm = run_record(1, 24, Z_DITHER_NONE, Z_ORDER_RGB);
    ASSERT_EQ(Z_StartDithering(&bm, nullptr, 4), Z_SUCCESS);
    // The byte starts as 00 010101. Index 3 replaces the top two bits and the other six stay,
    // giving 11 010101, or 0xD5.
    uint8_t in[3] = {255, 255, 255}, out[1] = {0x15};
    ASSERT_EQ(Z_DitherLine(&bm, in, out), Z_SUCCESS);
    EXPECT_EQ(out[0], 0xD5);
    Z_StopDithering(&bm);
    // The same record can be started again after a stop. Three colours need two bits just as four
    // do, and the index white receives is left open here: the check covers the six bits below the
    // field.
    ASSERT_EQ(Z_StartDithering(&bm, nullptr, 3), Z_SUCCESS);
    out[0] = 0;
    ASSERT_EQ(Z_DitherLine(&bm, in, out), Z_SUCCESS);
    EXPECT_EQ(out[0] & 0x3F, 0);  // only two bits written
    EXPECT_EQ(z::reduce::dither_context(&bm)->OutputBits, 2u);
    Z_StopDithering(&bm);
}

TEST(DitherMatch, FormulaModes) {
    const PaletteEntry *cube = nullptr;
    std::array<PaletteEntry, 256> cube_palette{};
    for (uint32_t i = 0; i < 216; ++i) {
        // A 6 x 6 x 6 cube with red changing slowest and channel steps of 51, so the index is 36 *
        // r + 6 * g + b for levels 0 to 5. Entries 216 to 255 stay zero.
        cube_palette[i] = rgb(uint8_t(i / 36 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i % 6 * 51));
    }
    cube = cube_palette.data();
    struct Case {
        const PaletteEntry *palette;
        uint32_t colors;
        uint8_t r, g, b;
        uint8_t expected;
        uint32_t mode;
    };
    // Sixteen colours take the top bit of red as 1, green as 2 and blue as 4, then add 8 unless
    // the three are clear: 128,0,0 gives 9 and 100,100,100 gives 0. For 64 colours, 255,128,64
    // gives 3 * 16 + 2 * 4 + 1 = 57. In the cube, 102,51,0 gives 2 * 36 + 1 * 6 = 78. The last row
    // passes the fixed palette explicitly and must reach the same mode as a null palette.
    const Case cases[] = {
        {nullptr, 16, 128, 0, 0, 9, 5},
        {nullptr, 16, 100, 100, 100, 0, 5},
        {nullptr, 16, 0, 0, 200, 12, 5},
        {nullptr, 16, 255, 255, 255, 15, 5},
        {nullptr, 8, 200, 10, 130, 5, 4},
        {nullptr, 4, 170, 170, 170, 2, 3},
        {nullptr, 32, 200, 100, 255, 27, 6},
        {nullptr, 64, 255, 128, 64, 57, 7},
        {nullptr, 128, 64, 224, 200, 63, 8},
        {nullptr, 256, 255, 255, 255, 255, 9},
        {cube, 256, 255, 255, 255, 215, 10},
        {cube, 256, 102, 51, 0, 78, 10},
        {Z_IntGetFixedPalette(4), 16, 128, 0, 0, 9, 5},
    };
    for (const Case &c : cases) {
        RowRun run(1, Z_DITHER_NONE, c.palette, c.colors);
        ASSERT_EQ(run.started, Z_SUCCESS);
        EXPECT_EQ(run.mode(), c.mode) << c.colors;
        EXPECT_EQ(run.pixel(c.r, c.g, c.b), c.expected)
            << c.colors << " colours, " << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(DitherMatch, TwoColourFormulaIsTheLuminanceThreshold) {
    // A row is 256 pixels wide so that it sweeps the whole blue range for one pair of red and
    // green. One run serves for the lot because without dithering a row leaves nothing behind for
    // the next.
    RowRun run(256, Z_DITHER_NONE, nullptr, 2);
    for (int g = 0; g < 256; g += 5) {
        for (int rb = 0; rb < 256; rb += 15) {
            std::vector<uint8_t> in;
            for (int b = 0; b < 256; ++b) {
                in.insert(in.end(), {uint8_t(rb), uint8_t(g), uint8_t(b)});
            }
            const std::vector<uint8_t> out = run.row(in);
            for (int b = 0; b < 256; ++b) {
                // The weights 2, 5 and 1 for red, green and blue add up to 8, and the 4 rounds the
                // division. Gray 127 gives (1016 + 4) >> 3 = 127 and is black; gray 128 gives
                // (1024 + 4) >> 3 = 128 and is white.
                const int lum = (5 * g + 2 * rb + b + 4) >> 3;
                ASSERT_EQ(out[b], lum >= 128 ? 1 : 0) << rb << "," << g << "," << b;
            }
        }
    }
}

TEST(DitherMatch, PaletteThatOnlyBeginsLikeAFixedOneIsMatchedByTable) {
    // Three of the four grays: a formula could answer 3; the table never does.
    RowRun run(1, Z_DITHER_NONE, Z_IntGetFixedPalette(2), 3);
    // Recognising a fixed palette takes the colour count into account as well as the entries, so
    // this one falls back to the run's own table.
    EXPECT_EQ(run.mode(), 0u);
    EXPECT_EQ(run.pixel(255, 255, 255), 2);
}

TEST(DitherMatch, ExcludedEntriesAreNeverChosen) {
    PaletteEntry pal[8];
    // Red moves by 32 per entry, so the eight colours land in different table cells and no two of
    // them compete for a seed.
    for (int i = 0; i < 8; ++i) pal[i] = rgb(uint8_t(i * 32), uint8_t(200 - i * 20), 40);
    // The values 1 and 2 in Reserved both exclude an entry from matching.
    pal[3].Reserved = 2;
    pal[5].Reserved = 1;
    RowRun run(8, Z_DITHER_NONE, pal, 8);
    std::vector<uint8_t> in;
    // The input is the palette itself. An entry is at distance zero from its own colour, so an
    // excluded one could lose just through the exclusion.
    for (const PaletteEntry &e : pal) in.insert(in.end(), {e.Red, e.Green, e.Blue});
    const std::vector<uint8_t> out = run.row(in);
    for (int i = 0; i < 8; ++i) {
        if (i == 3 || i == 5) {
            EXPECT_NE(out[i], i);
        } else {
            EXPECT_EQ(out[i], i);
        }
    }
}

TEST(DitherMatch, EveryEntryExcludedMatchesAllOfThem) {
    PaletteEntry pal[2] = {rgb(0, 0, 0, 2), rgb(250, 250, 250, 2)};
    RowRun run(1, Z_DITHER_NONE, pal, 2);
    // With no candidate left the exclusion is dropped and the nearest entry wins: 240 is closer to
    // 250 than to 0.
    EXPECT_EQ(run.pixel(240, 240, 240), 1);
}

TEST(DitherMatch, CallerTableIsSeededFilledAndKept) {
    PaletteEntry pal[3] = {rgb(255, 0, 0), rgb(0, 0, 255), rgb(255, 0, 0)};
    // A cell holds the entry index plus one, and 0 means not resolved yet. The cell number packs
    // the top five bits of red, green and blue.
    std::vector<uint32_t> table(Z_MATCH_TABLE_CELLS, 0);
    // A cell naming no candidate (a table of another palette) is resolved again.
    table[(200 >> 3) << 10] = 77;
    {
        // The inner block ends the run before the table is read again, which shows that stopping
        // leaves the caller's table and its contents in place.
        RowRun run(3, Z_DITHER_NONE, pal, 3, table.data());
        EXPECT_EQ(run.mode(), 1u);
        // Exact red finds its seeded cell (the first red); 200,0,0 is searched, and of the two
        // equally near reds the later one with the wanted colour's channel ordering wins.
        EXPECT_EQ(run.row({255, 0, 0, 200, 0, 0, 10, 10, 200}), (std::vector<uint8_t>{0, 2, 1}));
    }
    // Entries 0 and 2 are the same red, and the first one keeps the cell, so it holds 0 + 1. The
    // cell for 200,0,0 further down held 77, beyond the three entries, and now holds 2 + 1.
    EXPECT_EQ(table[(255 >> 3) << 10], 1u);
    EXPECT_EQ(table[255 >> 3], 2u);
    EXPECT_EQ(table[(200 >> 3) << 10], 3u);
    EXPECT_EQ(table[(10 >> 3) << 10 | (10 >> 3) << 5 | (200 >> 3)], 2u);
}

TEST(DitherMatch, UserMatchTableCells) {
    uint32_t *t = Z_CreateUserMatchTable(Z_IntGetFixedPalette(1), 2);
    ASSERT_NE(t, nullptr);
    // The end cells are black and the corner 248,248,248, which resolve to entries 0 and 1 and are
    // stored plus one.
    EXPECT_EQ(t[0], 1u);
    EXPECT_EQ(t[32767], 2u);
    // A cell's colour is its corner: 5-bit channels times 8.
    const PaletteEntry *f4 = Z_IntGetFixedPalette(4);
    uint32_t *t4 = Z_CreateUserMatchTable(f4, 16);
    ASSERT_NE(t4, nullptr);
    // The odd stride samples 99 cells and varies all three channels, so the check reaches across
    // the cube without a search for each of the 32768 cells.
    for (uint32_t c = 0; c < Z_MATCH_TABLE_CELLS; c += 331) {
        EXPECT_EQ(t4[c],
                  1 + Z_FindPaletteIndex(f4, 16, (c >> 10) * 8, ((c >> 5) & 31) * 8, (c & 31) * 8));
    }
    EXPECT_EQ(Z_FreeUserMatchTable(t), Z_SUCCESS);
    EXPECT_EQ(Z_FreeUserMatchTable(t4), Z_SUCCESS);
    // Freeing null succeeds, while creating a table without a palette gives null.
    EXPECT_EQ(Z_FreeUserMatchTable(nullptr), Z_SUCCESS);
    EXPECT_EQ(Z_CreateUserMatchTable(nullptr, 2), nullptr);
}

// ---- Error diffusion ---------------------------------------------------------------------------

TEST(DitherDiffusion, FloydSteinbergByHand) {
    // Two-colour formula, every pixel 100. The table gives each pixel's incoming error sums.
    struct Case {
        int width, height;
        std::vector<int> sums;  // incoming sum of each pixel, row by row (divided by 16)
        std::vector<uint8_t> indexes;
    };
    const Case cases[] = {
        // One column: only the weight-5 share goes down. 500/16 = 31; 131 -> white, e = -124;
        // -620/16 = -38 (toward zero); 62 -> black, e = 62; 310/16 = 19.
        {1, 4, {0, 500, -620, 310}, {0, 1, 0, 0}},
        // 2 x 2: (1,0) gets 7*100; (0,1) gets 5*100 + 3*(143-255); (1,1) gets 1*100 + 5*(-112)
        // + 7*110.
        {2, 2, {0, 700, 500 - 336, 100 - 560 + 770}, {0, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        RowRun run(c.width, Z_DITHER_FLOYD_STEINBERG, nullptr, 2);
        std::vector<uint8_t> all;
        for (int y = 0; y < c.height; ++y) {
            // Rows go in from top to bottom because the run passes its errors downwards. The
            // indexes are gathered in the same row order as the sums.
            const auto out = run.row(std::vector<uint8_t>(size_t(c.width) * 3, 100));
            all.insert(all.end(), out.begin(), out.end());
        }
        EXPECT_EQ(all, c.indexes) << c.width;
        for (size_t i = 0; i < c.sums.size(); ++i) {
            // Division truncates toward zero, which a right shift would not do: -620 / 16 is -38,
            // but -620 >> 4 is -39. In the 2 x 2 case the values come to 100, 143, 110 and 119, so
            // just the second pixel reaches 128.
            const int v = 100 + c.sums[i] / 16;
            EXPECT_EQ(all[i], v >= 128 ? 1 : 0) << "pixel " << i;
        }
    }
}

TEST(DitherDiffusion, EveryKernelMatchesTheWholePictureReference) {
    // Palette: a formula mode and a caller's palette through the lazy table.
    std::vector<PaletteEntry> own(20);
    const auto bytes = random_bytes(80, 7);
    // Four random bytes are set aside per entry and three are used, which is why 20 entries take
    // 80 bytes.
    for (int i = 0; i < 20; ++i) own[i] = rgb(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2]);
    // The run gets a null palette for this case, but the reference needs the real colours to work
    // out the error a chosen entry leaves.
    const PaletteEntry *fixed16 = Z_IntGetFixedPalette(4);

    for (const KernelSpec &k : kernels()) {
        // The narrow widths make error shares fall outside the row on both sides, where a kernel
        // has to drop them as the reference does.
        for (int width : {1, 2, 5, 13}) {
            for (int use_own = 0; use_own < 2; ++use_own) {
                const int height = 9;
                const auto picture = random_bytes(size_t(width) * height * 3, 100 + width);
                const PaletteEntry *pal = use_own ? own.data() : fixed16;
                const uint32_t colors = use_own ? 20 : 16;
                // The table rule: exact candidate colours seed their cells, others resolve at the
                // cell's corner colour.
                std::vector<uint32_t> cells(Z_MATCH_TABLE_CELLS, 0);
                // Packs five bits per channel into 15 bits. Channels must lie in 0 to 255, which
                // keeps the result between 0 and 32767; anything outside would index past the
                // table.
                auto cell = [](int r, int g, int b) {
                    return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
                };
                for (uint32_t j = 0; j < colors; ++j) {
                    // Taken by reference so that the test and the store use the same cell. When
                    // two entries share a cell, the lower index keeps it.
                    uint32_t &c = cells[cell(pal[j].Red, pal[j].Green, pal[j].Blue)];
                    if (c == 0) c = j + 1;
                }
                // Stands in for the engine's matcher and returns a plain index. The table is
                // filled on demand, and since a cell resolves from its corner, the order in which
                // pixels arrive cannot change the answer.
                auto match = [&](int r, int g, int b) -> uint32_t {
                    if (!use_own) {
                        // The sixteen-colour formula: 128,0,0 gives 1, then 1 | 8 = 9, while a
                        // colour with the three top bits clear gives 0.
                        const uint32_t c = (b >> 7) << 2 | (g >> 7) << 1 | (r >> 7);
                        return c == 0 ? 0 : c | 8;
                    }
                    uint32_t &c = cells[cell(r, g, b)];
                    // Masking with 248 clears the low three bits and so yields the cell's corner:
                    // 203,17,90 is searched as 200,16,88. The result is stored plus one because 0
                    // means unresolved.
                    if (c == 0) c = 1 + Z_FindPaletteIndex(pal, colors, r & 248, g & 248, b & 248);
                    return c - 1;
                };
                const auto expected = reference_diffusion(picture, width, height, k, pal, match);

                // The run receives one row at a time and has to keep pending errors itself, while
                // the reference above saw the whole picture.
                RowRun run(width, k.method, use_own ? pal : nullptr, colors);
                ASSERT_EQ(run.started, Z_SUCCESS);
                std::vector<uint8_t> got;
                for (int y = 0; y < height; ++y) {
                    const auto out =
                        run.row(std::vector<uint8_t>(picture.begin() + size_t(y) * width * 3,
                                                     picture.begin() + size_t(y + 1) * width * 3));
                    got.insert(got.end(), out.begin(), out.end());
                }
                EXPECT_EQ(got, expected) << "method " << k.method << " width " << width
                                         << (use_own ? " own palette" : " fixed palette");
            }
        }
    }
}

TEST(DitherDiffusion, ErrorsCarryAcrossRunsOnlyWithinARun) {
    // Restarting forgets the errors: the first row of a new run has no incoming error.
    RowRun a(3, Z_DITHER_STUCKI, nullptr, 2);
    const auto first = a.row(std::vector<uint8_t>(9, 90));
    const auto second = a.row(std::vector<uint8_t>(9, 90));
    EXPECT_NE(first, second);
    // Run a is still open here, so this also shows that the errors belong to the record's own run
    // and are not shared between runs.
    RowRun b(3, Z_DITHER_STUCKI, nullptr, 2);
    EXPECT_EQ(b.row(std::vector<uint8_t>(9, 90)), first);
}

// ---- Ordered dithering -------------------------------------------------------------------------

TEST(DitherOrdered, MatrixRowsAndTheirRepeat) {
    // The 40 entries after the cube are black. The palette must have 256 entries to be taken as
    // the cube.
    std::vector<PaletteEntry> cube(256, rgb(0, 0, 0));
    for (uint32_t i = 0; i < 216; ++i) {
        cube[i] = rgb(uint8_t(i / 36 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i % 6 * 51));
    }
    struct Case {
        uint32_t method;
        const PaletteEntry *palette;
        uint32_t colors;
        uint8_t level;
        int row;
        std::vector<uint8_t> expected;
    };
    // Equal channels at level v give cube index 36v + 6v + v = 43v, hence 43 and 86 for levels 1
    // and 2. Level 2 begins at 102, so a level of 100 needs an offset of at least 2 to reach it.
    const Case cases[] = {
        // Two colours: index = level > threshold. Row 3 of the dispersed matrix holds 236 and 244
        // where a scaled Bayer matrix has 240 and 248.
        {Z_DITHER_ORDERED, nullptr, 2, 240, 3, {1, 1, 1, 1, 0, 1, 1, 1}},
        {Z_DITHER_ORDERED, nullptr, 2, 238, 7, {0, 1, 1, 1, 0, 1, 1, 1}},
        {Z_DITHER_ORDERED, nullptr, 2, 100, 0, {1, 0, 1, 0, 1, 0, 1, 0}},
        {Z_DITHER_CLUSTERED, nullptr, 2, 100, 2, {1, 1, 1, 1, 0, 0, 0, 0}},
        {Z_DITHER_CLUSTERED, nullptr, 2, 250, 6, {1, 1, 0, 1, 1, 1, 1, 1}},
        // Four grays: offset t/2 - 64, index L' >> 6.
        {Z_DITHER_ORDERED, nullptr, 4, 100, 0, {0, 1, 0, 1, 0, 1, 0, 1}},
        // The cube: offset t/6 - 21, then 100 + o of 79..107 gives level 1 or 2 (index 43 or 86).
        {Z_DITHER_ORDERED, cube.data(), 256, 100, 0, {43, 43, 43, 86, 43, 43, 43, 86}},
    };
    for (const Case &c : cases) {
        // Ten columns are two more than the matrix is wide, which brings its horizontal repeat
        // into view.
        RowRun run(10, c.method, c.palette, c.colors);
        std::vector<uint8_t> at_row, eight_later;
        // The run counts rows itself and offers no way to jump to one, so the rows before the
        // wanted one must be fed too. Eight more rows bring the same matrix row round again.
        for (int y = 0; y <= c.row + 8; ++y) {
            const auto out = run.row(std::vector<uint8_t>(30, c.level));
            if (y == c.row) at_row = out;
            if (y == c.row + 8) eight_later = out;
        }
        std::vector<uint8_t> want = c.expected;
        want.push_back(c.expected[0]);  // columns 8 and 9 repeat 0 and 1
        want.push_back(c.expected[1]);
        EXPECT_EQ(at_row, want) << c.method << " colours " << c.colors << " row " << c.row;
        EXPECT_EQ(eight_later, at_row);
    }
}

TEST(DitherOrdered, TableModesOffsetByOutputBits) {
    // Reversed black and white is no fixed palette: matched by table with offset t - 128, so a
    // level of 128 becomes the threshold itself and is white (index 0) where t >= 128.
    const PaletteEntry pal[2] = {rgb(255, 255, 255), rgb(0, 0, 0)};
    BitmapHandle bm = run_record(8, 24, Z_DITHER_ORDERED, Z_ORDER_RGB);
    ASSERT_EQ(Z_StartDitheringExt(&bm, pal, 2, 8, nullptr), Z_SUCCESS);
    std::vector<uint8_t> in(24, 128), out(8);
    ASSERT_EQ(Z_DitherLine(&bm, in.data(), out.data()), Z_SUCCESS);
    // In row 0 the even columns hold thresholds below 128 and come out black, index 1; the odd
    // columns hold 128 or more and come out white, index 0.
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 0, 1, 0, 1, 0, 1, 0}));
    Z_StopDithering(&bm);
}

// ---- Source formats and packing ----------------------------------------------------------------

TEST(DitherSource, EveryFormatDecodesToItsColour) {
    const PaletteEntry two[2] = {rgb(250, 240, 230), rgb(1, 2, 3)};
    PaletteEntry eight[8];
    for (int i = 0; i < 8; ++i) eight[i] = rgb(uint8_t(i * 30), uint8_t(i), 7);
    struct Case {
        const char *name;
        int32_t bpp;
        uint32_t order;
        const PaletteEntry *palette;
        uint32_t colors;
        int32_t low, high;  // gray window (-1: whole sample)
        // The pixel to check. The row is made just long enough to end with it.
        int32_t column;
        std::vector<uint8_t> input;
        std::array<uint8_t, 3> expected;
    };
    // Packed indexes start at the high bit: 0x02 has bit 1 set, which is column 6, and three-bit
    // column 2 takes the last bits of 0x01 and the first of 0x80, 011 = 3. The odd 12-bit pixel
    // has its top eight bits in the third byte. Wider samples are little-endian: 0x0FFF in a
    // 12-bit window gives 255, and 0x8100 gives 0x81 = 129. The word 0x7C20 holds the fields 31, 1
    // and 0, widened to 255, 8 and 0.
    const Case cases[] = {
        {"1 bit", 1, 0, two, 2, -1, -1, 6, {0x02}, {1, 2, 3}},
        {"3 bits across a byte", 3, 0, eight, 8, -1, -1, 2, {0x01, 0x80}, {90, 3, 7}},
        {"8 bits", 8, 0, eight, 8, -1, -1, 1, {0, 5}, {150, 5, 7}},
        {"12-bit gray, odd pixel",
         12,
         Z_ORDER_GRAY,
         nullptr,
         0,
         -1,
         -1,
         1,
         {0, 0x0F, 0x80},
         {128, 128, 128}},
        {"16-bit gray window 0..11",
         16,
         Z_ORDER_GRAY,
         nullptr,
         0,
         0,
         11,
         0,
         {0xFF, 0x0F},
         {255, 255, 255}},
        {"16-bit gray whole sample",
         16,
         Z_ORDER_GRAY,
         nullptr,
         0,
         -1,
         -1,
         0,
         {0x00, 0x81},
         {129, 129, 129}},
        {"1-5-5-5 BGR", 16, Z_ORDER_BGR, nullptr, 0, -1, -1, 0, {0x20, 0x7C}, {255, 8, 0}},
        {"1-5-5-5 RGB", 16, Z_ORDER_RGB, nullptr, 0, -1, -1, 0, {0x1F, 0x04}, {255, 0, 8}},
        {"24 BGR", 24, Z_ORDER_BGR, nullptr, 0, -1, -1, 0, {10, 20, 30}, {30, 20, 10}},
        {"24 RGB", 24, Z_ORDER_RGB, nullptr, 0, -1, -1, 0, {10, 20, 30}, {10, 20, 30}},
        {"32 BGR", 32, Z_ORDER_BGR, nullptr, 0, -1, -1, 0, {10, 20, 30, 99}, {30, 20, 10}},
        {"32 RGB", 32, Z_ORDER_RGB, nullptr, 0, -1, -1, 0, {10, 20, 30, 99}, {10, 20, 30}},
        {"48 BGR", 48, Z_ORDER_BGR, nullptr, 0, -1, -1, 0, {1, 10, 2, 20, 3, 30}, {30, 20, 10}},
        {"48 RGB", 48, Z_ORDER_RGB, nullptr, 0, -1, -1, 0, {1, 10, 2, 20, 3, 30}, {10, 20, 30}},
        {"64 BGR",
         64,
         Z_ORDER_BGR,
         nullptr,
         0,
         -1,
         -1,
         0,
         {1, 10, 2, 20, 3, 30, 4, 40},
         {30, 20, 10}},
        {"64 RGB",
         64,
         Z_ORDER_RGB,
         nullptr,
         0,
         -1,
         -1,
         0,
         {1, 10, 2, 20, 3, 30, 4, 40},
         {10, 20, 30}},
    };
    for (const Case &c : cases) {
        BitmapHandle bm = run_record(c.column + 1, c.bpp, Z_DITHER_NONE, c.order);
        bm.Order = c.order;
        // A local copy gives the record a writable palette. Cases without one copy the two-entry
        // palette instead, so the range is not built from a null pointer, and the record is then
        // given null.
        std::vector<PaletteEntry> pal(c.palette ? c.palette : two,
                                      (c.palette ? c.palette : two) + (c.colors ? c.colors : 2));
        bm.Palette = c.palette ? pal.data() : nullptr;
        if (c.colors) bm.Colors = c.colors;
        bm.LowBit = c.low;
        bm.HighBit = c.high;
        // The decoder works from the context, so a run must be started even though no line is
        // dithered.
        ASSERT_EQ(Z_StartDithering(&bm, nullptr, 256), Z_SUCCESS) << c.name;
        std::vector<uint8_t> input = c.input;
        // A case lists just the bytes that matter; zeros fill the rest of the buffer.
        input.resize(64, 0);
        uint8_t rgb_out[3 * 16];
        // Called directly, ahead of matching and packing, so that the decoded colour itself can be
        // compared. The output is R, G, B whatever the source order is.
        z::reduce::decode_source_row(*z::reduce::dither_context(&bm), bm, input.data(),
                                     c.column + 1, rgb_out);
        const uint8_t *px = rgb_out + 3 * c.column;
        EXPECT_EQ((std::array<uint8_t, 3>{px[0], px[1], px[2]}), c.expected) << c.name;
        Z_StopDithering(&bm);
        // The palette copy dies with this iteration, so the record lets go of it once the run has
        // stopped.
        bm.Palette = nullptr;
    }
}

TEST(DitherSource, GrayLookupTableAndWideOrder) {
    // A 16-bit gray source with its table in use takes the table's colours.
    std::vector<PaletteEntry> lut(65536, rgb(0, 0, 0));
    lut[0x1234] = rgb(9, 8, 7);
    BitmapHandle bm = run_record(1, 16, Z_DITHER_NONE, Z_ORDER_GRAY);
    bm.Lut = lut.data();
    bm.LutLength = 65536;
    // The lookup table takes effect through this flag; the pointer and the length supply its
    // contents.
    bm.Flags |= Z_FLAG_USE_LUT;
    ASSERT_EQ(Z_StartDithering(&bm, nullptr, 256), Z_SUCCESS);
    // The sample is little-endian: 0x34, 0x12 reads as 0x1234, the one entry that is not black.
    uint8_t in[2] = {0x34, 0x12}, out[3];
    z::reduce::decode_source_row(*z::reduce::dither_context(&bm), bm, in, 1, out);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[2], 7);
    Z_StopDithering(&bm);

    // Wide-order rows are turned back to BGR by the buffer converter first.
    uint8_t wide[3] = {200, 100, 50}, plain[3] = {200, 100, 50};
    // The public converter changes plain in place and so supplies the expected bytes. The decoder
    // gets an untouched copy of the same pixel.
    ASSERT_EQ(Z_ConvertBuffer(plain, 1, 24, 24, Z_ORDER_WIDE_BGR, Z_ORDER_BGR, nullptr, nullptr),
              Z_SUCCESS);
    BitmapHandle w = run_record(1, 24, Z_DITHER_NONE, Z_ORDER_WIDE_BGR);
    ASSERT_EQ(Z_StartDithering(&w, nullptr, 256), Z_SUCCESS);
    z::reduce::decode_source_row(*z::reduce::dither_context(&w), w, wide, 1, out);
    // The converted pixel is in B, G, R order and the decoder writes R, G, B, so the bytes are
    // compared crosswise.
    EXPECT_EQ(out[0], plain[2]);
    EXPECT_EQ(out[1], plain[1]);
    EXPECT_EQ(out[2], plain[0]);
    Z_StopDithering(&w);
}

TEST(DitherPack, FieldsOfEveryWidthPreserveTheRest) {
    // Three-bit fields over three pixels: bits 7-5, 4-2, 1-0 of byte 0 and bit 7 of byte 1.
    const uint8_t idx[3] = {5, 2, 7};
    uint8_t out[3] = {0x55, 0x55, 0x55};
    z::reduce::pack_indexes(idx, 3, 3, out);
    // The fields 101, 010 and 111 run together as 10101011 and a single 1. The first byte is
    // therefore 0xAB, and the second keeps its low seven bits: 1 1010101 is 0xD5.
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xD5);
    EXPECT_EQ(out[2], 0x55);

    // Every width against a bit-by-bit writer, over lengths that end inside a byte.
    const auto values = random_bytes(37, 3);
    // The values are full random bytes, so for narrow fields they have bits above the field. The
    // packer must drop those and not let them spill into the neighbour.
    for (uint32_t bits = 1; bits <= 8; ++bits) {
        for (int width : {1, 7, 8, 9, 31, 37}) {
            // The longest row takes 37 bytes. The filler in the remaining bytes shows up a write
            // past the end.
            std::vector<uint8_t> got(48, 0xA5), want(48, 0xA5);
            z::reduce::pack_indexes(values.data(), width, bits, got.data());
            for (int x = 0; x < width; ++x) {
                for (uint32_t k = 0; k < bits; ++k) {
                    // Bits are counted from the high bit of byte 0, and k = 0 is the top bit of
                    // the field. With three-bit fields, x = 2 and k = 2 give bit 8, which is 0x80
                    // of byte 1.
                    const uint32_t bit = uint32_t(x) * bits + k;
                    const int v = (values[x] >> (bits - 1 - k)) & 1;
                    uint8_t &byte = want[bit >> 3];
                    const uint8_t m = uint8_t(0x80 >> (bit & 7));
                    // A zero bit has to be cleared explicitly, because the filler may already have
                    // a one there.
                    byte = uint8_t(v ? byte | m : byte & ~m);
                }
            }
            EXPECT_EQ(got, want) << bits << " bits, width " << width;
        }
    }
}

}  // namespace

namespace {

// Gray palette sources to gray targets run on one channel; the answer must be the colour run's.
TEST(DitherDiffusion, GrayRunsMatchTheColourRun) {
    std::vector<PaletteEntry> ramp(256), own(5);
    // With this identity ramp a source index is also its gray level, so the same numbers can feed
    // the 8-bit run and, tripled, the colour run.
    for (int i = 0; i < 256; ++i) ramp[i] = rgb(uint8_t(i), uint8_t(i), uint8_t(i));
    // Deliberately out of order, so a matcher that took the index for a brightness rank would
    // fail.
    const uint8_t own_levels[5] = {250, 3, 90, 170, 60};
    for (int i = 0; i < 5; ++i) own[i] = rgb(own_levels[i], own_levels[i], own_levels[i]);
    struct Target {
        const PaletteEntry *palette;
        uint32_t colors;
    };
    // Two targets matched by formula and one through the table.
    const Target targets[] = {{nullptr, 2}, {nullptr, 4}, {own.data(), 5}};
    const int width = 11, height = 6;
    const auto levels = random_bytes(size_t(width) * height, 9);
    for (const KernelSpec &k : kernels()) {
        for (const Target &t : targets) {
            BitmapHandle gray = run_record(width, 8, k.method);
            // The source palette has to be in place before the start, since the choice of the
            // one-channel path is already made when the start returns.
            gray.Palette = ramp.data();
            gray.Colors = 256;
            ASSERT_EQ(Z_StartDithering(&gray, t.palette, t.colors), Z_SUCCESS);
            // Without this check and its counterpart below, both runs could take the same path and
            // the comparison would prove nothing.
            EXPECT_TRUE(z::reduce::dither_context(&gray)->gray);
            BitmapHandle colour = run_record(width, 24, k.method, Z_ORDER_RGB);
            ASSERT_EQ(Z_StartDithering(&colour, t.palette, t.colors), Z_SUCCESS);
            EXPECT_FALSE(z::reduce::dither_context(&colour)->gray);
            for (int y = 0; y < height; ++y) {
                std::vector<uint8_t> in(levels.begin() + y * width,
                                        levels.begin() + (y + 1) * width);
                std::vector<uint8_t> in_rgb;
                for (uint8_t v : in) in_rgb.insert(in_rgb.end(), {v, v, v});
                // Both buffers start as zeros because the packer keeps the bits it does not write,
                // and the comparison covers the full eight bytes. The longest row, eleven
                // three-bit indexes, needs five.
                std::vector<uint8_t> a(8, 0), b(8, 0);
                ASSERT_EQ(Z_DitherLine(&gray, in.data(), a.data()), Z_SUCCESS);
                ASSERT_EQ(Z_DitherLine(&colour, in_rgb.data(), b.data()), Z_SUCCESS);
                EXPECT_EQ(a, b) << "method " << k.method << " colours " << t.colors << " row " << y;
            }
            Z_StopDithering(&gray);
            Z_StopDithering(&colour);
        }
    }
}

}  // namespace

namespace {

// Nearest colour from BGR rows to 8-bit indexes runs in one fused pass (two forms); it must give
// what the decode-match-pack stages give, cell resolutions included.
TEST(DitherMatch, FusedNearestMatchesTheStages) {
    std::vector<PaletteEntry> pal(40);
    const auto bytes = random_bytes(160, 21);
    for (int i = 0; i < 40; ++i) pal[i] = rgb(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2]);
    for (bool bmi2 : {false, true}) {
        for (int width : {1, 2, 7, 33}) {
            BitmapHandle fused = run_record(width, 24, Z_DITHER_NONE, Z_ORDER_BGR);
            BitmapHandle staged = run_record(width, 24, Z_DITHER_NONE, Z_ORDER_BGR);
            // Neither run is given a table, so each fills its own and the two can be compared at
            // the end.
            ASSERT_EQ(Z_StartDitheringExt(&fused, pal.data(), 40, 8, nullptr), Z_SUCCESS);
            ASSERT_EQ(Z_StartDitheringExt(&staged, pal.data(), 40, 8, nullptr), Z_SUCCESS);
            auto *f = z::reduce::dither_context(&fused);
            // Guards the premise: a 24-bit BGR source, no dithering and 8-bit indexes must select
            // the fused pass.
            ASSERT_TRUE(f->fused);
            // Replaces the kernel picked at the start, before the first line, so both forms are
            // exercised in turn.
            f->fused_kernel = z::reduce::select_fused_nearest_kernel(bmi2);
            // Clearing the flag sends an otherwise identical run through the separate stages.
            z::reduce::dither_context(&staged)->fused = false;
            for (int y = 0; y < 5; ++y) {
                auto in = random_bytes(size_t(width) * 3, 50 + y * 7 + width);
                auto in2 = in;
                std::vector<uint8_t> a(width), b(width);
                ASSERT_EQ(Z_DitherLine(&fused, in.data(), a.data()), Z_SUCCESS);
                ASSERT_EQ(Z_DitherLine(&staged, in2.data(), b.data()), Z_SUCCESS);
                EXPECT_EQ(a, b) << (bmi2 ? "bit-extract" : "plain") << " width " << width;
            }
            // Compared before the stops, while both contexts still exist. Equal indexes alone
            // would not reveal a stray write to a cell no pixel used; comparing the whole table,
            // four bytes per cell, does.
            EXPECT_EQ(std::memcmp(f->MatchTable, z::reduce::dither_context(&staged)->MatchTable,
                                  Z_MATCH_TABLE_CELLS * 4),
                      0);
            Z_StopDithering(&fused);
            Z_StopDithering(&staged);
        }
    }
}

}  // namespace
