// Row kernels of the filtered resize methods, on plain buffers of channel values.
//
// Values are interleaved channels of one type: uint8_t (8-bit channels), uint16_t (unsigned
// 16-bit) or int16_t (signed 16-bit); results are clamped to the type's range. Lines across take
// `channels` values per pixel; the vertical helpers work value by value on whole resized rows.
//
//   across   box_line (shrinking), linear_line (growing or equal), spline_line (growing)
//   down     BoxSteps (the vertical box), linear_rows_span, spline_rows_second, spline_value
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace z::geometry {

// Coverage weights are in 1/1024 of a pixel.
constexpr int32_t kWholeWeight = 1024;

// Exact truncating division by a divisor fixed for many numerators: a multiplication by
// 2^48 / d rounded up, exact while |n| * d < 2^48 (every filter sum of 16-bit values over boxes
// below 64 pixels wide); larger products divide.
class Divider {
public:
    Divider() = default;
    explicit Divider(int64_t d)
        : d_(d),
          m_((uint64_t{1} << 48) / static_cast<uint64_t>(d) + 1),
          limit_(static_cast<int64_t>((uint64_t{1} << 48) / static_cast<uint64_t>(d))) {}
    int64_t operator()(int64_t n) const {
        if (n >= 0) return n < limit_ ? mul(n) : n / d_;
        return -n < limit_ ? -mul(-n) : n / d_;
    }

private:
    int64_t mul(int64_t n) const {
#ifdef __SIZEOF_INT128__
        return static_cast<int64_t>((static_cast<unsigned __int128>(n) * m_) >> 48);
#else
        return n / d_;
#endif
    }
    int64_t d_ = 1;
    uint64_t m_ = (uint64_t{1} << 48) + 1;
    int64_t limit_ = int64_t{1} << 48;
};

// The boxes of destination pixels x0 .. x0 + count - 1 of a shrinking line, worked out once per
// call and shared by every row: box x covers window pixel first[x] with weight w[x], the pixels
// before end[x] whole, and pixel end[x] with weight f[x] (0 at the window's end).
struct BoxPlan {
    std::vector<int32_t> first, end, w, f;
    std::vector<Divider> divide;
    int32_t uniform = 0;  // every box `uniform` whole pixels wide, starting at 0 (0: not so)
};
BoxPlan make_box_plan(int32_t first, int32_t columns, int32_t ws, int32_t wd, int32_t x0,
                      int32_t count);
template <class T>
void box_line_planned(const T *src, const BoxPlan &plan, T *dst, int32_t channels);

// The steps of destination pixels x0 .. x0 + count - 1 of a growing linear line, worked out once
// per call: pixel x is a + floor(o * (b - a) / n) of window pixels a = at[x], b = next[x].
struct LinearPlan {
    std::vector<int32_t> at, next, o, n;
    std::vector<uint64_t> magic;  // 2^32 / n rounded up, 0 when n is too large for it
};
LinearPlan make_linear_plan(int32_t first, int32_t columns, int32_t ws, int32_t wd, int32_t x0,
                            int32_t count);
template <class T>
void linear_line_planned(const T *src, const LinearPlan &plan, T *dst, int32_t channels);

// The evaluation points of a spline line piece: output k is the cubic between window pixels
// at[k] and next[k] at fraction t[k] (u = 1 - t, cu and ct the curvature weights), the same for
// every row of a call.
struct SplinePlan {
    std::vector<int32_t> at, next;
    std::vector<float> u, t, cu, ct;
    std::vector<float> factor, pivot;  // forward-sweep factors and pivots of the window's columns
};
// From window pair c with fraction t0, stepping by `step`; at c = 0 the line's start with its
// centring copies, the first `skip` outputs dropped.
SplinePlan make_spline_plan(int32_t columns, float step, int32_t c, float t0, int32_t skip,
                            int32_t count);
template <class T>
void spline_line_planned(const T *src, int32_t columns, const SplinePlan &plan, T *dst,
                         int32_t channels, std::vector<float> &scratch);

// Box filter across a shrinking line (wd < ws): the box of each destination pixel is
// (ws * 1024 + wd / 2) / wd wide, its first pixel weighted by what the previous box left of it
// and its last by the box's fraction.
template <class T>
void box_line(const T *src, int32_t ws, T *dst, int32_t wd, int32_t channels);

// Linear interpolation across a growing or equal line (wd >= ws): source pixel i spans wd / ws
// destination pixels (one more whenever the wd % ws accumulator wraps), going from src[i]
// towards src[i + 1] in floor(k * d / n) steps; half a span of copies of the first pixel comes
// first to centre the samples.
template <class T>
void linear_line(const T *src, int32_t ws, T *dst, int32_t wd, int32_t channels);

// Natural cubic spline across a growing line (wd > ws). `scratch` is resized as needed (second
// derivatives and the sweep factors).
template <class T>
void spline_line(const T *src, int32_t ws, T *dst, int32_t wd, int32_t channels,
                 std::vector<float> &scratch);

// Pieces of a line for windows of a row (`src` holds `columns` pixels from the row's column
// `first`; the row is ws pixels, the line wd):
// box_line_part: destination pixels x0 .. x0 + count - 1 of box_line, exactly.
template <class T>
void box_line_part(const T *src, int32_t first, int32_t columns, int32_t ws, int32_t wd, int32_t x0,
                   T *dst, int32_t count, int32_t channels);
// linear_line_part: destination pixels x0 .. x0 + count - 1 of linear_line, exactly.
template <class T>
void linear_line_part(const T *src, int32_t first, int32_t columns, int32_t ws, int32_t wd,
                      int32_t x0, T *dst, int32_t count, int32_t channels);
// spline_line_part: the spline over the window's columns (natural ends at the window's edges),
// started at pair c with fraction t0 (c = 0: the line's start, centring copies included, and the
// first `skip` pixels dropped).
template <class T>
void spline_line_part(const T *src, int32_t first, int32_t columns, float step, int32_t c, float t0,
                      int32_t skip, T *dst, int32_t count, int32_t channels,
                      std::vector<float> &scratch);

// The span of one source row or column when growing from `from` to `to` (to >= from) by the
// quotient-and-remainder accumulator: item k starts at k * q + (k * r) / from and covers q
// positions, one more when (k * r) % from + r reaches `from`.
struct GrowSpan {
    int64_t start;
    int32_t length;
};
GrowSpan grow_span(int32_t from, int32_t to, int32_t k);

// The vertical box of a shrinking height: a destination row covers row `first` with weight
// `first_weight`, rows first + 1 .. end - 1 whole, and row `end` with `last_weight` (0 when the
// box ends at the last row). `first` is clamped to the last row.
struct RowBox {
    int32_t first, end;
    int32_t first_weight, last_weight;
    int64_t total() const {
        return first_weight + int64_t{std::max(0, end - first - 1)} * kWholeWeight + last_weight;
    }
};
class BoxSteps {
public:
    BoxSteps(int32_t hs, int32_t hd);
    RowBox next();  // the box of the next destination row

private:
    int32_t hs_, whole_, fraction_;
    int32_t pos_ = 0, end_, f_, w_ = kWholeWeight;
};

// Value o of a span of `length` positions from a to b: a + floor(o * (b - a) / length).
inline int32_t linear_step_value(int32_t a, int32_t b, int32_t o, int32_t length) {
    const int64_t d = int64_t{b} - a;
    int64_t q = d * o / length;
    if ((d * o) % length < 0) --q;
    return static_cast<int32_t>(a + q);
}

// Second derivatives of the middle rows k, k + 1 of a four-row window (natural spline with zero
// ends): M[k] = (6 d1 - 1.5 d2) * 0.266667, M[k + 1] = 1.5 d2 - 0.25 M[k].
inline void spline_rows_second(float y0, float y1, float y2, float y3, float *mk, float *mk1) {
    const float d1 = y0 - 2.0f * y1 + y2;
    const float d2 = y1 - 2.0f * y2 + y3;
    *mk = (6.0f * d1 - 1.5f * d2) * 0.266667f;
    *mk1 = 1.5f * d2 - 0.25f * *mk;
}

// The cubic between a and b at t with second derivatives ma, mb, plus 0.5 (truncation then
// rounds), not yet clamped.
inline float spline_value(float a, float b, float ma, float mb, float t) {
    const float u = 1.0f - t;
    return a * u + b * t + (u * u * u - u) / 6.0f * ma + (t * t * t - t) / 6.0f * mb + 0.5f;
}

}  // namespace z::geometry
