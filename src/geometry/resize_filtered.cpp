// The averaging and spline methods of the whole-bitmap resize.
//
// Each source row is read once, turned into working values (resize_layout.h) and resized across
// once, however many destination rows use it. Down the columns a shrinking height takes the
// 10-bit box of the rows (whole rows summed in one accumulator, the partial first and last rows
// weighted in another), a growing height interpolates between consecutive resized rows: linearly
// in integer steps, or by the four-row local spline. Only the rows in use are held.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "geometry/linear_rows.h"
#include "geometry/resize_layout.h"
#include "geometry/resize_methods.h"
#include "geometry/resize_rows.h"
#include "platform/progress.h"

namespace z::geometry {
namespace {

// acc[i] += weight * v[i], written so that it vectorizes.
template <class Acc, class T>
void add_weighted(Acc *__restrict acc, const T *__restrict v, size_t n, Acc weight) {
    if (weight == 1) {
        for (size_t i = 0; i < n; ++i) acc[i] += v[i];
    } else {
        for (size_t i = 0; i < n; ++i) acc[i] += weight * v[i];
    }
}

// out[i] = sum[i] / n truncated, by a multiplication by 2^32 / n rounded up (exact for sums
// of 16-bit values over fewer than 256 rows).
template <class Acc, class T>
void mean_of_sums(const Acc *__restrict sum, size_t count, int32_t n, T *__restrict out) {
    const uint64_t m = (uint64_t{1} << 32) / static_cast<uint64_t>(n) + 1;
    if constexpr (std::is_signed_v<T>) {
        for (size_t i = 0; i < count; ++i) {
            const int64_t v = sum[i];
            const auto q = static_cast<int64_t>((static_cast<uint64_t>(v < 0 ? -v : v) * m) >> 32);
            out[i] = static_cast<T>(v < 0 ? -q : q);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            out[i] =
                static_cast<T>((static_cast<uint64_t>(static_cast<uint32_t>(sum[i])) * m) >> 32);
        }
    }
}

// Row o of a linear span of n rows from rows a to b: a + floor(o * (b - a) / n) per value, by a
// multiplication by 2^32 / n rounded up of the product shifted by n * 65536 (exact for n < 181;
// larger spans divide).
template <class T>
void linear_row(const T *__restrict a, const T *__restrict b, int32_t o, int32_t n, size_t count,
                T *__restrict out) {
    if (o == 0) {
        std::copy(a, a + count, out);
        return;
    }
    if (n == 2) {
        // Half way: a + floor((b - a) / 2) is floor((a + b) / 2).
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<T>((int32_t{a[i]} + b[i]) >> 1);
        return;
    }
    if (n < 181) {
        // n >= 2 here (o > 0), so the multiplier fits 32 bits.
        const auto m = static_cast<uint32_t>((uint64_t{1} << 32) / static_cast<uint64_t>(n) + 1);
        const int32_t shift = n * 65536;
        for (size_t i = 0; i < count; ++i) {
            const int32_t d = int32_t{b[i]} - int32_t{a[i]};
            const auto num = static_cast<uint32_t>(o * d + shift);
            const auto q = static_cast<int32_t>((uint64_t{num} * m) >> 32) - 65536;
            out[i] = static_cast<T>(a[i] + q);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<T>(linear_step_value(a[i], b[i], o, n));
    }
}

// One destination row between rows a and b at fraction t: the cubic of spline_value with the
// weights worked out once for the row, clamped to the channel's range and truncated.
template <class T>
void spline_row(const T *__restrict a, const T *__restrict b, const float *__restrict ma,
                const float *__restrict mb, float t, size_t count, T *__restrict out) {
    using L = std::numeric_limits<T>;
    const float u = 1.0f - t;
    const float cu = (u * u * u - u) / 6.0f, ct = (t * t * t - t) / 6.0f;
    const float lo = float(L::min()), hi = float(L::max());
    for (size_t i = 0; i < count; ++i) {
        float v = float(a[i]) * u + float(b[i]) * t + cu * ma[i] + ct * mb[i] + 0.5f;
        // Clamping before the truncation gives the same value as after it.
        v = v < lo ? lo : v;
        v = v > hi ? hi : v;
        out[i] = static_cast<T>(static_cast<int32_t>(v));
    }
}

template <class T>
class Filter {
public:
    Filter(BitmapHandle &src, BitmapHandle &dst, const WorkLayout &layout, bool spline, bool flip)
        : src_(src),
          dst_(dst),
          codec_(layout, src, dst),
          layout_kind_(layout.kind),
          channels_(layout.channels),
          spline_(spline),
          flip_(flip),
          progress_(dst.Height) {}

    Status run() {
        if (Status s = codec_.start(); s != Z_SUCCESS) return s;
        values_ = static_cast<size_t>(dst_.Width) * channels_;
        const size_t out_bytes = std::max<size_t>(dst_.BytesPerLine, values_ * sizeof(T)) + 8;
        out_.assign(out_bytes / sizeof(T) + 1, T{});
        if (Status s = progress_.start(); s != Z_SUCCESS) return s;
        if (layout_kind_ == WorkKind::Raw) direct_ = linear_rows(dst_);
        if (dst_.Height < src_.Height) return shrink();
        if (spline_ && dst_.Height > src_.Height) return grow_spline();
        return grow_linear();
    }

private:
    // Source row i resized across into `row` (cached when it is the row held there).
    struct Held {
        int32_t index = -1;
        std::vector<T> values;
    };

    Status across(int32_t i, Held &held) {
        if (held.index == i) return Z_SUCCESS;
        const void *raw = nullptr;
        if (Status s = codec_.read(i, &raw); s != Z_SUCCESS) {
            held.index = -1;
            return s;
        }
        held.values.resize(values_);
        const T *in = static_cast<const T *>(raw);
        const int32_t ws = src_.Width, wd = dst_.Width;
        if (wd < ws) {
            if (plan_.first.empty()) plan_ = make_box_plan(0, ws, ws, wd, 0, wd);
            box_line_planned(in, plan_, held.values.data(), channels_);
        } else if (spline_ && wd > ws) {
            if (spline_plan_.at.empty()) {
                spline_plan_ = make_spline_plan(ws, float(ws) / float(wd), 0, 0.0f, 0, wd);
            }
            spline_line_planned(in, ws, spline_plan_, held.values.data(), channels_, scratch_);
        } else {
            if (linear_plan_.at.empty()) linear_plan_ = make_linear_plan(0, ws, ws, wd, 0, wd);
            linear_line_planned(in, linear_plan_, held.values.data(), channels_);
        }
        held.index = i;
        return Z_SUCCESS;
    }

    // Where destination row y's values go: the stored row itself when the working values are
    // the stored pixels and the rows lie in one memory block, else the output row that emit
    // writes.
    T *target(int32_t y) {
        if (direct_ == nullptr) return out_.data();
        const int32_t row = flip_ ? dst_.Height - 1 - y : y;
        return reinterpret_cast<T *>(direct_ + static_cast<size_t>(row) * dst_.BytesPerLine);
    }

    Status emit_at(int32_t y, const T *p) {
        if (p != out_.data()) return progress_.row_done();
        return emit(y);
    }

    Status emit(int32_t y) {
        const int32_t row = flip_ ? dst_.Height - 1 - y : y;
        if (Status s = codec_.write(row, out_.data()); s != Z_SUCCESS) return s;
        return progress_.row_done();
    }

    // Writes the current output row `count` times from destination row y on.
    Status emit_copies(int32_t &y, int32_t count) {
        std::vector<T> keep(out_.begin(), out_.begin() + values_);
        for (int32_t k = 0; k < count && y < dst_.Height; ++k) {
            std::copy(keep.begin(), keep.end(), out_.begin());
            if (Status s = emit(y++); s != Z_SUCCESS) return s;
        }
        return Z_SUCCESS;
    }

    // Sums of 8-bit values fit 32 bits for any height the record can hold; 16-bit ones need 64.
    using Acc = std::conditional_t<sizeof(T) == 1, int32_t, int64_t>;

    Status shrink() {
        BoxSteps steps(src_.Height, dst_.Height);
        std::vector<Acc> whole(values_), partial(values_);
        Held held;
        const size_t count = values_;
        auto add = [&](std::vector<Acc> &acc, Acc weight) {
            add_weighted(acc.data(), held.values.data(), count, weight);
        };
        auto add_whole = [&] { add_weighted(whole.data(), held.values.data(), count, Acc{1}); };
        using L = std::numeric_limits<T>;
        for (int32_t y = 0; y < dst_.Height; ++y) {
            const RowBox box = steps.next();
            std::fill(whole.begin(), whole.end(), 0);
            std::fill(partial.begin(), partial.end(), 0);
            // Whole rows only (the usual case of an integer ratio) sum into one accumulator.
            const bool whole_rows = box.first_weight == kWholeWeight && box.last_weight == 0 &&
                                    box.end - box.first < 256;
            if (Status s = across(box.first, held); s != Z_SUCCESS) return s;
            if (whole_rows) {
                add_whole();
            } else {
                add(partial, box.first_weight);
            }
            for (int32_t i = box.first + 1; i < box.end; ++i) {
                if (Status s = across(i, held); s != Z_SUCCESS) return s;
                add_whole();
            }
            if (box.last_weight > 0) {
                if (Status s = across(box.end, held); s != Z_SUCCESS) return s;
                add(partial, box.last_weight);
            }
            const Divider divide(box.total());
            if (whole_rows) {
                mean_of_sums(whole.data(), count, box.end - box.first, out_.data());
                if (Status s = emit(y); s != Z_SUCCESS) return s;
                continue;
            }
            for (size_t i = 0; i < values_; ++i) {
                const int64_t v = divide(int64_t{whole[i]} * kWholeWeight + partial[i]);
                out_[i] = static_cast<T>(std::clamp<int64_t>(v, L::min(), L::max()));
            }
            if (Status s = emit(y); s != Z_SUCCESS) return s;
        }
        return Z_SUCCESS;
    }

    Status grow_linear() {
        const int32_t hs = src_.Height, hd = dst_.Height;
        Held a, b;
        int32_t y = 0;
        for (int32_t i = 0; i < hs && y < hd; ++i) {
            const GrowSpan span = grow_span(hs, hd, i);
            // Keep the lower row of the previous span as this span's upper row.
            if (b.index == i) std::swap(a, b);
            if (Status s = across(i, a); s != Z_SUCCESS) return s;
            if (Status s = across(std::min(i + 1, hs - 1), b); s != Z_SUCCESS) return s;
            const int32_t n = span.length;
            for (int32_t o = 0; o < n && y < hd; ++o) {
                if (i == 0 && o == 0) {
                    // Half a span of copies of the first row centres the samples.
                    std::copy(a.values.begin(), a.values.end(), out_.begin());
                    const int32_t centre = std::min(n / 2, hd - 1);
                    if (Status s = emit_copies(y, centre); s != Z_SUCCESS) return s;
                }
                T *p = target(y);
                linear_row(a.values.data(), b.values.data(), o, n, values_, p);
                if (Status s = emit_at(y++, p); s != Z_SUCCESS) return s;
            }
        }
        // Centring copies can leave the last rows unwritten: they repeat the last row.
        if (y < hd) return emit_copies(y, hd - y);
        return Z_SUCCESS;
    }

    Status grow_spline() {
        const int32_t hs = src_.Height, hd = dst_.Height;
        Held rows[4];
        std::vector<float> mk(values_), mk1(values_);
        const float step = float(hs) / float(hd);
        const int32_t copies = static_cast<int32_t>(0.5f / step);
        int32_t k = -1, next_k = 0;
        float t = 0.0f;
        auto load = [&](int32_t centre) -> Status {
            Held old[4];
            for (int32_t j = 0; j < 4; ++j) old[j] = std::move(rows[j]);
            for (int32_t j = 0; j < 4; ++j) {
                const int32_t i = std::clamp(centre - 1 + j, 0, hs - 1);
                // Rows the window held before are kept, not read again.
                for (const Held &h : old) {
                    if (h.index == i) {
                        rows[j] = h;
                        break;
                    }
                }
                if (Status s = across(i, rows[j]); s != Z_SUCCESS) return s;
            }
            for (size_t v = 0; v < values_; ++v) {
                spline_rows_second(float(rows[0].values[v]), float(rows[1].values[v]),
                                   float(rows[2].values[v]), float(rows[3].values[v]), &mk[v],
                                   &mk1[v]);
            }
            return Z_SUCCESS;
        };
        for (int32_t y = 0; y < hd;) {
            if (next_k != k) {
                k = next_k;
                if (Status s = load(k); s != Z_SUCCESS) return s;
            }
            T *p = y == 0 ? out_.data() : target(y);
            spline_row(rows[1].values.data(), rows[2].values.data(), mk.data(), mk1.data(), t,
                       values_, p);
            if (y == 0) {
                if (Status s = emit_copies(y, 1 + copies); s != Z_SUCCESS) return s;
            } else if (Status s = emit_at(y++, p); s != Z_SUCCESS) {
                return s;
            }
            t += step;
            if (t >= 1.0f) {
                t -= 1.0f;
                next_k = std::min(k + 1, hs - 1);
            }
        }
        return Z_SUCCESS;
    }

    BitmapHandle &src_;
    BitmapHandle &dst_;
    RowCodec codec_;
    WorkKind layout_kind_;
    int32_t channels_;
    bool spline_;
    bool flip_;
    platform::Progress progress_;
    size_t values_ = 0;
    std::vector<T> out_;
    std::vector<float> scratch_;
    BoxPlan plan_;
    LinearPlan linear_plan_;
    SplinePlan spline_plan_;
    uint8_t *direct_ = nullptr;
};

}  // namespace

Status resize_filtered(BitmapHandle &src, BitmapHandle &dst, bool spline, bool flip) {
    const WorkLayout layout = choose_work_layout(src);
    switch (layout.type) {
        case ValueType::U8:
            return Filter<uint8_t>(src, dst, layout, spline, flip).run();
        case ValueType::U16:
            return Filter<uint16_t>(src, dst, layout, spline, flip).run();
        case ValueType::S16:
            return Filter<int16_t>(src, dst, layout, spline, flip).run();
    }
    return Z_ERR_INVALID_PARAMETER;
}

}  // namespace z::geometry
