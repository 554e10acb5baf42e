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
    // Clamping happens in 64 bits, before the narrowing cast, which would otherwise wrap: for
    // 8-bit samples 300 becomes 255 instead of 44.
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
    // Integer division truncates toward zero, so a negative d can leave a negative remainder. For
    // -7 / 3 it gives -2 and -1, which the correction turns into -3 and 2.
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
    // The slope is split into a whole step and a remainder gathered in acc, so value k equals a +
    // floor(k * (b - a) / n) without a division per value. From 10 to 17 over 3 values q is 2 and
    // r is 1, giving 10, 12, 14. The end value b is not written; it opens the next span. A count
    // below n cuts the span short without changing its slope, and n must be positive.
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
    // The returned pointer is where the same channel of the next destination pixel goes, so spans
    // can be chained.
    return out;
}

}  // namespace

// Source pixel k covers destination positions from floor(k * to / from), and the spans tile the
// row without gaps or overlaps. For 3 to 8 the starts are 0, 2, 5 and the lengths 2, 3, 3. When
// the remainders of k carry past from, the span is one longer.
GrowSpan grow_span(int32_t from, int32_t to, int32_t k) {
    const int64_t q = to / from, r = to % from;
    const int64_t kr = int64_t{k} * r;
    const int32_t extra = (kr % from) + r >= from ? 1 : 0;
    return {k * q + kr / from, static_cast<int32_t>(q + extra)};
}

// Works out, for count boxes starting at destination pixel x0, which source pixels each covers and
// with what weights, so that one plan can serve many rows. The source window starts at column
// first and holds the given number of columns.
BoxPlan make_box_plan(int32_t first, int32_t columns, int32_t ws, int32_t wd, int32_t x0,
                      int32_t count) {
    // The box width is a fixed-point number in 1024ths of a pixel, rounded to nearest. For 10 to 4
    // it is 2560, or 2.5 pixels: box 0 takes pixels 0 and 1 whole and half of pixel 2, box 1 the
    // other half of pixel 2 and pixels 3 and 4 whole.
    const int64_t step = (int64_t{ws} * kWholeWeight + wd / 2) / wd;
    // Box x starts x * step / 1024 pixels in, weighted by what the previous box left of that
    // pixel; positions are window-relative and the window holds every column the boxes reach
    // (or ends at the row's end).
    const int32_t limit = std::min(columns, ws - first);
    BoxPlan plan;
    plan.first.resize(count);
    plan.end.resize(count);
    plan.w.resize(count);
    plan.f.resize(count);
    plan.divide.resize(count);
    for (int32_t k = 0; k < count; ++k) {
        // Each start is computed from x0 + k, not accumulated, so a plan for part of a row gives
        // the same boxes as a plan for the whole row.
        const int64_t start = (int64_t{x0} + k) * step, stop = start + step;
        const int64_t p = start / kWholeWeight - first;
        const auto end =
            static_cast<int32_t>(std::min<int64_t>(stop / kWholeWeight - first, limit));
        // The rounded step can carry the last boxes past the end of the row; holding the first
        // pixel at limit - 1 keeps the read inside the window.
        const auto at = static_cast<int32_t>(std::min<int64_t>(p, limit - 1));
        const int32_t w = kWholeWeight - static_cast<int32_t>(start % kWholeWeight);
        // The trailing weight belongs to the pixel at end. If end has reached the limit there is
        // no such pixel, so the weight must be zero for box_planned to skip the read.
        const int32_t f = end < limit ? static_cast<int32_t>(stop % kWholeWeight) : 0;
        plan.first[k] = at;
        plan.end[k] = std::max(end, at);
        plan.w[k] = w;
        plan.f[k] = f;
        // The divisor is the sum of the weights actually used, so a box cut off at the end still
        // yields a true mean. For 10 to 4, box 0 has 1024 + 1024 + 512 and box 1 has 512 + 2 *
        // 1024, both 2560.
        const int64_t inner = std::max(0, end - at - 1);
        plan.divide[k] = Divider(w + inner * kWholeWeight + f);
    }
    const int32_t whole = static_cast<int32_t>(step / kWholeWeight);
    // The fast path needs boxes that are whole pixels wide and start at column 0 of the row, as
    // for 12 to 4, where the step is 3072 and each box is 3 pixels. Widths of 256 and more stay
    // out because the reciprocal in box_uniform_n is exact only below that.
    bool uniform = step % kWholeWeight == 0 && x0 == 0 && first == 0 && whole < 256 && count > 0;
    // The step is rounded, so the boxes themselves are checked: one that was clipped at the end
    // sends the whole plan back to the weighted path.
    for (int32_t k = 0; uniform && k < count; ++k) {
        uniform = plan.first[k] == k * whole && plan.end[k] == (k + 1) * whole && plan.f[k] == 0;
    }
    // Zero tells box_planned to use the per-box weights.
    plan.uniform = uniform ? whole : 0;
    return plan;
}

namespace {

// Whole boxes of n pixels: the mean is sum * 1024 / (n * 1024), a multiplication by 2^32 / n
// rounded up (exact for sums below 2^32 / n, which n < 256 and 16-bit values keep).
template <class T, int C, int N>
void box_uniform_n(const T *src, int32_t n, int32_t count, T *dst) {
    // A positive N fixes the loop length at compile time; N of 0 takes the width from the
    // argument.
    const int32_t width = N > 0 ? N : n;
    // For a width of 3 the multiplier is 1431655766, and a sum of 10 gives 3 after the shift by
    // 32, the same as 10 / 3.
    const uint64_t m = (uint64_t{1} << 32) / static_cast<uint64_t>(width) + 1;
    for (int32_t x = 0; x < count; ++x) {
        const T *s = src + int64_t{x} * width * C;
        for (int32_t ch = 0; ch < C; ++ch) {
            // A 32-bit sum is enough, since at most 255 samples of 16 bits are added.
            int32_t sum = 0;
            for (int32_t i = 0; i < width; ++i) sum += s[i * C + ch];
            // Multiplying the magnitude and restoring the sign rounds negative means toward zero:
            // -7 over 2 pixels gives -3, where shifting a negative product would round down. No
            // clamp is needed, as a mean cannot leave the range of its samples.
            const auto mag = static_cast<uint64_t>(sum < 0 ? -int64_t{sum} : sum);
            const auto q = static_cast<int32_t>((mag * m) >> 32);
            dst[int64_t{x} * C + ch] = static_cast<T>(sum < 0 ? -q : q);
        }
    }
}

template <class T, int C>
void box_uniform(const T *src, int32_t n, int32_t count, T *dst) {
    switch (n) {
        case 2:
            return box_uniform_n<T, C, 2>(src, n, count, dst);
        case 3:
            return box_uniform_n<T, C, 3>(src, n, count, dst);
        case 4:
            return box_uniform_n<T, C, 4>(src, n, count, dst);
        default:
            return box_uniform_n<T, C, 0>(src, n, count, dst);
    }
}

// Applies a plan to one row of C interleaved channels; src points at the first column of the
// window the plan was made for, not at column 0 of the row.
template <class T, int C>
void box_planned(const T *src, const BoxPlan &plan, T *dst) {
    if (plan.uniform > 0) {
        return box_uniform<T, C>(src, plan.uniform, static_cast<int32_t>(plan.first.size()), dst);
    }
    const auto count = static_cast<int32_t>(plan.first.size());
    for (int32_t x = 0; x < count; ++x) {
        const int32_t at = plan.first[x], end = plan.end[x];
        const int64_t w = plan.w[x], f = plan.f[x];
        const T *s = src + int64_t{at} * C;
        for (int32_t ch = 0; ch < C; ++ch) {
            // The pixels strictly between the first and end count fully, so they are added up
            // first and weighted once. With samples 10, 20, 30 and weights 1024, 1024, 512 the sum
            // is 46080, and dividing by 2560 gives 18.
            int64_t mid = 0;
            for (int32_t i = at + 1; i < end; ++i) mid += src[int64_t{i} * C + ch];
            int64_t sum = w * s[ch] + mid * kWholeWeight;
            // The test does more than save work: with a zero weight the pixel at end may lie
            // beyond the window and must not be read.
            if (f != 0) sum += f * src[int64_t{end} * C + ch];
            dst[int64_t{x} * C + ch] = clamp_value<T>(plan.divide[x](sum));
        }
    }
}

}  // namespace

// Turns the run-time channel count into a template constant so the inner loops have a fixed
// length. A count outside 1 to 4 writes nothing to dst.
template <class T>
void box_line_planned(const T *src, const BoxPlan &plan, T *dst, int32_t channels) {
    switch (channels) {
        case 1:
            return box_planned<T, 1>(src, plan, dst);
        case 2:
            return box_planned<T, 2>(src, plan, dst);
        case 3:
            return box_planned<T, 3>(src, plan, dst);
        case 4:
            return box_planned<T, 4>(src, plan, dst);
        default:
            break;
    }
}

// Builds a plan for a single call. For several rows of the same geometry, making the plan once and
// calling box_line_planned avoids repeating the divisions.
template <class T>
void box_line_part(const T *src, int32_t first, int32_t columns, int32_t ws, int32_t wd, int32_t x0,
                   T *dst, int32_t count, int32_t channels) {
    box_line_planned(src, make_box_plan(first, columns, ws, wd, x0, count), dst, channels);
}

// The whole row is the special case of a window that starts at column 0 and spans all ws columns.
template <class T>
void box_line(const T *src, int32_t ws, T *dst, int32_t wd, int32_t channels) {
    box_line_part(src, 0, ws, ws, wd, 0, dst, wd, channels);
}

// Gives each destination pixel its two source neighbours, its offset o within the span between
// them and the span length n. It works from x0 + x directly, so any part of a row matches
// linear_line without walking the pixels before it.
LinearPlan make_linear_plan(int32_t first, int32_t columns, int32_t ws, int32_t wd, int32_t x0,
                            int32_t count) {
    // Destination pixel x sits at span position x - centre; source pixel i spans positions
    // floor(i * wd / ws) on, so position p lies in pixel ceil((p + 1) * ws / wd) - 1.
    const int64_t centre = grow_span(ws, wd, 0).length / 2;
    const int32_t last = first + columns - 1;
    LinearPlan plan;
    plan.at.resize(count);
    plan.next.resize(count);
    plan.o.resize(count);
    plan.n.resize(count);
    plan.magic.resize(count);
    for (int32_t x = 0; x < count; ++x) {
        // The line is shifted right by half the first span; positions before the shift are held at
        // 0, so the leading pixels repeat the first sample. For 3 to 8 the centre is 1, and pixels
        // 0 and 1 are both at position 0.
        const int64_t p = std::max<int64_t>(0, int64_t{x0} + x - centre);
        // Subtracting 1 before the division gives the ceiling formula in integers. For 3 to 8,
        // position 4 gives (5 * 3 - 1) / 8 = 1, and pixel 1 covers positions 2 to 4, so the offset
        // is 2 of 3.
        const auto i = static_cast<int32_t>(((p + 1) * ws - 1) / wd);
        const GrowSpan span = grow_span(ws, wd, i);
        plan.at[x] = std::min(i, last) - first;
        // The right neighbour stops at the end of the row or window. The last source pixel is then
        // its own neighbour, which makes its span flat.
        plan.next[x] = std::min(i + 1, std::min(ws - 1, last)) - first;
        plan.o[x] = static_cast<int32_t>(p - span.start);
        plan.n[x] = span.length;
        // A zero multiplier marks spans too long for the exact reciprocal; they are divided
        // directly.
        plan.magic[x] = span.length < 181 ? (uint64_t{1} << 32) / uint64_t(span.length) + 1 : 0;
    }
    return plan;
}

namespace {

// floor(o * d / n) for |d| < 65536 and 0 <= o < n: shifted by n * 65536 to be non-negative,
// then divided by the multiplication (exact while 2 n^2 65536 < 2^32, that is n < 181).
inline int32_t floor_step(int32_t o, int32_t d, int32_t n, uint64_t magic) {
    // Plain division truncates toward zero, hence the correction. With o = 1, d = -7, n = 3 the
    // quotient -2 becomes -3; the shifted form agrees, as 196601 / 3 is 65533, and less 65536 that
    // is -3.
    if (magic == 0) {
        const int64_t t = int64_t{o} * d;
        int64_t q = t / n;
        if (t % n < 0) --q;
        return static_cast<int32_t>(q);
    }
    const auto shifted = static_cast<uint64_t>(int64_t{o} * d + int64_t{n} * 65536);
    return static_cast<int32_t>((shifted * magic) >> 32) - 65536;
}

template <class T, int C>
void linear_planned(const T *src, const LinearPlan &plan, T *dst) {
    const auto count = static_cast<int32_t>(plan.at.size());
    const int32_t *at = plan.at.data(), *next = plan.next.data(), *os = plan.o.data();
    const int32_t *ns = plan.n.data();
    const uint64_t *ms = plan.magic.data();
    for (int32_t x = 0; x < count; ++x) {
        const T *a = src + int64_t{at[x]} * C;
        T *out = dst + int64_t{x} * C;
        const int32_t o = os[x];
        // An offset of 0 falls exactly on a source sample, so it is copied and the neighbour is
        // not read.
        if (o == 0) {
            for (int32_t ch = 0; ch < C; ++ch) out[ch] = a[ch];
            continue;
        }
        const T *b = src + int64_t{next[x]} * C;
        const int32_t n = ns[x];
        // In a span of 2 the only offset left is 1, so the general formula reduces to a shift.
        if (n == 2) {
            // Half way: a + floor((b - a) / 2) is floor((a + b) / 2).
            for (int32_t ch = 0; ch < C; ++ch)
                out[ch] = static_cast<T>((int32_t{a[ch]} + b[ch]) >> 1);
            continue;
        }
        const uint64_t m = ms[x];
        if (m == 0) {
            for (int32_t ch = 0; ch < C; ++ch) {
                out[ch] = static_cast<T>(a[ch] + floor_step(o, int32_t{b[ch]} - a[ch], n, 0));
            }
            continue;
        }
        // This is floor_step written out with the shift taken outside the channel loop. The offset
        // is below n and n is below 181, so the shifted numerator stays positive and fits in 32
        // bits; the product with the multiplier needs 64.
        const int32_t shift = n * 65536;
        for (int32_t ch = 0; ch < C; ++ch) {
            const auto num = static_cast<uint32_t>(o * (int32_t{b[ch]} - int32_t{a[ch]}) + shift);
            out[ch] = static_cast<T>(a[ch] + static_cast<int32_t>((num * m) >> 32) - 65536);
        }
    }
}

}  // namespace

// The plan fixes the number of pixels written, so dst must have room for that many times channels
// values.
template <class T>
void linear_line_planned(const T *src, const LinearPlan &plan, T *dst, int32_t channels) {
    switch (channels) {
        case 1:
            return linear_planned<T, 1>(src, plan, dst);
        case 2:
            return linear_planned<T, 2>(src, plan, dst);
        case 3:
            return linear_planned<T, 3>(src, plan, dst);
        case 4:
            return linear_planned<T, 4>(src, plan, dst);
        default:
            break;
    }
}

// src is the sample at column first, while x0 counts destination pixels from the start of the
// whole row.
template <class T>
void linear_line_part(const T *src, int32_t first, int32_t columns, int32_t ws, int32_t wd,
                      int32_t x0, T *dst, int32_t count, int32_t channels) {
    linear_line_planned(src, make_linear_plan(first, columns, ws, wd, x0, count), dst, channels);
}

// Draws a whole row one channel at a time by accumulation, without a plan. wd must be at least ws,
// because a span of length 0 would make floor_div divide by zero. Samples 0, 30, 60 stretched to 8
// pixels give 0, 0, 15, 30, 40, 50, 60, 60.
template <class T>
void linear_line(const T *src, int32_t ws, T *dst, int32_t wd, int32_t channels) {
    for (int32_t c = 0; c < channels; ++c) {
        T *out = dst + c;
        int32_t left = wd;
        const int32_t centre = grow_span(ws, wd, 0).length / 2;
        // The leading copies stop while one pixel is still left, so the span loop has something to
        // write.
        for (int32_t k = 0; k < centre && left >= 2; ++k, --left) {
            *out = src[c];
            out += channels;
        }
        // Accumulating the remainder yields the same span lengths as grow_span, which keeps this
        // path in step with make_linear_plan.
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
            // The leading copies used up part of the width, so the last span is usually cut. Its
            // slope still comes from the full length n.
            const int32_t count = std::min(n, left);
            out = linear_span<T>(a, b, n, count, out, channels);
            left -= count;
        }
        // A centred line can fall short by its first copies: the last value fills the end.
        const T last = src[int64_t{ws - 1} * channels + c];
        for (; left > 0; --left, out += channels) *out = last;
    }
}

// Prepares everything about a spline row that does not depend on the samples: the elimination
// factors and, for each output pixel, its two source columns and four weights. Here c is the
// starting column within the window, t0 the fraction of a pixel past it and skip the number of
// leading outputs to drop.
SplinePlan make_spline_plan(int32_t columns, float step, int32_t c, float t0, int32_t skip,
                            int32_t count) {
    SplinePlan plan;
    // The sweep of the tridiagonal system depends on the length alone.
    plan.factor.assign(static_cast<size_t>(columns), 0.0f);
    plan.pivot.assign(static_cast<size_t>(columns), 4.0f);
    // Only interior columns have an equation, M[i-1] + 4 M[i] + M[i+1] = 6 * second difference.
    // The pivots begin 4, 3.75 and the factors -0.25, -0.2667; the end columns keep their initial
    // values.
    for (int32_t i = 1; i + 1 < columns; ++i) {
        plan.pivot[i] = plan.factor[i - 1] + 4.0f;
        plan.factor[i] = -1.0f / plan.pivot[i];
    }
    const int32_t n = columns;
    // At column 0 the first output is repeated to centre the row, much as the linear line does. A
    // step of 0.25 adds 2 copies.
    const int32_t copies = c == 0 ? static_cast<int32_t>(0.5f / step) : 0;
    int32_t left = count, drop = skip, i = std::clamp(c, 0, n - 1);
    float t = t0;
    bool first_pixel = true;
    // Dropped outputs use up skip but not the count, so the plan ends up with exactly count
    // entries. The repeated first pixels pass through here too and can be skipped like any other.
    auto put = [&](int32_t a, int32_t b, float u, float tt) {
        if (drop > 0) {
            --drop;
            return;
        }
        plan.at.push_back(a);
        plan.next.push_back(b);
        plan.u.push_back(u);
        plan.t.push_back(tt);
        // These are the cubic weights of the second derivatives at the two columns. Both vanish at
        // t = 0 and t = 1, so the curve passes through the samples.
        plan.cu.push_back((u * u * u - u) / 6.0f);
        plan.ct.push_back((tt * tt * tt - tt) / 6.0f);
        --left;
    };
    while (left > 0) {
        const int32_t j = std::min(i + 1, n - 1);
        const float u = 1.0f - t;
        put(i, j, u, t);
        if (first_pixel) {
            for (int32_t k = 0; k < copies && left > 0; ++k) put(i, j, u, t);
            first_pixel = false;
        }
        t += step;
        // One output advances the source by at most one column, so the walk keeps pace only with a
        // step of up to 1.
        if (t >= 1.0f) {
            t -= 1.0f;
            // The column is held at the last one, where both neighbours coincide and the sample is
            // repeated.
            i = std::min(i + 1, n - 1);
        }
    }
    return plan;
}

namespace {

// Solves for the second derivatives of one row of n columns and then evaluates the curve at the
// planned pixels. n must be the column count the plan was made with, since the factors are indexed
// by column.
template <class T, int C>
void spline_planned(const T *src, int32_t n, const SplinePlan &plan, T *dst,
                    std::vector<float> &scratch) {
    const size_t values = static_cast<size_t>(n) * C;
    // One buffer holds samples and derivatives and is reused between calls. The pointers are taken
    // after the resize, which may move the storage.
    scratch.resize(values * 2);
    float *y = scratch.data();  // the samples, interleaved
    float *m = y + values;      // second derivatives, interleaved
    const float *factor = plan.factor.data(), *pivot = plan.pivot.data();
    for (size_t i = 0; i < values; ++i) y[i] = float(src[i]);
    // Natural spline, M = 0 at both ends: forward sweep, then back substitution.
    for (int32_t ch = 0; ch < C; ++ch) m[ch] = 0.0f;
    // Each row of the sweep needs the result of the one before, so the order of columns is fixed.
    // With fewer than 3 columns both sweeps are empty, all derivatives are 0 and the curve is a
    // straight line.
    for (int32_t i = 1; i + 1 < n; ++i) {
        const float p = pivot[i];
        const float *yi = y + int64_t{i} * C;
        float *mi = m + int64_t{i} * C;
        for (int32_t ch = 0; ch < C; ++ch) {
            const float d2 = yi[ch - C] - 2.0f * yi[ch] + yi[ch + C];
            mi[ch] = (6.0f * d2 - mi[ch - C]) / p;
        }
    }
    for (int32_t ch = 0; ch < C; ++ch) m[int64_t{n - 1} * C + ch] = 0.0f;
    // The substitution runs from the right because each column adds the finished value of its
    // right neighbour.
    for (int32_t i = n - 2; i >= 1; --i) {
        float *mi = m + int64_t{i} * C;
        for (int32_t ch = 0; ch < C; ++ch) mi[ch] = factor[i] * mi[ch + C] + mi[ch];
    }
    using L = std::numeric_limits<T>;
    const float lo = float(L::min()), hi = float(L::max());
    const auto count = static_cast<int32_t>(plan.at.size());
    const int32_t *at = plan.at.data(), *next = plan.next.data();
    const float *us = plan.u.data(), *ts = plan.t.data(), *cus = plan.cu.data();
    const float *cts = plan.ct.data();
    // Samples 0, 30, 0 give a second derivative of 6 * -60 / 4 = -90 in the middle. Half way
    // between the first two the linear part is 15, the cubic part adds -0.0625 * -90 = 5.625, and
    // 20.625 is stored as 21.
    for (int32_t k = 0; k < count; ++k) {
        const float *ya = y + int64_t{at[k]} * C, *yb = y + int64_t{next[k]} * C;
        const float *ma = m + int64_t{at[k]} * C, *mb = m + int64_t{next[k]} * C;
        const float u = us[k], t = ts[k], cu = cus[k], ct = cts[k];
        for (int32_t ch = 0; ch < C; ++ch) {
            // The terms in the order of spline_value, so results do not depend on the path;
            // clamping before the truncation gives the same value as after it.
            float v = ya[ch] * u + yb[ch] * t + cu * ma[ch] + ct * mb[ch] + 0.5f;
            // Overshoot beyond the sample range is normal for a spline, and converting an
            // out-of-range float to an integer is undefined, so the limits are applied before the
            // cast.
            v = v < lo ? lo : v;
            v = v > hi ? hi : v;
            dst[int64_t{k} * C + ch] = static_cast<T>(static_cast<int32_t>(v));
        }
    }
}

}  // namespace

// The scratch vector belongs to the caller; it is overwritten by each call and needs no
// preparation, but two threads must not share one.
template <class T>
void spline_line_planned(const T *src, int32_t columns, const SplinePlan &plan, T *dst,
                         int32_t channels, std::vector<float> &scratch) {
    switch (channels) {
        case 1:
            return spline_planned<T, 1>(src, columns, plan, dst, scratch);
        case 2:
            return spline_planned<T, 2>(src, columns, plan, dst, scratch);
        case 3:
            return spline_planned<T, 3>(src, columns, plan, dst, scratch);
        case 4:
            return spline_planned<T, 4>(src, columns, plan, dst, scratch);
        default:
            break;
    }
}

template <class T>
void spline_line_part(const T *src, int32_t first, int32_t columns, float step, int32_t c, float t0,
                      int32_t skip, T *dst, int32_t count, int32_t channels,
                      std::vector<float> &scratch) {
    // The column is made relative to the window before planning, while columns is the length of
    // the system solved, so the derivatives are those of the window alone.
    const SplinePlan plan = make_spline_plan(columns, step, c - first, t0, skip, count);
    spline_line_planned(src, columns, plan, dst, channels, scratch);
}

// Starts at column 0 with no fraction and nothing skipped. For 4 to 8 the step is 0.5 and the
// first output is written twice.
template <class T>
void spline_line(const T *src, int32_t ws, T *dst, int32_t wd, int32_t channels,
                 std::vector<float> &scratch) {
    spline_line_part(src, 0, ws, float(ws) / float(wd), 0, 0.0f, 0, dst, wd, channels, scratch);
}

// Splits the box height into whole rows and a fraction in 1024ths: 10 rows into 4 gives 2 and 512.
// The first box therefore ends at row 2 with half of that row as its trailing weight.
BoxSteps::BoxSteps(int32_t hs, int32_t hd)
    : hs_(hs),
      whole_(hs / hd),
      fraction_(static_cast<int32_t>((int64_t{hs} * kWholeWeight / hd) % kWholeWeight)),
      end_(hs / hd),
      f_(fraction_) {}

// Returns the current box and moves on to the following one, so calls must go through the
// destination rows in order. For 10 rows into 4, the second box starts at row 2 with weight 512
// and ends at row 5 with no trailing part.
RowBox BoxSteps::next() {
    // The start is held at the last row, and the trailing weight is dropped once end has reached
    // hs, because no row lies there.
    const RowBox box{std::min(pos_, hs_ - 1), end_, w_, end_ < hs_ ? f_ : 0};
    // The next box starts with what this one left of the shared row, so this has to be read before
    // the fraction advances.
    w_ = kWholeWeight - f_;
    pos_ = end_;
    end_ += whole_;
    f_ += fraction_;
    // A fraction that fills a whole row is carried into end, keeping the trailing weight below one
    // full row.
    if (f_ >= kWholeWeight) {
        f_ -= kWholeWeight;
        ++end_;
    }
    end_ = std::min(end_, hs_);
    return box;
}

// The template bodies are visible only in this source file, so callers elsewhere can link only to
// the sample types instantiated here. A new type needs an entry for each template they use.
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

template void box_line_planned<uint8_t>(const uint8_t *, const BoxPlan &, uint8_t *, int32_t);
template void box_line_part<uint8_t>(const uint8_t *, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     uint8_t *, int32_t, int32_t);
template void linear_line_planned<uint8_t>(const uint8_t *, const LinearPlan &, uint8_t *, int32_t);
template void linear_line_part<uint8_t>(const uint8_t *, int32_t, int32_t, int32_t, int32_t,
                                        int32_t, uint8_t *, int32_t, int32_t);
template void spline_line_planned<uint8_t>(const uint8_t *, int32_t, const SplinePlan &, uint8_t *,
                                           int32_t, std::vector<float> &);
template void spline_line_part<uint8_t>(const uint8_t *, int32_t, int32_t, float, int32_t, float,
                                        int32_t, uint8_t *, int32_t, int32_t, std::vector<float> &);
template void box_line_planned<uint16_t>(const uint16_t *, const BoxPlan &, uint16_t *, int32_t);
template void box_line_part<uint16_t>(const uint16_t *, int32_t, int32_t, int32_t, int32_t, int32_t,
                                      uint16_t *, int32_t, int32_t);
template void linear_line_planned<uint16_t>(const uint16_t *, const LinearPlan &, uint16_t *,
                                            int32_t);
template void linear_line_part<uint16_t>(const uint16_t *, int32_t, int32_t, int32_t, int32_t,
                                         int32_t, uint16_t *, int32_t, int32_t);
template void spline_line_planned<uint16_t>(const uint16_t *, int32_t, const SplinePlan &,
                                            uint16_t *, int32_t, std::vector<float> &);
template void spline_line_part<uint16_t>(const uint16_t *, int32_t, int32_t, float, int32_t, float,
                                         int32_t, uint16_t *, int32_t, int32_t,
                                         std::vector<float> &);
template void box_line_planned<int16_t>(const int16_t *, const BoxPlan &, int16_t *, int32_t);
template void box_line_part<int16_t>(const int16_t *, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     int16_t *, int32_t, int32_t);
template void linear_line_planned<int16_t>(const int16_t *, const LinearPlan &, int16_t *, int32_t);
template void linear_line_part<int16_t>(const int16_t *, int32_t, int32_t, int32_t, int32_t,
                                        int32_t, int16_t *, int32_t, int32_t);
template void spline_line_planned<int16_t>(const int16_t *, int32_t, const SplinePlan &, int16_t *,
                                           int32_t, std::vector<float> &);
template void spline_line_part<int16_t>(const int16_t *, int32_t, int32_t, float, int32_t, float,
                                        int32_t, int16_t *, int32_t, int32_t, std::vector<float> &);

}  // namespace z::geometry
