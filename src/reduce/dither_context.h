// The state of one dithering run, kept behind a source record's DitherData field, and the row
// stages that Z_DitherLine chains: decode the source row to 8-bit R, G, B; choose one index per
// pixel (the run's row kernel); pack the indexes at the run's output width.
#pragma once

#include <cstdint>
#include <vector>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::reduce {

// How output indexes are chosen.
enum MatchMode : uint32_t {
    kMatchOwnTable = 0,     // the caller's palette through the run's own lazy table
    kMatchCallerTable = 1,  // the caller's table (seeded and filled lazily, never freed)
    kMatchFixed2 = 2,       // kMatchFixed2 + (bits - 1): the fixed palette of 2^bits colours
    kMatchFixed256 = 9,
    kMatchCube = 10,  // the 6x6x6 colour cube
};

struct DitherContext;

// Chooses the index of each of `width` decoded pixels (R, G, B bytes) of the next row.
using RowKernel = void (*)(DitherContext &ctx, const uint8_t *rgb, int32_t width, uint8_t *indexes);

struct DitherContext {
    uint32_t RowCounter = 0;  // rows dithered so far by an ordered method
    uint32_t ColorCount = 0;
    PaletteEntry SourcePalette[256] = {};  // sources of 8 bits or fewer
    PaletteEntry TargetPalette[256] = {};  // errors are measured against these colours
    uint32_t *MatchTable = nullptr;        // modes 0 and 1
    int32_t SourceBitsPerPixel = 0;
    int32_t Method = 0;
    uint32_t MatchMode = 0;
    uint32_t OutputBits = 0;
    uint32_t ErrorRowCount = 0;   // rows below the current one
    uint32_t ErrorRowLength = 0;  // cells per row: width + 2 * margin
    // Candidates for modes 0 and 1: Blue, Green, Red and, in Reserved, the palette index.
    PaletteEntry Candidates[256] = {};
    uint32_t CandidateCount = 0;
    uint32_t GrayBits = 0, GrayMask = 0, GrayShift = 0;

    int32_t width = 0;  // pixels per row, fixed at start (the error rows are sized by it)
    int32_t margin = 0;
    RowKernel kernel = nullptr;
    // Ordered methods: the run's matrix, the offset added to each channel per matrix cell, and
    // the matrix row of the row being dithered.
    const uint8_t (*matrix)[8] = nullptr;
    int16_t offsets[8][8] = {};
    uint32_t matrix_row = 0;
    // Gray runs (a gray source palette and gray targets, error diffusion): one channel; per
    // level, error * 256 + index of its match, resolved at start.
    bool gray = false;
    // A kernel that reads the input row and writes the packed output itself, used instead of the
    // three stages when `fused` is set (gray runs always; other runs for BGR rows).
    bool fused = false;
    RowKernel fused_kernel = nullptr;
    int32_t gray_pick[256] = {};
    // Error sums, three interleaved channels per cell. rows[0] holds the pending sums of the
    // current row, rows[k] those of k rows below; margin cells catch the contributions that fall
    // outside the row and are never read.
    std::vector<int32_t> error_cells;
    int32_t *rows[4] = {};
    std::vector<uint8_t> rgb;      // the decoded row
    std::vector<uint8_t> indexes;  // one index per pixel before packing
};

// The run's state, or null.
inline DitherContext *dither_context(const BitmapHandle *bm) {
    return static_cast<DitherContext *>(bm->DitherData);
}

// Chooses the row kernel for the run's method and match mode.
RowKernel select_row_kernel(uint32_t method, uint32_t match_mode);
// The single-channel kernel of a gray run (resolving every level's match), or null when the
// method or match mode has none.
RowKernel select_gray_kernel(DitherContext &ctx);
// A gray run of 8-bit indexes to one-bit black and white (two-colour formula): a kernel that takes
// the input row and writes packed output itself (`indexes` is the output row).
RowKernel select_bw_kernel(uint32_t method);
// Nearest colour through the match table from 24-bit BGR to 8-bit indexes, fused the same way;
// the bit-extract form where the processor has it and `allow_bmi2` (tests compare both).
RowKernel select_fused_nearest_kernel(bool allow_bmi2 = true);
// Error-diffusion geometry of a method: rows below the current one, margin cells per side (0 for
// methods without error rows).
uint32_t error_rows_below(uint32_t method);
int32_t error_margin(uint32_t method);

// Decodes `width` source pixels to R, G, B bytes. 24- and 48-bit rows of Z_ORDER_WIDE_BGR are
// first converted to Z_ORDER_BGR in the input row.
void decode_source_row(const DitherContext &ctx, const BitmapHandle &bm, uint8_t *input,
                       int32_t width, uint8_t *rgb);

// Gray levels of `width` pixels of a palette source whose palette is gray (its Red channel).
void decode_source_levels(const DitherContext &ctx, const uint8_t *input, int32_t width,
                          uint8_t *levels);

// Writes the low `bits` bits of each index at bit x * bits, most significant bit first; bits
// outside the written fields keep their values. `bits` 1..8.
void pack_indexes(const uint8_t *indexes, int32_t width, uint32_t bits, uint8_t *out);

[[nodiscard]] Status start_dithering(BitmapHandle *bm, const PaletteEntry *palette, uint32_t colors,
                                     uint32_t output_bits, uint32_t *match_table);
[[nodiscard]] Status dither_line(BitmapHandle *bm, uint8_t *input, uint8_t *output);
[[nodiscard]] Status stop_dithering(BitmapHandle *bm);

}  // namespace z::reduce
