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
#include <vector>

#include "geometry/resize_layout.h"
#include "geometry/resize_methods.h"
#include "geometry/resize_rows.h"
#include "platform/progress.h"

namespace z::geometry {
namespace {

template <class T>
class Filter {
public:
    Filter(BitmapHandle &src, BitmapHandle &dst, const WorkLayout &layout, bool spline, bool flip)
        : src_(src),
          dst_(dst),
          codec_(layout, src, dst),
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
            box_line(in, ws, held.values.data(), wd, channels_);
        } else if (spline_ && wd > ws) {
            spline_line(in, ws, held.values.data(), wd, channels_, scratch_);
        } else {
            linear_line(in, ws, held.values.data(), wd, channels_);
        }
        held.index = i;
        return Z_SUCCESS;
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

    Status shrink() {
        BoxSteps steps(src_.Height, dst_.Height);
        std::vector<int64_t> whole(values_), partial(values_);
        Held held;
        auto add = [&](std::vector<int64_t> &acc, int64_t weight) {
            const T *v = held.values.data();
            for (size_t i = 0; i < values_; ++i) acc[i] += weight * v[i];
        };
        for (int32_t y = 0; y < dst_.Height; ++y) {
            const RowBox box = steps.next();
            std::fill(whole.begin(), whole.end(), 0);
            std::fill(partial.begin(), partial.end(), 0);
            if (Status s = across(box.first, held); s != Z_SUCCESS) return s;
            add(partial, box.first_weight);
            for (int32_t i = box.first + 1; i < box.end; ++i) {
                if (Status s = across(i, held); s != Z_SUCCESS) return s;
                add(whole, 1);
            }
            if (box.last_weight > 0) {
                if (Status s = across(box.end, held); s != Z_SUCCESS) return s;
                add(partial, box.last_weight);
            }
            const int64_t total = box.total();
            using L = std::numeric_limits<T>;
            for (size_t i = 0; i < values_; ++i) {
                const int64_t v = (whole[i] * kWholeWeight + partial[i]) / total;
                out_[i] = static_cast<T>(std::clamp<int64_t>(v, L::min(), L::max()));
            }
            if (Status s = emit(y); s != Z_SUCCESS) return s;
        }
        return Z_SUCCESS;
    }

    Status grow_linear() {
        const int32_t hs = src_.Height, hd = dst_.Height;
        Held a, b;
        std::vector<int32_t> val(values_), q(values_), r(values_), acc(values_);
        int32_t y = 0;
        for (int32_t i = 0; i < hs && y < hd; ++i) {
            const GrowSpan span = grow_span(hs, hd, i);
            // Keep the lower row of the previous span as this span's upper row.
            if (b.index == i) std::swap(a, b);
            if (Status s = across(i, a); s != Z_SUCCESS) return s;
            if (Status s = across(std::min(i + 1, hs - 1), b); s != Z_SUCCESS) return s;
            const int32_t n = span.length;
            for (size_t v = 0; v < values_; ++v) {
                const int32_t d = int32_t{b.values[v]} - int32_t{a.values[v]};
                int32_t qq = d / n, rr = d % n;
                if (rr < 0) {
                    --qq;
                    rr += n;
                }
                q[v] = qq;
                r[v] = rr;
                val[v] = a.values[v];
                acc[v] = 0;
            }
            for (int32_t o = 0; o < n && y < hd; ++o) {
                for (size_t v = 0; v < values_; ++v) out_[v] = static_cast<T>(val[v]);
                if (i == 0 && o == 0) {
                    // Half a span of copies of the first row centres the samples.
                    const int32_t centre = std::min(n / 2, hd - 1);
                    if (Status s = emit_copies(y, centre); s != Z_SUCCESS) return s;
                    for (size_t v = 0; v < values_; ++v) out_[v] = static_cast<T>(val[v]);
                }
                if (Status s = emit(y++); s != Z_SUCCESS) return s;
                for (size_t v = 0; v < values_; ++v) {
                    val[v] += q[v];
                    acc[v] += r[v];
                    if (acc[v] >= n) {
                        acc[v] -= n;
                        ++val[v];
                    }
                }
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
        using L = std::numeric_limits<T>;
        for (int32_t y = 0; y < hd;) {
            if (next_k != k) {
                k = next_k;
                if (Status s = load(k); s != Z_SUCCESS) return s;
            }
            for (size_t v = 0; v < values_; ++v) {
                const float f = spline_value(float(rows[1].values[v]), float(rows[2].values[v]),
                                             mk[v], mk1[v], t);
                const float c = std::trunc(f);
                out_[v] = !(c >= float(L::min())) ? L::min()
                          : c >= float(L::max())  ? L::max()
                                                  : static_cast<T>(c);
            }
            if (y == 0) {
                if (Status s = emit_copies(y, 1 + copies); s != Z_SUCCESS) return s;
            } else if (Status s = emit(y++); s != Z_SUCCESS) {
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
    int32_t channels_;
    bool spline_;
    bool flip_;
    platform::Progress progress_;
    size_t values_ = 0;
    std::vector<T> out_;
    std::vector<float> scratch_;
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
