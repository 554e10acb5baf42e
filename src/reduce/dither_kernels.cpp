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

#include "color/nearest.h"
#include "reduce/dither_context.h"
#include "reduce/match_table.h"

namespace z::reduce {
namespace {

constexpr int32_t clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

constexpr uint32_t luminance(uint32_t r, uint32_t g, uint32_t b) {
    return (5 * g + 2 * r + b + 4) >> 3;
}

// ---- Matchers ----------------------------------------------------------------------------------

// Modes 0 and 1. A cell that names no candidate (0, or a caller's cell beyond the list) is
// resolved against the candidates at the cell's corner colour and stored.
struct TableMatch {
    uint32_t *table;
    const PaletteEntry *candidates;
    uint32_t count;

    explicit TableMatch(DitherContext &ctx)
        : table(ctx.MatchTable), candidates(ctx.Candidates), count(ctx.CandidateCount) {}

    uint32_t operator()(uint32_t r, uint32_t g, uint32_t b) const {
        uint32_t &cell = table[match_cell(r, g, b)];
        if (cell - 1u >= count) {
            cell = 1 + color::find_palette_index(candidates, count, r & 248, g & 248, b & 248);
        }
        return candidates[cell - 1].Reserved;
    }
};

template <uint32_t Mode>
struct Formula {
    explicit Formula(DitherContext &) {}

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

template <class K, class M>
void diffuse(DitherContext &ctx, const uint8_t *rgb, int32_t width, uint8_t *indexes) {
    constexpr int32_t kRows = rows_below<K>();
    const M match(ctx);
    const PaletteEntry *target = ctx.TargetPalette;
    int32_t *row[kRows + 1];
    for (int32_t k = 0; k <= kRows; ++k) row[k] = ctx.rows[k] + 3 * K::kMargin;

    for (int32_t x = 0; x < width; ++x, rgb += 3) {
        int32_t *here = row[0] + 3 * x;
        const int32_t r = clamp255(rgb[0] + here[0] / K::kDivisor);
        const int32_t g = clamp255(rgb[1] + here[1] / K::kDivisor);
        const int32_t b = clamp255(rgb[2] + here[2] / K::kDivisor);
        const uint32_t index =
            match(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b));
        indexes[x] = static_cast<uint8_t>(index);
        const PaletteEntry &chosen = target[index & 0xFF];
        const int32_t er = r - chosen.Red, eg = g - chosen.Green, eb = b - chosen.Blue;
        for (const Tap &t : K::kTaps) {
            int32_t *cell = row[t.dy] + 3 * (x + t.dx);
            cell[0] += t.weight * er;
            cell[1] += t.weight * eg;
            cell[2] += t.weight * eb;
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
    switch (method) {
        case 0:
            return nearest<M>;
        case 1:
            return diffuse<FloydSteinberg, M>;
        case 2:
            return diffuse<Stucki, M>;
        case 3:
            return diffuse<Burkes, M>;
        case 4:
            return diffuse<Sierra, M>;
        case 5:
            return diffuse<StevensonArce, M>;
        case 6:
            return diffuse<Jarvis, M>;
        default:
            return ordered<Mode, M>;
    }
}

}  // namespace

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
    switch (method) {
        case 1:
            return FloydSteinberg::kMargin;
        case 2:
            return Stucki::kMargin;
        case 3:
            return Burkes::kMargin;
        case 4:
            return Sierra::kMargin;
        case 5:
            return StevensonArce::kMargin;
        case 6:
            return Jarvis::kMargin;
        default:
            return 0;
    }
}

uint32_t error_rows_below(uint32_t method) {
    switch (method) {
        case 1:
            return rows_below<FloydSteinberg>();
        case 2:
            return rows_below<Stucki>();
        case 3:
            return rows_below<Burkes>();
        case 4:
            return rows_below<Sierra>();
        case 5:
            return rows_below<StevensonArce>();
        case 6:
            return rows_below<Jarvis>();
        default:
            return 0;
    }
}

}  // namespace z::reduce
