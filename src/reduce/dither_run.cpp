// A dithering run: start (validate, choose the match mode, build the candidates, seed the match
// table, size the error rows), one row at a time, stop.
#include <cstring>
#include <memory>
#include <new>

#include "color/gray_params.h"
#include "color/nearest.h"
#include "color/palette_tables.h"
#include "orvakit/platform.h"
#include "reduce/dither_context.h"
#include "reduce/dither_tables.h"
#include "reduce/match_table.h"
#include "store/record.h"

namespace z::reduce {
namespace {

constexpr uint32_t kOrderedMethod = 7, kClusteredMethod = 8;

bool is_ordered(uint32_t method) {
    return method == kOrderedMethod || method == kClusteredMethod;
}

// Frees what a context owns; the context itself goes with its unique_ptr.
void release_context(DitherContext *ctx) {
    if (ctx != nullptr && ctx->MatchMode == kMatchOwnTable && ctx->MatchTable != nullptr) {
        Z_Free(ctx->MatchTable);
        ctx->MatchTable = nullptr;
    }
}

struct ContextDeleter {
    void operator()(DitherContext *ctx) const {
        release_context(ctx);
        delete ctx;
    }
};
using ContextPtr = std::unique_ptr<DitherContext, ContextDeleter>;

// Formula modes need the whole fixed palette (or cube): a shorter palette that only begins like
// one would let the formula pick entries the target does not have, so it is matched by table.
uint32_t choose_match_mode(const PaletteEntry *palette, uint32_t colors, uint32_t bracket,
                           const uint32_t *match_table) {
    if (match_table != nullptr) return kMatchCallerTable;
    const uint32_t full = 1u << bracket;
    const PaletteEntry *fixed = color::fixed_palette(static_cast<int32_t>(bracket));
    if (colors != full) return kMatchOwnTable;
    if (palette == nullptr || std::memcmp(palette, fixed, colors * 4) == 0) {
        return kMatchFixed2 + bracket - 1;
    }
    if (bracket == 8 && std::memcmp(palette, kColorCubePalette.data(), colors * 4) == 0) {
        return kMatchCube;
    }
    return kMatchOwnTable;
}

// Entries whose Reserved byte has neither bit 0 nor bit 1 set, with their index in Reserved. When
// every entry is excluded nothing could be matched; exclusion is then ignored.
void build_candidates(DitherContext &ctx, const PaletteEntry *palette, uint32_t colors) {
    uint32_t n = 0;
    for (int pass = 0; pass < 2 && n == 0; ++pass) {
        for (uint32_t i = 0; i < colors; ++i) {
            if (pass == 0 && (palette[i].Reserved & 3) != 0) continue;
            ctx.Candidates[n] = palette[i];
            ctx.Candidates[n].Reserved = static_cast<uint8_t>(i);
            ++n;
        }
    }
    ctx.CandidateCount = n;
}

// Each candidate's exact colour resolves its own cell; the first candidate of a colour wins.
void seed_match_table(DitherContext &ctx) {
    for (uint32_t j = 0; j < ctx.CandidateCount; ++j) {
        const PaletteEntry &e = ctx.Candidates[j];
        uint32_t &cell = ctx.MatchTable[match_cell(e.Red, e.Green, e.Blue)];
        if (cell == 0) cell = j + 1;
    }
}

// t - 128, t/2 - 64, t/3 - 42, ... t/8 - 16: the threshold scaled to one step of a palette of
// 2^bits levels per channel, centred on 0. Divisor 0 (no offset) and any other value give 0.
int32_t ordered_offset(int32_t t, uint32_t divisor) {
    if (divisor < 1 || divisor > 8) return 0;
    const int32_t d = static_cast<int32_t>(divisor);
    return t / d - 128 / d;
}

// The offset rule of the run: by output bits for table modes, by formula otherwise.
uint32_t offset_divisor(uint32_t mode, uint32_t output_bits) {
    switch (mode) {
        case kMatchOwnTable:
        case kMatchCallerTable:
            return output_bits;
        case 3:
            return 2;
        case 4:
            return 3;
        case 6:
            return 5;
        case 7:
            return 6;
        case 8:
            return 7;
        case 9:
            return 8;
        case kMatchCube:
            return 6;
        default:
            return 0;  // modes 2 and 5 compare with the threshold itself
    }
}

void prepare_ordered(DitherContext &ctx) {
    ctx.matrix = ctx.Method == kOrderedMethod ? kOrderedMatrix : kClusteredMatrix;
    const uint32_t divisor = offset_divisor(ctx.MatchMode, ctx.OutputBits);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            ctx.offsets[r][c] = static_cast<int16_t>(ordered_offset(ctx.matrix[r][c], divisor));
        }
    }
}

constexpr bool is_gray(const PaletteEntry &e) {
    return e.Red == e.Green && e.Green == e.Blue;
}

// A palette source whose reachable colours are all gray, dithered by error diffusion to targets
// that are all gray, runs on one channel (entries past the palettes' counts are black).
void prepare_gray_run(DitherContext &ctx) {
    if (ctx.SourceBitsPerPixel > 8) return;
    const uint32_t reachable = 1u << ctx.SourceBitsPerPixel;
    for (uint32_t i = 0; i < reachable; ++i) {
        if (!is_gray(ctx.SourcePalette[i])) return;
    }
    for (const PaletteEntry &e : ctx.TargetPalette) {
        if (!is_gray(e)) return;
    }
    if (ctx.Method < 1 || ctx.Method > 6) return;
    const RowKernel kernel = select_gray_kernel(ctx);
    if (kernel == nullptr) return;
    ctx.gray = true;
    ctx.kernel = kernel;
    if (ctx.SourceBitsPerPixel == 8 && ctx.MatchMode == kMatchFixed2 && ctx.OutputBits == 1) {
        ctx.fused = true;
        ctx.fused_kernel = select_bw_kernel(static_cast<uint32_t>(ctx.Method));
    }
}

void prepare_error_rows(DitherContext &ctx, uint32_t method) {
    ctx.ErrorRowCount = error_rows_below(method);
    ctx.margin = error_margin(method);
    if (ctx.ErrorRowCount == 0) return;
    ctx.ErrorRowLength = static_cast<uint32_t>(ctx.width + 2 * ctx.margin);
    const size_t row_cells = size_t{ctx.ErrorRowLength} * 3;
    ctx.error_cells.assign(row_cells * (ctx.ErrorRowCount + 1), 0);
    for (uint32_t k = 0; k <= ctx.ErrorRowCount; ++k) ctx.rows[k] = &ctx.error_cells[k * row_cells];
}

void copy_source_palette(DitherContext &ctx, const BitmapHandle &bm) {
    const PaletteEntry *pal = bm.Palette;
    uint32_t n = bm.Colors;
    if (pal == nullptr) {
        pal = color::fixed_palette(bm.BitsPerPixel);
        n = 1u << bm.BitsPerPixel;
    }
    if (n > 256) n = 256;
    std::memcpy(ctx.SourcePalette, pal, size_t{n} * 4);
}

// Every 12- and 16-bit source gets a gray window, whatever its Order at start, so that a row
// read as gray never meets an empty mask.
void prepare_gray(DitherContext &ctx, const BitmapHandle &bm) {
    const bool lut = bm.Lut != nullptr && (bm.Flags & Z_FLAG_USE_LUT) != 0;
    const color::GrayWindow w =
        color::gray_params(bm.BitsPerPixel, lut ? bm.BitsPerPixel : 8, bm.LowBit, bm.HighBit);
    ctx.GrayBits = static_cast<uint32_t>(w.count);
    ctx.GrayMask = w.mask;
    ctx.GrayShift = static_cast<uint32_t>(w.shift);
}

}  // namespace

Status start_dithering(BitmapHandle *bm, const PaletteEntry *palette, uint32_t colors,
                       uint32_t output_bits, uint32_t *match_table) {
    if (Status s = store::check_record(bm); s != Z_SUCCESS) return s;
    ContextPtr ctx(new (std::nothrow) DitherContext{});
    if (ctx == nullptr) return Z_ERR_NO_MEMORY;
    if (!store::valid_bpp(bm->BitsPerPixel)) return Z_ERR_INVALID_PARAMETER;
    const uint32_t bracket = colour_bracket_bits(colors);
    if (bracket == 0) return Z_ERR_INVALID_PARAMETER;
    if (bm->DitheringMethod > kClusteredMethod) return Z_ERR_INVALID_PARAMETER;
    ctx->ColorCount = colors;
    ctx->SourceBitsPerPixel = bm->BitsPerPixel;
    ctx->OutputBits = output_bits;
    ctx->Method = static_cast<int32_t>(bm->DitheringMethod);
    ctx->width = bm->Width > 0 ? bm->Width : 0;

    ctx->MatchMode = choose_match_mode(palette, colors, bracket, match_table);
    if (palette == nullptr) palette = color::fixed_palette(static_cast<int32_t>(bracket));
    if (ctx->MatchMode == kMatchCallerTable) {
        ctx->MatchTable = match_table;
    } else if (ctx->MatchMode == kMatchOwnTable) {
        ctx->MatchTable = new_match_table();
        if (ctx->MatchTable == nullptr) return Z_ERR_NO_MEMORY;
    }
    if (ctx->MatchTable != nullptr) build_candidates(*ctx, palette, colors);
    std::memcpy(ctx->TargetPalette, palette, size_t{colors} * 4);

    prepare_error_rows(*ctx, bm->DitheringMethod);
    ctx->rgb.resize(size_t(ctx->width) * 3 + 8);
    ctx->indexes.resize(size_t(ctx->width) + 8);
    if (bm->BitsPerPixel <= 8) copy_source_palette(*ctx, *bm);
    if (bm->BitsPerPixel == 12 || bm->BitsPerPixel == 16) prepare_gray(*ctx, *bm);
    if (is_ordered(bm->DitheringMethod)) prepare_ordered(*ctx);
    ctx->kernel = select_row_kernel(bm->DitheringMethod, ctx->MatchMode);
    if (ctx->MatchTable != nullptr) seed_match_table(*ctx);
    prepare_gray_run(*ctx);
    // The row's Order is read per row: the fused path serves BGR rows, others take the stages.
    if (bm->DitheringMethod == 0 && ctx->MatchTable != nullptr && bm->BitsPerPixel == 24 &&
        ctx->OutputBits == 8) {
        ctx->fused = true;
        ctx->fused_kernel = select_fused_nearest_kernel();
    }
    bm->DitherData = ctx.release();
    return Z_SUCCESS;
}

Status dither_line(BitmapHandle *bm, uint8_t *input, uint8_t *output) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    DitherContext *ctx = dither_context(bm);
    if (ctx == nullptr || input == nullptr || output == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (bm->Flags & Z_FLAG_SIGNED) return Z_ERR_SIGNED_DATA;

    if (is_ordered(static_cast<uint32_t>(ctx->Method))) {
        ctx->matrix_row = ctx->RowCounter % 8;
        ++ctx->RowCounter;
    }
    // The error rows were sized at start: a record that has grown since is dithered to that width.
    const int32_t width = bm->Width < ctx->width ? bm->Width : ctx->width;
    if (width < 1) return Z_SUCCESS;
    if (ctx->fused && (ctx->gray || bm->Order == Z_ORDER_BGR)) {
        ctx->fused_kernel(*ctx, input, width, output);
        return Z_SUCCESS;
    }
    if (ctx->gray) {
        decode_source_levels(*ctx, input, width, ctx->rgb.data());
    } else {
        decode_source_row(*ctx, *bm, input, width, ctx->rgb.data());
    }
    ctx->kernel(*ctx, ctx->rgb.data(), width, ctx->indexes.data());
    if (ctx->OutputBits >= 1 && ctx->OutputBits <= 8) {
        pack_indexes(ctx->indexes.data(), width, ctx->OutputBits, output);
    }
    return Z_SUCCESS;
}

Status stop_dithering(BitmapHandle *bm) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    DitherContext *ctx = dither_context(bm);
    if (ctx == nullptr) return Z_SUCCESS;
    ContextPtr owned(ctx);
    bm->DitherData = nullptr;
    return Z_SUCCESS;
}

}  // namespace z::reduce
