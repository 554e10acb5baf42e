// Row kernels of the averaging and spline methods (see resize_rows.h).
//
// Averaging works in integers only: the box filter with 10-bit coverage when shrinking, the
// quotient-and-remainder line when growing, so results do not depend on floating-point
// evaluation order. The spline works in single precision, rounding by adding 0.5 and
// truncating, then clamping to the channel's range.
#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/resize_rows.h"

namespace z::geometry {
namespace {

template <class T>
T clamp_value(int64_t v) {
    using L = std::numeric_limits<T>;
    return static_cast<T>(std::clamp<int64_t>(v, L::min(), L::max()));
}

template <class T>
T clamp_float(float v) {
    using L = std::numeric_limits<T>;
    const float t = std::trunc(v);
    if (!(t >= float(L::min()))) return L::min();  // NaN goes low
    if (t >= float(L::max())) return L::max();
    return static_cast<T>(t);
}

// floor(d / n) and the non-negative remainder (n > 0).
inline void floor_div(int32_t d, int32_t n, int32_t *q, int32_t *r) {
    int32_t qq = d / n, rr = d % n;
    if (rr < 0) {
        --qq;
        rr += n;
    }
    *q = qq;
    *r = rr;
}

// One span of the linear line: n values from a towards b, written `skip` values apart.
template <class T>
T *linear_span(int32_t a, int32_t b, int32_t n, int32_t count, T *out, int32_t channels) {
    int32_t q, r;
    floor_div(b - a, n, &q, &r);
    int32_t v = a, acc = 0;
    for (int32_t k = 0; k < count; ++k) {
        *out = static_cast<T>(v);
        out += channels;
        v += q;
        acc += r;
        if (acc >= n) {
            acc -= n;
            ++v;
        }
    }
    return out;
}

}  // namespace

GrowSpan grow_span(int32_t from, int32_t to, int32_t k) {
    const int64_t q = to / from, r = to % from;
    const int64_t kr = int64_t{k} * r;
    const int32_t extra = (kr % from) + r >= from ? 1 : 0;
    return {k * q + kr / from, static_cast<int32_t>(q + extra)};
}

template <class T>
void box_line(const T *src, int32_t ws, T *dst, int32_t wd, int32_t channels) {
    const int64_t step = (int64_t{ws} * kWholeWeight + wd / 2) / wd;
    const int32_t whole = static_cast<int32_t>(step / kWholeWeight);
    const int32_t fraction = static_cast<int32_t>(step % kWholeWeight);
    int32_t end = std::min(whole, ws), f = fraction, w = kWholeWeight, p = 0;
    for (int32_t x = 0; x < wd; ++x) {
        // The rounded-up box may end early; the last boxes then repeat the last pixel.
        const int32_t first = std::min(p, ws - 1);
        const int32_t inner = std::max(0, end - first - 1);
        const int64_t total = w + int64_t{inner} * kWholeWeight + (end < ws ? f : 0);
        for (int32_t c = 0; c < channels; ++c) {
            const T *s = src + c;
            int64_t sum = int64_t{w} * s[int64_t{first} * channels];
            int64_t mid = 0;
            for (int32_t i = first + 1; i < end; ++i) mid += s[int64_t{i} * channels];
            sum += mid * kWholeWeight;
            if (end < ws) sum += int64_t{f} * s[int64_t{end} * channels];
            dst[int64_t{x} * channels + c] = clamp_value<T>(sum / total);
        }
        w = kWholeWeight - f;
        p = end;
        end += whole;
        f += fraction;
        if (f >= kWholeWeight) {
            f -= kWholeWeight;
            ++end;
        }
        end = std::min(end, ws);
    }
}

template <class T>
void linear_line(const T *src, int32_t ws, T *dst, int32_t wd, int32_t channels) {
    for (int32_t c = 0; c < channels; ++c) {
        T *out = dst + c;
        int32_t left = wd;
        const int32_t centre = grow_span(ws, wd, 0).length / 2;
        for (int32_t k = 0; k < centre && left >= 2; ++k, --left) {
            *out = src[c];
            out += channels;
        }
        const int32_t q = wd / ws, r = wd % ws;
        int32_t acc = 0;
        for (int32_t i = 0; i < ws && left > 0; ++i) {
            int32_t n = q;
            acc += r;
            if (acc >= ws) {
                acc -= ws;
                ++n;
            }
            const int32_t a = src[int64_t{i} * channels + c];
            const int32_t b = i + 1 < ws ? src[int64_t{i + 1} * channels + c] : a;
            const int32_t count = std::min(n, left);
            out = linear_span<T>(a, b, n, count, out, channels);
            left -= count;
        }
        // A centred line can fall short by its first copies: the last value fills the end.
        const T last = src[int64_t{ws - 1} * channels + c];
        for (; left > 0; --left, out += channels) *out = last;
    }
}

template <class T>
void spline_line(const T *src, int32_t ws, T *dst, int32_t wd, int32_t channels,
                 std::vector<float> &scratch) {
    scratch.resize(static_cast<size_t>(ws) * 2);
    float *m = scratch.data();
    float *factor = m + ws;
    const float step = float(ws) / float(wd);
    const int32_t copies = static_cast<int32_t>(0.5f / step);
    for (int32_t c = 0; c < channels; ++c) {
        auto y = [&](int32_t i) { return float(src[int64_t{i} * channels + c]); };
        // Natural spline, M = 0 at both ends: forward sweep, then back substitution.
        m[0] = 0.0f;
        factor[0] = 0.0f;
        for (int32_t i = 1; i + 1 < ws; ++i) {
            const float p = factor[i - 1] + 4.0f;
            factor[i] = -1.0f / p;
            m[i] = (6.0f * (y(i - 1) - 2.0f * y(i) + y(i + 1)) - m[i - 1]) / p;
        }
        m[ws - 1] = 0.0f;
        for (int32_t i = ws - 2; i >= 1; --i) m[i] = factor[i] * m[i + 1] + m[i];
        T *out = dst + c;
        int32_t left = wd, i = 0;
        float t = 0.0f;
        bool first = true;
        while (left > 0) {
            const int32_t j = std::min(i + 1, ws - 1);
            const T v = clamp_float<T>(spline_value(y(i), y(j), m[i], m[j], t));
            *out = v;
            out += channels;
            --left;
            if (first) {
                for (int32_t k = 0; k < copies && left > 0; ++k, --left, out += channels) *out = v;
                first = false;
            }
            t += step;
            if (t >= 1.0f) {
                t -= 1.0f;
                i = std::min(i + 1, ws - 1);
            }
        }
    }
}

BoxSteps::BoxSteps(int32_t hs, int32_t hd)
    : hs_(hs),
      whole_(hs / hd),
      fraction_(static_cast<int32_t>((int64_t{hs} * kWholeWeight / hd) % kWholeWeight)),
      end_(hs / hd),
      f_(fraction_) {}

RowBox BoxSteps::next() {
    const RowBox box{std::min(pos_, hs_ - 1), end_, w_, end_ < hs_ ? f_ : 0};
    w_ = kWholeWeight - f_;
    pos_ = end_;
    end_ += whole_;
    f_ += fraction_;
    if (f_ >= kWholeWeight) {
        f_ -= kWholeWeight;
        ++end_;
    }
    end_ = std::min(end_, hs_);
    return box;
}

template void box_line<uint8_t>(const uint8_t *, int32_t, uint8_t *, int32_t, int32_t);
template void box_line<uint16_t>(const uint16_t *, int32_t, uint16_t *, int32_t, int32_t);
template void box_line<int16_t>(const int16_t *, int32_t, int16_t *, int32_t, int32_t);
template void linear_line<uint8_t>(const uint8_t *, int32_t, uint8_t *, int32_t, int32_t);
template void linear_line<uint16_t>(const uint16_t *, int32_t, uint16_t *, int32_t, int32_t);
template void linear_line<int16_t>(const int16_t *, int32_t, int16_t *, int32_t, int32_t);
template void spline_line<uint8_t>(const uint8_t *, int32_t, uint8_t *, int32_t, int32_t,
                                   std::vector<float> &);
template void spline_line<uint16_t>(const uint16_t *, int32_t, uint16_t *, int32_t, int32_t,
                                    std::vector<float> &);
template void spline_line<int16_t>(const int16_t *, int32_t, int16_t *, int32_t, int32_t,
                                   std::vector<float> &);

}  // namespace z::geometry
