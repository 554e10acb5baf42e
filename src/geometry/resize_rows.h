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
