// Rotation row workers: nearest, linear and cubic sampling for every layout.
//
// Contents:
//   layouts   Packed, Gray12, Bytes8<N>, Words16<N>, Rgb555 (load, store, copy, fill of a pixel)
//   samplers  linear_pixel, cubic_pixel (integer and floating-point rules per channel)
//   walk      walk_row: the literal walk until the position is in range, then the row split into
//             fill, bounds-checked and unchecked runs computed from the linear positions
//   entry     rotate_layout, rotate_row, rotate_row_reference
//
// Once both fractions lie in -8191..8192, the literal walk and a linear position agree: with
// a = index * 16384 + fraction + 8191, index = a >> 14 and fraction = (a & 16383) - 8191 at every
// later pixel. The runs of a row are then solved from a + k * step instead of testing each pixel.
#include "geometry/rotate_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "color/packed.h"
#include "orvakit/types.h"

namespace z::geometry {
namespace {

using color::read_bits;
using color::read_gray12;
using color::read_le16;
using color::write_bits;
using color::write_gray12;
using color::write_le16;

// ---- Layouts -----------------------------------------------------------------------------------

struct Packed {
    static constexpr int kChannels = 1;
    static constexpr int32_t kMax = 255, kCubicShift = 0, kCubicMax = 255;
    using Acc = int32_t;
    uint32_t bpp;
    uint32_t fill;
    Packed(int32_t b, const uint8_t *f)
        : bpp(static_cast<uint32_t>(b)), fill(read_bits(f, 0, bpp)) {}
    void copy(uint8_t *dst, int32_t k, const uint8_t *row, int32_t x) const {
        write_bits(dst, static_cast<uint32_t>(k), bpp,
                   read_bits(row, static_cast<uint32_t>(x), bpp));
    }
    void put_fill(uint8_t *dst, int32_t k) const {
        write_bits(dst, static_cast<uint32_t>(k), bpp, fill);
    }
    void load(const uint8_t *row, int32_t x, int32_t *ch, uint32_t *flag) const {
        ch[0] = static_cast<int32_t>(read_bits(row, static_cast<uint32_t>(x), bpp));
        *flag = 0;
    }
    void store(uint8_t *dst, int32_t k, const int32_t *ch, uint32_t) const {
        write_bits(dst, static_cast<uint32_t>(k), bpp, static_cast<uint32_t>(ch[0]));
    }
};

struct Gray12 {
    static constexpr int kChannels = 1;
    // Linear works on the 12-bit values; cubic on the values x 16 as 16-bit samples.
    static constexpr int32_t kMax = 4095, kCubicShift = 4, kCubicMax = 65535;
    using Acc = int32_t;
    uint32_t fill;
    Gray12(int32_t, const uint8_t *f) : fill(read_gray12(f, 0)) {}
    void copy(uint8_t *dst, int32_t k, const uint8_t *row, int32_t x) const {
        write_gray12(dst, static_cast<uint32_t>(k), read_gray12(row, static_cast<uint32_t>(x)));
    }
    void put_fill(uint8_t *dst, int32_t k) const {
        write_gray12(dst, static_cast<uint32_t>(k), fill);
    }
    void load(const uint8_t *row, int32_t x, int32_t *ch, uint32_t *flag) const {
        ch[0] = static_cast<int32_t>(read_gray12(row, static_cast<uint32_t>(x)));
        *flag = 0;
    }
    void store(uint8_t *dst, int32_t k, const int32_t *ch, uint32_t) const {
        write_gray12(dst, static_cast<uint32_t>(k), static_cast<uint32_t>(ch[0]));
    }
};

// Whole-byte pixels: copies and fills move kBytes bytes.
template <int B>
struct WholeBytes {
    static constexpr int kBytes = B;
    const uint8_t *fill;
    void copy(uint8_t *dst, int32_t k, const uint8_t *row, int32_t x) const {
        std::memcpy(dst + static_cast<size_t>(k) * B, row + static_cast<size_t>(x) * B, B);
    }
    void put_fill(uint8_t *dst, int32_t k) const {
        std::memcpy(dst + static_cast<size_t>(k) * B, fill, B);
    }
};

template <int N>
struct Bytes8 : WholeBytes<N> {
    static constexpr int kChannels = N;
    static constexpr int32_t kMax = 255, kCubicShift = 0, kCubicMax = 255;
    using Acc = int32_t;
    Bytes8(int32_t, const uint8_t *f) : WholeBytes<N>{f} {}
    void load(const uint8_t *row, int32_t x, int32_t *ch, uint32_t *flag) const {
        const uint8_t *p = row + static_cast<size_t>(x) * N;
        for (int c = 0; c < N; ++c) ch[c] = p[c];
        *flag = 0;
    }
    void store(uint8_t *dst, int32_t k, const int32_t *ch, uint32_t) const {
        uint8_t *p = dst + static_cast<size_t>(k) * N;
        for (int c = 0; c < N; ++c) p[c] = static_cast<uint8_t>(ch[c]);
    }
};

template <int N>
struct Words16 : WholeBytes<2 * N> {
    static constexpr int kChannels = N;
    static constexpr int32_t kMax = 65535, kCubicShift = 0, kCubicMax = 65535;
    using Acc = int64_t;  // differences of 16-bit values times fractions
    Words16(int32_t, const uint8_t *f) : WholeBytes<2 * N>{f} {}
    void load(const uint8_t *row, int32_t x, int32_t *ch, uint32_t *flag) const {
        const uint8_t *p = row + static_cast<size_t>(x) * 2 * N;
        for (int c = 0; c < N; ++c) ch[c] = static_cast<int32_t>(read_le16(p + 2 * c));
        *flag = 0;
    }
    void store(uint8_t *dst, int32_t k, const int32_t *ch, uint32_t) const {
        uint8_t *p = dst + static_cast<size_t>(k) * 2 * N;
        for (int c = 0; c < N; ++c) write_le16(p + 2 * c, static_cast<uint32_t>(ch[c]));
    }
};

// 5-5-5 colour: channels widened to 8 bits ((c << 3) | (c >> 2)), blended as 8-bit channels and
// narrowed by >> 3; bit 15 travels as the flag.
struct Rgb555 : WholeBytes<2> {
    static constexpr int kChannels = 3;
    static constexpr int32_t kMax = 255, kCubicShift = 0, kCubicMax = 255;
    using Acc = int32_t;
    Rgb555(int32_t, const uint8_t *f) : WholeBytes<2>{f} {}
    static int32_t widen(uint32_t c) { return static_cast<int32_t>((c << 3) | (c >> 2)); }
    void load(const uint8_t *row, int32_t x, int32_t *ch, uint32_t *flag) const {
        const uint32_t w = read_le16(row + static_cast<size_t>(x) * 2);
        ch[0] = widen(w & 31u);
        ch[1] = widen((w >> 5) & 31u);
        ch[2] = widen((w >> 10) & 31u);
        *flag = w & 0x8000u;
    }
    void store(uint8_t *dst, int32_t k, const int32_t *ch, uint32_t flag) const {
        const uint32_t w = (static_cast<uint32_t>(ch[0]) >> 3) |
                           ((static_cast<uint32_t>(ch[1]) >> 3) << 5) |
                           ((static_cast<uint32_t>(ch[2]) >> 3) << 10) | flag;
        write_le16(dst + static_cast<size_t>(k) * 2, w);
    }
};

// ---- Samplers ----------------------------------------------------------------------------------

template <class L>
struct FillChannels {
    int32_t ch[4] = {};
    uint32_t flag = 0;
    FillChannels(const L &l, const uint8_t *fill) { l.load(fill, 0, ch, &flag); }
};

template <class L, bool kChecked>
inline void load_or_fill(const L &l, const RotateSource &s, const FillChannels<L> &f, int32_t x,
                         int32_t y, int32_t *ch, uint32_t *flag) {
    if (kChecked && (x < 0 || x >= s.width || y < 0 || y >= s.height)) {
        for (int c = 0; c < L::kChannels; ++c) ch[c] = f.ch[c];
        *flag = f.flag;
        return;
    }
    l.load(s.rows[y], x, ch, flag);
}

// P blended towards the neighbour in x, then towards the neighbour of P in y; each blend is
// V - ((V - Q) * |f|) / 16384 with truncation towards zero (which is V + ((V - Q) * f) / 16384
// for a negative fraction).
template <class L, bool kChecked>
inline void linear_pixel(const L &l, const RotateSource &s, const FillChannels<L> &f, uint8_t *dst,
                         int32_t k, int32_t x, int32_t fx, int32_t y, int32_t fy) {
    using Acc = typename L::Acc;
    int32_t p[4], q[4], r[4];
    uint32_t flag = 0, other = 0;
    l.load(s.rows[y], x, p, &flag);
    if constexpr (kChecked) {
        // A zero fraction takes no neighbour (it may lie outside).
        if (fx != 0) {
            load_or_fill<L, true>(l, s, f, fx > 0 ? x + 1 : x - 1, y, q, &other);
        } else {
            for (int c = 0; c < L::kChannels; ++c) q[c] = p[c];
        }
        if (fy != 0) {
            load_or_fill<L, true>(l, s, f, x, fy > 0 ? y + 1 : y - 1, r, &other);
        } else {
            for (int c = 0; c < L::kChannels; ++c) r[c] = p[c];
        }
    } else {
        // Neighbours are inside: the one on the side of the fraction, or P itself for 0 (whose
        // weight is 0 then), without branches.
        l.load(s.rows[y], x + (fx > 0) - (fx < 0), q, &other);
        l.load(s.rows[y + (fy > 0) - (fy < 0)], x, r, &other);
    }
    const Acc wx = fx < 0 ? -fx : fx, wy = fy < 0 ? -fy : fy;
    int32_t out[4];
    for (int c = 0; c < L::kChannels; ++c) {
        Acc v = p[c];
        v -= ((v - q[c]) * wx) / kFracOne;
        v -= ((v - r[c]) * wy) / kFracOne;
        out[c] = static_cast<int32_t>(std::clamp<Acc>(v, 0, L::kMax));
    }
    l.store(dst, k, out, flag);
}

// Terms of the local spline at t that depend on t alone. The cubic terms are evaluated as
// (M1 x ((1 - t)^3 - (1 - t))) / 6 and (M2 x (t^3 - t)) / 6, operation for operation, so the
// double results (and so the truncated samples) are exactly the formula's.
struct SplineAt {
    double t, u, u3, t3;  // t, 1 - t, (1 - t)^3 - (1 - t), t^3 - t
    explicit SplineAt(double tt)
        : t(tt), u(1.0 - tt), u3(u * u * u - u), t3(tt * tt * tt - tt) {}
};

inline int32_t spline(double p0, double p1, double p2, double p3, const SplineAt &w, double max) {
    const double d1 = p0 - 2 * p1 + p2;
    const double d2 = p1 - 2 * p2 + p3;
    const double m1 = 1.5 * d1;
    // M2 is 0 for d2 = 0, and M1 - 0.25 x 0 is M1: one formula without a branch.
    const double m2 = d2 != 0 ? (6 * d2 - m1) * 0.266667 : 0.0;
    const double m1b = m1 - 0.25 * m2;
    const double v = p1 * w.u + p2 * w.t + m1b * w.u3 / 6 + m2 * w.t3 / 6 + 0.5;
    return static_cast<int32_t>(std::min(std::max(v, 0.0), max));
}

template <class L, bool kChecked>
inline void cubic_pixel(const L &l, const RotateSource &s, const FillChannels<L> &f, uint8_t *dst,
                        int32_t k, int32_t x, int32_t fx, int32_t y, int32_t fy) {
    const int32_t bx = fx < 0 ? x - 1 : x, by = fy < 0 ? y - 1 : y;
    const SplineAt wx((fx < 0 ? fx + kFracOne : fx) / double{kFracOne});
    const SplineAt wy((fy < 0 ? fy + kFracOne : fy) / double{kFracOne});
    int32_t column[4][4];  // [channel][block row] after the pass in x
    uint32_t inner = 0;
    for (int j = 0; j < 4; ++j) {
        int32_t px[4][4];  // [block column][channel]
        for (int i = 0; i < 4; ++i) {
            uint32_t flag = 0;
            load_or_fill<L, kChecked>(l, s, f, bx - 1 + i, by - 1 + j, px[i], &flag);
            if ((j == 1 || j == 2) && (i == 1 || i == 2)) inner |= flag;
        }
        for (int c = 0; c < L::kChannels; ++c) {
            constexpr int sh = L::kCubicShift;
            column[c][j] = spline(px[0][c] << sh, px[1][c] << sh, px[2][c] << sh, px[3][c] << sh,
                                  wx, double{L::kCubicMax});
        }
    }
    int32_t out[4];
    for (int c = 0; c < L::kChannels; ++c) {
        out[c] = spline(column[c][0], column[c][1], column[c][2], column[c][3], wy,
                        double{L::kCubicMax}) >>
                 L::kCubicShift;
    }
    l.store(dst, k, out, inner);
}

// ---- Walk --------------------------------------------------------------------------------------

inline bool in_range(const Coord &c) {
    return c.frac > -kFracHalf && c.frac <= kFracHalf;
}

inline int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

struct Run {
    int64_t begin, end;
};

// The k in [0, n) with lo <= a + k * d < hi.
Run solve_run(int64_t a, int64_t d, int64_t lo, int64_t hi, int64_t n) {
    int64_t k0 = 0, k1 = n;
    if (d == 0) {
        if (a < lo || a >= hi) k1 = 0;
    } else if (d > 0) {
        k0 = -floor_div(a - lo, d);  // ceil((lo - a) / d)
        k1 = -floor_div(a - hi, d);  // ceil((hi - a) / d)
    } else {
        k0 = floor_div(a - hi, -d) + 1;  // a + k d < hi
        k1 = floor_div(a - lo, -d) + 1;  // a + k d >= lo
    }
    k0 = std::clamp<int64_t>(k0, 0, n);
    k1 = std::clamp<int64_t>(k1, k0, n);
    return {k0, k1};
}

Run intersect(Run a, Run b) {
    const int64_t lo = std::max(a.begin, b.begin), hi = std::min(a.end, b.end);
    return lo < hi ? Run{lo, hi} : Run{lo, lo};
}

inline Coord coord_at(int64_t a) {
    return {static_cast<int32_t>(a >> 14),
            static_cast<int32_t>(a & (kFracOne - 1)) - (kFracHalf - 1)};
}

// Runs one row through kernel K: fill(k0, k1), checked(k, x, y) for a pixel whose index is
// inside but whose neighbours may not be, core(k, x, y) for one whose neighbours within
// K::kMargin are all inside. `reference` walks literally, every inside pixel checked.
template <class K>
void walk_row(const RotateSource &s, const RotateRow &r, const K &kern, bool reference) {
    Coord x = r.x, y = r.y;
    int32_t i = 0;
    for (; i < r.count && (reference || !in_range(x) || !in_range(y)); ++i) {
        if (i < r.begin) {
        } else if (x.index >= 0 && x.index < s.width && y.index >= 0 && y.index < s.height) {
            kern.checked(i, x, y);
        } else {
            kern.fill(i, i + 1);
        }
        step_coord(x, r.cx);
        step_coord(y, r.cy);
    }
    if (i >= r.count) return;
    const int64_t n = r.count - i;
    const int64_t a = int64_t{x.index} * kFracOne + x.frac + (kFracHalf - 1);
    const int64_t b = int64_t{y.index} * kFracOne + y.frac + (kFracHalf - 1);
    const int64_t w = int64_t{s.width} * kFracOne, h = int64_t{s.height} * kFracOne;
    const int64_t m = int64_t{K::kMargin} * kFracOne;
    const Run inside = intersect(solve_run(a, r.cx, 0, w, n), solve_run(b, r.cy, 0, h, n));
    Run core = intersect(
        inside, intersect(solve_run(a, r.cx, m, w - m, n), solve_run(b, r.cy, m, h - m, n)));
    if (core.begin >= core.end) core = {inside.end, inside.end};
    // Pixels before r.begin are not produced: every run starts at kb at the earliest.
    const int64_t kb = std::max<int64_t>(0, int64_t{r.begin} - i);
    auto from = [kb](int64_t k) { return std::max(k, kb); };
    auto fill_run = [&](int64_t k0, int64_t k1) {
        if (from(k0) < k1)
            kern.fill(static_cast<int32_t>(i + from(k0)), static_cast<int32_t>(i + k1));
    };
    auto checked_run = [&](int64_t k0, int64_t k1) {
        for (int64_t k = from(k0); k < k1; ++k) {
            kern.checked(static_cast<int32_t>(i + k), coord_at(a + k * r.cx),
                         coord_at(b + k * r.cy));
        }
    };
    fill_run(0, inside.begin);
    checked_run(inside.begin, core.begin);
    if (from(core.begin) < core.end) {
        const int64_t k0 = from(core.begin);
        kern.core(static_cast<int32_t>(i + k0), static_cast<int32_t>(i + core.end), a + k0 * r.cx,
                  b + k0 * r.cy, r.cx, r.cy);
    }
    checked_run(core.end, inside.end);
    fill_run(inside.end, n);
}

template <class L>
struct NearestKernel {
    static constexpr int kMargin = 0;
    const L &l;
    const RotateSource &s;
    uint8_t *dst;
    void fill(int32_t k0, int32_t k1) const {
        for (int32_t k = k0; k < k1; ++k) l.put_fill(dst, k);
    }
    void checked(int32_t k, Coord x, Coord y) const { l.copy(dst, k, s.rows[y.index], x.index); }
    void core(int32_t k0, int32_t k1, int64_t a, int64_t b, int32_t dx, int32_t dy) const {
        if constexpr (std::is_same_v<L, Bytes8<3>>) {
            // 3-byte pixels move as 4-byte words: the extra byte read is the next pixel, padding
            // or the next row (only the picture's last pixel has none), and the extra byte
            // written is the next pixel of the run, written next (the run's last pixel moves 3).
            const int64_t last_x = s.width - 1, last_y = s.height - 1;
            for (int32_t k = k0; k < k1; ++k, a += dx, b += dy) {
                const int64_t x = a >> 14, y = b >> 14;
                const uint8_t *p = s.rows[y] + x * 3;
                uint8_t *d = dst + static_cast<size_t>(k) * 3;
                if (k + 1 < k1 && (x != last_x || y != last_y)) {
                    uint32_t v;
                    std::memcpy(&v, p, 4);
                    std::memcpy(d, &v, 4);
                } else {
                    std::memcpy(d, p, 3);
                }
            }
        } else {
            for (int32_t k = k0; k < k1; ++k, a += dx, b += dy) {
                l.copy(dst, k, s.rows[b >> 14], static_cast<int32_t>(a >> 14));
            }
        }
    }
};

template <class L>
inline constexpr int kBytes8Channels = 0;
template <int N>
inline constexpr int kBytes8Channels<Bytes8<N>> = N;

// The linear blend over a run whose neighbours are all inside, for 8-bit channels: fractions lie in
// -8191..8192 there, so every blend stays between its two values and needs no clamp.
template <int N>
void linear_core_bytes8(const RotateSource &s, uint8_t *dst, int32_t k0, int32_t k1, int64_t a,
                        int64_t b, int32_t dx, int32_t dy) {
    int32_t k = k0;
#if defined(__SSE2__)
    if constexpr (N == 3 || N == 4) {
        // One pixel's channels in the 32-bit lanes of a vector. Four-byte reads of 3-byte pixels
        // stay inside the picture: with a margin of one, the byte after Q is in the next row (or
        // the row's padding), and P and R are not in the last column. The last pixel of the run is
        // stored with 3 bytes so nothing after the run is touched.
        const __m128i zero = _mm_setzero_si128();
        const __m128i round = _mm_set1_epi32(kFracOne - 1);
        auto lanes = [&](const uint8_t *p) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return _mm_unpacklo_epi16(
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero), zero);
        };
        // v - trunc((v - q) * w / 16384) per lane; |v - q| <= 255 and w <= 8192 fit the 16-bit
        // halves that _mm_madd_epi16 multiplies.
        auto blend = [&](__m128i v, __m128i q, __m128i w) {
            const __m128i t = _mm_madd_epi16(_mm_sub_epi32(v, q), w);
            const __m128i bias = _mm_and_si128(_mm_srai_epi32(t, 31), round);
            return _mm_sub_epi32(v, _mm_srai_epi32(_mm_add_epi32(t, bias), 14));
        };
        for (; k < k1; ++k, a += dx, b += dy) {
            const int32_t x = static_cast<int32_t>(a >> 14), y = static_cast<int32_t>(b >> 14);
            const int32_t fx = static_cast<int32_t>(a & (kFracOne - 1)) - (kFracHalf - 1);
            const int32_t fy = static_cast<int32_t>(b & (kFracOne - 1)) - (kFracHalf - 1);
            const int32_t sx = (fx > 0) - (fx < 0), sy = (fy > 0) - (fy < 0);
            const uint8_t *p = s.rows[y] + static_cast<ptrdiff_t>(x) * N;
            const __m128i vp = lanes(p);
            const __m128i vq = lanes(p + sx * N);
            const __m128i vr = lanes(s.rows[y + sy] + static_cast<ptrdiff_t>(x) * N);
            __m128i v = blend(vp, vq, _mm_set1_epi32(fx < 0 ? -fx : fx));
            v = blend(v, vr, _mm_set1_epi32(fy < 0 ? -fy : fy));
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(v, zero), zero);
            const uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
            uint8_t *d = dst + static_cast<size_t>(k) * N;
            std::memcpy(d, &out, (N == 3 && k + 1 == k1) ? 3 : 4);
        }
        return;
    }
#endif
    for (; k < k1; ++k, a += dx, b += dy) {
        const int32_t x = static_cast<int32_t>(a >> 14), y = static_cast<int32_t>(b >> 14);
        const int32_t fx = static_cast<int32_t>(a & (kFracOne - 1)) - (kFracHalf - 1);
        const int32_t fy = static_cast<int32_t>(b & (kFracOne - 1)) - (kFracHalf - 1);
        const int32_t sx = (fx > 0) - (fx < 0), sy = (fy > 0) - (fy < 0);
        const int32_t wx = fx < 0 ? -fx : fx, wy = fy < 0 ? -fy : fy;
        const uint8_t *p = s.rows[y] + static_cast<ptrdiff_t>(x) * N;
        const uint8_t *q = p + sx * N;
        const uint8_t *r = s.rows[y + sy] + static_cast<ptrdiff_t>(x) * N;
        uint8_t *d = dst + static_cast<size_t>(k) * N;
        for (int c = 0; c < N; ++c) {
            int32_t v = p[c];
            v -= ((v - q[c]) * wx) / kFracOne;
            v -= ((v - r[c]) * wy) / kFracOne;
            d[c] = static_cast<uint8_t>(v);
        }
    }
}

#if defined(__SSE2__)
// The local spline on two samples at once, operation for operation as spline() does it, so each
// lane gives what spline() gives. d1 and d2 come in exact (integers).
inline __m128d spline_pd(__m128d d1, __m128d d2, __m128d p1, __m128d p2, const SplineAt &w,
                         __m128d max) {
    const __m128d zero = _mm_setzero_pd();
    const __m128d m1 = _mm_mul_pd(_mm_set1_pd(1.5), d1);
    __m128d m2 =
        _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(6.0), d2), m1), _mm_set1_pd(0.266667));
    m2 = _mm_and_pd(m2, _mm_cmpneq_pd(d2, zero));
    const __m128d m1b = _mm_sub_pd(m1, _mm_mul_pd(_mm_set1_pd(0.25), m2));
    __m128d v = _mm_add_pd(_mm_mul_pd(p1, _mm_set1_pd(w.u)), _mm_mul_pd(p2, _mm_set1_pd(w.t)));
    const __m128d six = _mm_set1_pd(6.0);
    v = _mm_add_pd(v, _mm_div_pd(_mm_mul_pd(m1b, _mm_set1_pd(w.u3)), six));
    v = _mm_add_pd(v, _mm_div_pd(_mm_mul_pd(m2, _mm_set1_pd(w.t3)), six));
    v = _mm_add_pd(v, _mm_set1_pd(0.5));
    return _mm_min_pd(_mm_max_pd(v, zero), max);
}

// The cubic spline over a run whose 4 x 4 blocks are all inside, for 8-bit channels: the pass in
// x runs on the four block rows of a channel as two pairs of lanes.
template <int N>
void cubic_core_bytes8(const RotateSource &s, uint8_t *dst, int32_t k0, int32_t k1, int64_t a,
                       int64_t b, int32_t dx, int32_t dy) {
    const __m128d max = _mm_set1_pd(255.0);
    for (int32_t k = k0; k < k1; ++k, a += dx, b += dy) {
        const int32_t x = static_cast<int32_t>(a >> 14), y = static_cast<int32_t>(b >> 14);
        const int32_t fx = static_cast<int32_t>(a & (kFracOne - 1)) - (kFracHalf - 1);
        const int32_t fy = static_cast<int32_t>(b & (kFracOne - 1)) - (kFracHalf - 1);
        const int32_t bx = fx < 0 ? x - 1 : x, by = fy < 0 ? y - 1 : y;
        const SplineAt wx((fx < 0 ? fx + kFracOne : fx) / double{kFracOne});
        const SplineAt wy((fy < 0 ? fy + kFracOne : fy) / double{kFracOne});
        const uint8_t *r0 = s.rows[by - 1] + static_cast<ptrdiff_t>(bx - 1) * N;
        const uint8_t *r1 = s.rows[by] + static_cast<ptrdiff_t>(bx - 1) * N;
        const uint8_t *r2 = s.rows[by + 1] + static_cast<ptrdiff_t>(bx - 1) * N;
        const uint8_t *r3 = s.rows[by + 2] + static_cast<ptrdiff_t>(bx - 1) * N;
        uint8_t *d = dst + static_cast<size_t>(k) * N;
        for (int c = 0; c < N; ++c) {
            __m128i p[4];  // block column i of channel c, lanes = block rows
            for (int i = 0; i < 4; ++i) {
                const int o = i * N + c;
                p[i] = _mm_setr_epi32(r0[o], r1[o], r2[o], r3[o]);
            }
            const __m128i d1 = _mm_add_epi32(_mm_sub_epi32(p[0], _mm_slli_epi32(p[1], 1)), p[2]);
            const __m128i d2 = _mm_add_epi32(_mm_sub_epi32(p[1], _mm_slli_epi32(p[2], 1)), p[3]);
            auto hi = [](__m128i v) { return _mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xEE)); };
            const __m128d lo_v = spline_pd(_mm_cvtepi32_pd(d1), _mm_cvtepi32_pd(d2),
                                           _mm_cvtepi32_pd(p[1]), _mm_cvtepi32_pd(p[2]), wx, max);
            const __m128d hi_v = spline_pd(hi(d1), hi(d2), hi(p[1]), hi(p[2]), wx, max);
            alignas(16) int32_t col[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(col),
                            _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo_v), _mm_cvttpd_epi32(hi_v)));
            d[c] = static_cast<uint8_t>(spline(col[0], col[1], col[2], col[3], wy, 255.0));
        }
    }
}
#endif

template <class L, bool kCubic>
struct BlendKernel {
    static constexpr int kMargin = kCubic ? 2 : 1;
    const L &l;
    const RotateSource &s;
    const FillChannels<L> &f;
    uint8_t *dst;
    template <bool kChecked>
    void pixel(int32_t k, Coord x, Coord y) const {
        if constexpr (kCubic) {
            cubic_pixel<L, kChecked>(l, s, f, dst, k, x.index, x.frac, y.index, y.frac);
        } else {
            linear_pixel<L, kChecked>(l, s, f, dst, k, x.index, x.frac, y.index, y.frac);
        }
    }
    void fill(int32_t k0, int32_t k1) const {
        for (int32_t k = k0; k < k1; ++k) l.put_fill(dst, k);
    }
    void checked(int32_t k, Coord x, Coord y) const { pixel<true>(k, x, y); }
    void core(int32_t k0, int32_t k1, int64_t a, int64_t b, int32_t dx, int32_t dy) const {
        if constexpr (!kCubic && kBytes8Channels<L> != 0) {
            linear_core_bytes8<kBytes8Channels<L>>(s, dst, k0, k1, a, b, dx, dy);
#if defined(__SSE2__)
        } else if constexpr (kCubic && kBytes8Channels<L> != 0) {
            cubic_core_bytes8<kBytes8Channels<L>>(s, dst, k0, k1, a, b, dx, dy);
#endif
        } else {
            for (int32_t k = k0; k < k1; ++k, a += dx, b += dy) {
                pixel<false>(k, coord_at(a), coord_at(b));
            }
        }
    }
};

template <class L>
void run_layout(const RotateSource &src, RotateSampling sampling, const RotateRow &row,
                bool reference) {
    const L l(src.bpp, row.fill);
    if (sampling == RotateSampling::Nearest) {
        walk_row(src, row, NearestKernel<L>{l, src, row.dst}, reference);
        return;
    }
    const FillChannels<L> f(l, row.fill);
    if (sampling == RotateSampling::Cubic) {
        walk_row(src, row, BlendKernel<L, true>{l, src, f, row.dst}, reference);
    } else {
        walk_row(src, row, BlendKernel<L, false>{l, src, f, row.dst}, reference);
    }
}

void dispatch(const RotateSource &src, RotateLayout layout, RotateSampling sampling,
              const RotateRow &row, bool reference) {
    switch (layout) {
        case RotateLayout::Packed:
            return run_layout<Packed>(src, RotateSampling::Nearest, row, reference);
        case RotateLayout::Gray8:
            return run_layout<Bytes8<1>>(src, sampling, row, reference);
        case RotateLayout::Gray12:
            return run_layout<Gray12>(src, sampling, row, reference);
        case RotateLayout::Gray16:
            return run_layout<Words16<1>>(src, sampling, row, reference);
        case RotateLayout::Rgb555:
            return run_layout<Rgb555>(src, sampling, row, reference);
        case RotateLayout::Rgb24:
            return run_layout<Bytes8<3>>(src, sampling, row, reference);
        case RotateLayout::Rgba32:
            return run_layout<Bytes8<4>>(src, sampling, row, reference);
        case RotateLayout::Rgb48:
            return run_layout<Words16<3>>(src, sampling, row, reference);
        case RotateLayout::Rgba64:
            return run_layout<Words16<4>>(src, sampling, row, reference);
    }
}

}  // namespace

bool rotate_layout(int32_t bpp, uint32_t order, RotateLayout *out_layout) {
    switch (bpp) {
        case 8:
            *out_layout = RotateLayout::Gray8;
            return true;
        case 12:
            *out_layout = RotateLayout::Gray12;
            return true;
        case 16:
            *out_layout = order == Z_ORDER_GRAY ? RotateLayout::Gray16 : RotateLayout::Rgb555;
            return true;
        case 24:
            *out_layout = RotateLayout::Rgb24;
            return true;
        case 32:
            *out_layout = RotateLayout::Rgba32;
            return true;
        case 48:
            *out_layout = RotateLayout::Rgb48;
            return true;
        case 64:
            *out_layout = RotateLayout::Rgba64;
            return true;
        default:
            if (bpp >= 1 && bpp <= 7) {
                *out_layout = RotateLayout::Packed;
                return true;
            }
            return false;
    }
}

void rotate_row(const RotateSource &src, RotateLayout layout, RotateSampling sampling,
                const RotateRow &row) {
    dispatch(src, layout, sampling, row, false);
}

void rotate_row_reference(const RotateSource &src, RotateLayout layout, RotateSampling sampling,
                          const RotateRow &row) {
    dispatch(src, layout, sampling, row, true);
}

}  // namespace z::geometry
