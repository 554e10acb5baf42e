// Row kernels of the dithering engine: one index per pixel, by method and match mode.
//
//   matchers   TableMatch (modes 0, 1: the lazy 5-5-5 table over the candidates), Formula<mode>
//              (the fixed palettes and the colour cube in closed form)
//   kernels    nearest (method 0), diffuse<Kernel> (the six error-diffusion kernels), ordered
//   choice     select_row_kernel
//
// Error diffusion keeps, per channel, the integer sum of weight * error that each later pixel has
// received, and divides it once, truncating toward zero, when the pixel is reached: the result is
// exact whatever the order of the contributions. Each divisor is a compile-time constant, so the
// compiler's multiply-and-shift stands in for the division and truncates exactly as it does for
// every 32-bit value. Rows are scanned left to right on every row (no serpentine order): the
// classic kernels' weights assume it, and results stay comparable row by row.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "color/nearest.h"
#include "platform/cpu.h"
#include "reduce/dither_context.h"
#include "reduce/match_table.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define Z_REDUCE_BMI2 __attribute__((target("bmi2")))
#endif

namespace z::reduce {
namespace {

constexpr int32_t clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

constexpr uint32_t luminance(uint32_t r, uint32_t g, uint32_t b) {
    return (5 * g + 2 * r + b + 4) >> 3;
}

// ---- Matchers ----------------------------------------------------------------------------------

struct Pick {
    uint32_t index;
    const PaletteEntry *colour;  // what the error is measured against
};

// Modes 0 and 1. A cell that names no candidate (0, or a caller's cell beyond the list) is
// resolved against the candidates at the cell's corner colour and stored.
struct TableMatch {
    uint32_t *table;
    const PaletteEntry *candidates;
    uint32_t count;

    explicit TableMatch(DitherContext &ctx)
        : table(ctx.MatchTable), candidates(ctx.Candidates), count(ctx.CandidateCount) {}

    // The candidate the colour's cell names; its Reserved byte is the palette index.
    const PaletteEntry &candidate(uint32_t r, uint32_t g, uint32_t b) const {
        return candidates[resolve(match_cell(r, g, b), r, g, b) - 1];
    }

    uint32_t resolve(uint32_t index, uint32_t r, uint32_t g, uint32_t b) const {
        uint32_t &cell = table[index];
        if (cell - 1u >= count) [[unlikely]] {
            cell = 1 + color::find_palette_index(candidates, count, r & 248, g & 248, b & 248);
        }
        return cell;
    }

    // The palette index for a colour whose cell is already known.
    uint32_t by_cell(uint32_t cell, uint32_t r, uint32_t g, uint32_t b) const {
        return candidates[resolve(cell, r, g, b) - 1].Reserved;
    }

    uint32_t operator()(uint32_t r, uint32_t g, uint32_t b) const {
        return candidate(r, g, b).Reserved;
    }

    // The index and the colour errors are measured against (the candidate holds the target
    // entry's colour, so no second look-up is needed).
    Pick pick(uint32_t r, uint32_t g, uint32_t b) const {
        const PaletteEntry &c = candidate(r, g, b);
        return Pick{c.Reserved, &c};
    }
};

template <uint32_t Mode>
struct Formula {
    const PaletteEntry *target;

    explicit Formula(DitherContext &ctx) : target(ctx.TargetPalette) {}

    Pick pick(uint32_t r, uint32_t g, uint32_t b) const {
        const uint32_t index = (*this)(r, g, b);
        return Pick{index, &target[index & 0xFF]};
    }

    uint32_t operator()(uint32_t r, uint32_t g, uint32_t b) const {
        if constexpr (Mode == 2) {
            return luminance(r, g, b) >> 7;
        } else if constexpr (Mode == 3) {
            return luminance(r, g, b) >> 6;
        } else if constexpr (Mode == 4) {
            return (r >> 7) << 2 | (g >> 7) << 1 | (b >> 7);
        } else if constexpr (Mode == 5) {
            // Black or one of the eight bright colours; entries 1 to 8 are never chosen.
            const uint32_t c = (b >> 7) << 2 | (g >> 7) << 1 | (r >> 7);
            return c == 0 ? 0 : c | 8;
        } else if constexpr (Mode == 6) {
            return (r >> 6) << 3 | (g >> 6) << 1 | (b >> 7);
        } else if constexpr (Mode == 7) {
            return (r >> 6) << 4 | (g >> 6) << 2 | (b >> 6);
        } else if constexpr (Mode == 8) {
            return (r >> 6) << 5 | (g >> 5) << 2 | (b >> 6);
        } else if constexpr (Mode == 9) {
            return (r >> 5) << 5 | (g >> 5) << 2 | (b >> 6);
        } else {
            return ((r / 51) * 6 + g / 51) * 6 + b / 51;
        }
    }
};

// ---- Kernels -----------------------------------------------------------------------------------

template <class M>
void nearest(DitherContext &ctx, const uint8_t *rgb, int32_t width, uint8_t *indexes) {
    const M match(ctx);
    for (int32_t x = 0; x < width; ++x, rgb += 3) {
        indexes[x] = static_cast<uint8_t>(match(rgb[0], rgb[1], rgb[2]));
    }
}

// Nearest colour from 24-bit BGR rows straight to 8-bit indexes through the match table: the
// common case of colour-resolution conversion without diffusion, in one pass. The loop is
// instruction-bound, so a pixel's cell comes from one 4-byte read (the pixel and the next one's
// first byte, never past the row: the last pixel is read bytewise) and, where the processor has
// it, one bit-extract of the five top bits of each channel.
inline uint32_t bgr_word(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;  // little-endian: blue, green, red, next
}

void nearest_bgr24_to_index8(DitherContext &ctx, const uint8_t *input, int32_t width,
                             uint8_t *out) {
    const TableMatch match(ctx);
    int32_t x = 0;
    for (; x + 1 < width; ++x, input += 3) {
        const uint32_t w = bgr_word(input);
        const uint32_t cell = ((w >> 9) & 0x7C00) | ((w >> 6) & 0x3E0) | ((w >> 3) & 0x1F);
        out[x] = static_cast<uint8_t>(match.by_cell(cell, input[2], input[1], input[0]));
    }
    if (x < width) out[x] = static_cast<uint8_t>(match(input[2], input[1], input[0]));
}

#ifdef Z_REDUCE_BMI2
Z_REDUCE_BMI2 void nearest_bgr24_to_index8_bmi2(DitherContext &ctx, const uint8_t *input,
                                                int32_t width, uint8_t *out) {
    const TableMatch match(ctx);
    int32_t x = 0;
    for (; x + 1 < width; ++x, input += 3) {
        const uint32_t cell = _pext_u32(bgr_word(input), 0xF8F8F8u);
        out[x] = static_cast<uint8_t>(match.by_cell(cell, input[2], input[1], input[0]));
    }
    if (x < width) out[x] = static_cast<uint8_t>(match(input[2], input[1], input[0]));
}
#endif

struct Tap {
    int32_t dy, dx, weight;
};

struct FloydSteinberg {
    static constexpr int32_t kDivisor = 16, kMargin = 1;
    static constexpr Tap kTaps[] = {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}};
};
struct Stucki {
    static constexpr int32_t kDivisor = 42, kMargin = 2;
    static constexpr Tap kTaps[] = {{0, 1, 8},  {0, 2, 4}, {1, -2, 2}, {1, -1, 4},
                                    {1, 0, 8},  {1, 1, 4}, {1, 2, 2},  {2, -2, 1},
                                    {2, -1, 2}, {2, 0, 4}, {2, 1, 2},  {2, 2, 1}};
};
struct Burkes {
    static constexpr int32_t kDivisor = 32, kMargin = 2;
    static constexpr Tap kTaps[] = {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4},
                                    {1, 0, 8}, {1, 1, 4}, {1, 2, 2}};
};
struct Sierra {
    static constexpr int32_t kDivisor = 32, kMargin = 2;
    static constexpr Tap kTaps[] = {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5},
                                    {1, 1, 4}, {1, 2, 2}, {2, -1, 2}, {2, 0, 3},  {2, 1, 2}};
};
struct StevensonArce {
    static constexpr int32_t kDivisor = 200, kMargin = 3;
    static constexpr Tap kTaps[] = {{0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30},
                                    {1, 3, 16}, {2, -2, 12}, {2, 0, 26},  {2, 2, 12},
                                    {3, -3, 5}, {3, -1, 12}, {3, 1, 12},  {3, 3, 5}};
};
struct Jarvis {
    static constexpr int32_t kDivisor = 48, kMargin = 2;
    static constexpr Tap kTaps[] = {{0, 1, 7},  {0, 2, 5}, {1, -2, 3}, {1, -1, 5},
                                    {1, 0, 7},  {1, 1, 5}, {1, 2, 3},  {2, -2, 1},
                                    {2, -1, 3}, {2, 0, 5}, {2, 1, 3},  {2, 2, 1}};
};

// Not an error-diffusion method (nearest colour, ordered matrices).
struct NoKernel {};

// Calls f with the kernel type of an error-diffusion method (NoKernel for the others): the one
// place that maps method codes to kernels.
template <class F>
auto with_kernel(uint32_t method, F &&f) {
    switch (method) {
        case 1:
            return f(FloydSteinberg{});
        case 2:
            return f(Stucki{});
        case 3:
            return f(Burkes{});
        case 4:
            return f(Sierra{});
        case 5:
            return f(StevensonArce{});
        case 6:
            return f(Jarvis{});
        default:
            return f(NoKernel{});
    }
}

template <class K>
constexpr bool is_kernel = !std::is_same_v<K, NoKernel>;

template <class K>
constexpr int32_t rows_below() {
    int32_t n = 0;
    for (const Tap &t : K::kTaps) n = t.dy > n ? t.dy : n;
    return n;
}

template <class K>
constexpr bool weights_add_up() {
    int32_t sum = 0;
    for (const Tap &t : K::kTaps) sum += t.weight;
    return sum == K::kDivisor;
}

static_assert(weights_add_up<FloydSteinberg>() && weights_add_up<Stucki>() &&
              weights_add_up<Burkes>() && weights_add_up<Sierra>() &&
              weights_add_up<StevensonArce>() && weights_add_up<Jarvis>());

// The run's rows move up by one after each row; the freed row becomes the deepest and is zeroed.
void advance_error_rows(DitherContext &ctx) {
    const uint32_t n = ctx.ErrorRowCount;
    int32_t *first = ctx.rows[0];
    for (uint32_t k = 0; k < n; ++k) ctx.rows[k] = ctx.rows[k + 1];
    ctx.rows[n] = first;
    std::fill_n(first, static_cast<size_t>(ctx.ErrorRowLength) * 3, 0);
}

// The weights a kernel gives to the next two pixels of the same row. Those sums live in
// registers (the loop's critical path); everything else goes to the error rows.
template <class K>
constexpr int32_t same_row_weight(int32_t dx) {
    for (const Tap &t : K::kTaps) {
        if (t.dy == 0 && t.dx == dx) return t.weight;
    }
    return 0;
}

template <class K>
constexpr bool same_row_only_ahead() {
    for (const Tap &t : K::kTaps) {
        if (t.dy == 0 && t.dx != 1 && t.dx != 2) return false;
    }
    return true;
}

template <class K, class M>
void diffuse(DitherContext &ctx, const uint8_t *rgb, int32_t width, uint8_t *indexes) {
    static_assert(same_row_only_ahead<K>());
    constexpr int32_t kRows = rows_below<K>();
    constexpr int32_t kNext = same_row_weight<K>(1), kAfter = same_row_weight<K>(2);
    const M match(ctx);
    int32_t *row[kRows + 1];
    for (int32_t k = 0; k <= kRows; ++k) row[k] = ctx.rows[k] + 3 * K::kMargin;

    int32_t next[3] = {0, 0, 0}, after[3] = {0, 0, 0};  // same-row sums of x + 1 and x + 2
    for (int32_t x = 0; x < width; ++x, rgb += 3) {
        const int32_t *here = row[0] + 3 * x;
        const int32_t r = clamp255(rgb[0] + (here[0] + next[0]) / K::kDivisor);
        const int32_t g = clamp255(rgb[1] + (here[1] + next[1]) / K::kDivisor);
        const int32_t b = clamp255(rgb[2] + (here[2] + next[2]) / K::kDivisor);
        const Pick p = match.pick(static_cast<uint32_t>(r), static_cast<uint32_t>(g),
                                  static_cast<uint32_t>(b));
        indexes[x] = static_cast<uint8_t>(p.index);
        const int32_t e[3] = {r - p.colour->Red, g - p.colour->Green, b - p.colour->Blue};
        for (int c = 0; c < 3; ++c) {
            next[c] = after[c] + kNext * e[c];
            after[c] = kAfter * e[c];
        }
        for (const Tap &t : K::kTaps) {
            if (t.dy == 0) continue;
            int32_t *cell = row[t.dy] + 3 * (x + t.dx);
            cell[0] += t.weight * e[0];
            cell[1] += t.weight * e[1];
            cell[2] += t.weight * e[2];
        }
    }
    advance_error_rows(ctx);
}

// Gray runs: every source colour and every target colour is gray, so the three channels carry
// the same values and errors throughout; one channel is diffused. Each level's index and error
// were resolved at start (gray_pick), so the loop's critical path is one table read.
template <class K>
void diffuse_gray(DitherContext &ctx, const uint8_t *levels, int32_t width, uint8_t *indexes) {
    static_assert(same_row_only_ahead<K>());
    constexpr int32_t kRows = rows_below<K>();
    constexpr int32_t kNext = same_row_weight<K>(1), kAfter = same_row_weight<K>(2);
    const int32_t *pick = ctx.gray_pick;
    int32_t *row[kRows + 1];
    // One cell per column: the first channel's cells of the colour layout.
    for (int32_t k = 0; k <= kRows; ++k) row[k] = ctx.rows[k] + K::kMargin;

    int32_t next = 0, after = 0;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t v = clamp255(levels[x] + (row[0][x] + next) / K::kDivisor);
        const int32_t p = pick[v];
        indexes[x] = static_cast<uint8_t>(p & 0xFF);
        const int32_t e = p >> 8;  // p = error * 256 + index
        next = after + kNext * e;
        after = kAfter * e;
        for (const Tap &t : K::kTaps) {
            if (t.dy != 0) row[t.dy][x + t.dx] += t.weight * e;
        }
    }
    advance_error_rows(ctx);
}

// ---- Ordered dithering -------------------------------------------------------------------------

template <uint32_t Mode, class M>
void ordered(DitherContext &ctx, const uint8_t *rgb, int32_t width, uint8_t *indexes) {
    const M match(ctx);
    const uint8_t *thresholds = ctx.matrix[ctx.matrix_row];
    const int16_t *offsets = ctx.offsets[ctx.matrix_row];
    for (int32_t x = 0; x < width; ++x, rgb += 3) {
        const uint32_t t = thresholds[x & 7];
        uint32_t index;
        if constexpr (Mode == 2) {
            index = luminance(rgb[0], rgb[1], rgb[2]) > t ? 1 : 0;
        } else if constexpr (Mode == 5) {
            const uint32_t c =
                (rgb[2] > t ? 4u : 0u) | (rgb[1] > t ? 2u : 0u) | (rgb[0] > t ? 1u : 0u);
            index = c == 0 ? 0 : c | 8;
        } else {
            const int32_t o = offsets[x & 7];
            index = match(static_cast<uint32_t>(clamp255(rgb[0] + o)),
                          static_cast<uint32_t>(clamp255(rgb[1] + o)),
                          static_cast<uint32_t>(clamp255(rgb[2] + o)));
        }
        indexes[x] = static_cast<uint8_t>(index);
    }
}

// ---- Choice ------------------------------------------------------------------------------------

template <class M, uint32_t Mode>
RowKernel kernel_for(uint32_t method) {
    return with_kernel(method, [method](auto k) -> RowKernel {
        using K = decltype(k);
        if constexpr (is_kernel<K>) {
            return diffuse<K, M>;
        } else {
            return method == 0 ? nearest<M> : ordered<Mode, M>;
        }
    });
}

// Gray runs to black and white (the two-colour formula) from 8-bit palette indexes, read, dithered
// and packed in one pass: the index is the clamped level's top bit, so the error needs no table.
// With u the unclamped level, the error is max(u, 0) below 128 and min(u - 255, 0) from 128 on.
template <class K>
void diffuse_gray8_to_bw(DitherContext &ctx, const uint8_t *input, int32_t width, uint8_t *out) {
    constexpr int32_t kRows = rows_below<K>();
    constexpr int32_t kNext = same_row_weight<K>(1), kAfter = same_row_weight<K>(2);
    uint8_t level[256];
    for (int i = 0; i < 256; ++i) level[i] = ctx.SourcePalette[i].Red;
    int32_t *row[kRows + 1];
    for (int32_t k = 0; k <= kRows; ++k) row[k] = ctx.rows[k] + K::kMargin;

    int32_t next = 0, after = 0;
    uint32_t acc = 0;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t u = level[input[x]] + (row[0][x] + next) / K::kDivisor;
        const bool white = u >= 128;
        const int32_t e = white ? (u < 255 ? u - 255 : 0) : (u > 0 ? u : 0);
        acc = acc << 1 | uint32_t(white);
        if ((x & 7) == 7) out[x >> 3] = static_cast<uint8_t>(acc);
        next = after + kNext * e;
        after = kAfter * e;
        for (const Tap &t : K::kTaps) {
            if (t.dy != 0) row[t.dy][x + t.dx] += t.weight * e;
        }
    }
    if (const int32_t held = width & 7; held != 0) {
        const uint32_t keep = 0xFFu >> held;
        uint8_t &last = out[width >> 3];
        last = static_cast<uint8_t>(((acc << (8 - held)) & ~keep) | (last & keep));
    }
    advance_error_rows(ctx);
}

template <class M>
void resolve_gray_levels(DitherContext &ctx) {
    const M match(ctx);
    for (int32_t v = 0; v < 256; ++v) {
        const Pick p = match.pick(uint32_t(v), uint32_t(v), uint32_t(v));
        ctx.gray_pick[v] = (v - p.colour->Red) * 256 + static_cast<int32_t>(p.index & 0xFF);
    }
}

}  // namespace

RowKernel select_gray_kernel(DitherContext &ctx) {
    switch (ctx.MatchMode) {
        case 2:
            resolve_gray_levels<Formula<2>>(ctx);
            break;
        case 3:
            resolve_gray_levels<Formula<3>>(ctx);
            break;
        case 0:
        case 1:
            resolve_gray_levels<TableMatch>(ctx);
            break;
        default:
            return nullptr;  // the other fixed palettes and the cube hold colours
    }
    return with_kernel(static_cast<uint32_t>(ctx.Method), [](auto k) -> RowKernel {
        using K = decltype(k);
        if constexpr (is_kernel<K>) {
            return diffuse_gray<K>;
        } else {
            return nullptr;
        }
    });
}

RowKernel select_fused_nearest_kernel(bool allow_bmi2) {
#ifdef Z_REDUCE_BMI2
    // Only on the AVX2 path, so that ORVA_CPU=portable runs the plain kernel.
    if (allow_bmi2 && platform::use_avx2() && __builtin_cpu_supports("bmi2")) {
        return nearest_bgr24_to_index8_bmi2;
    }
#endif
    return nearest_bgr24_to_index8;
}

RowKernel select_bw_kernel(uint32_t method) {
    return with_kernel(method, [](auto k) -> RowKernel {
        using K = decltype(k);
        if constexpr (is_kernel<K>) {
            return diffuse_gray8_to_bw<K>;
        } else {
            return nullptr;
        }
    });
}

RowKernel select_row_kernel(uint32_t method, uint32_t match_mode) {
    switch (match_mode) {
        case 2:
            return kernel_for<Formula<2>, 2>(method);
        case 3:
            return kernel_for<Formula<3>, 3>(method);
        case 4:
            return kernel_for<Formula<4>, 4>(method);
        case 5:
            return kernel_for<Formula<5>, 5>(method);
        case 6:
            return kernel_for<Formula<6>, 6>(method);
        case 7:
            return kernel_for<Formula<7>, 7>(method);
        case 8:
            return kernel_for<Formula<8>, 8>(method);
        case 9:
            return kernel_for<Formula<9>, 9>(method);
        case 10:
            return kernel_for<Formula<10>, 10>(method);
        default:
            return kernel_for<TableMatch, 0>(method);
    }
}

int32_t error_margin(uint32_t method) {
    return with_kernel(method, [](auto k) -> int32_t {
        using K = decltype(k);
        if constexpr (is_kernel<K>) {
            return K::kMargin;
        } else {
            return 0;
        }
    });
}

uint32_t error_rows_below(uint32_t method) {
    return with_kernel(method, [](auto k) -> uint32_t {
        using K = decltype(k);
        if constexpr (is_kernel<K>) {
            return static_cast<uint32_t>(rows_below<K>());
        } else {
            return 0;
        }
    });
}

}  // namespace z::reduce
