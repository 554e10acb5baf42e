// Row predictors: forward kernels with the best-predictor search, and their inverses. Kernels are
// templates over bytes per pixel and predictor, picked from tables once per row.
#include "row_filters.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace z::modules {
namespace {

// Distances of a, b and c from p = a + b - c, written without p and without branches so that the
// forward loop vectorizes.
inline uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    int pa = std::abs(int{b} - c);
    int pb = std::abs(int{a} - c);
    int pc = std::abs(int{a} + b - 2 * c);
    uint8_t bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// Prediction for byte i of a row whose first pixel has no left neighbour (a = c = 0).
template <RowFilter F>
inline uint8_t predict_first(const uint8_t *prior, size_t i) {
    if constexpr (F == RowFilter::kUp || F == RowFilter::kPaeth) return prior[i];
    if constexpr (F == RowFilter::kAverage) return static_cast<uint8_t>(prior[i] >> 1);
    return 0;
}

// Prediction for byte i >= S, from bytes of `row` at i - S (already final when decoding).
template <size_t S, RowFilter F>
inline uint8_t predict(const uint8_t *row, const uint8_t *prior, size_t i) {
    if constexpr (F == RowFilter::kNone) return 0;
    if constexpr (F == RowFilter::kLeft) return row[i - S];
    if constexpr (F == RowFilter::kUp) return prior[i];
    if constexpr (F == RowFilter::kAverage) {
        return static_cast<uint8_t>((row[i - S] + prior[i]) >> 1);
    }
    if constexpr (F == RowFilter::kPaeth) return paeth(row[i - S], prior[i], prior[i - S]);
    return 0;
}

// `out` never overlaps the input rows; saying so lets the compiler vectorize the loop.
template <size_t S, RowFilter F>
void filter_row(const RowLayout &layout, const uint8_t *__restrict row,
                const uint8_t *__restrict prior, uint8_t *__restrict out) {
    const size_t head = std::min(S, layout.bytes);
    for (size_t i = 0; i < head; ++i) {
        out[i] = static_cast<uint8_t>(row[i] - predict_first<F>(prior, i));
    }
    for (size_t i = head; i < layout.bytes; ++i) {
        out[i] = static_cast<uint8_t>(row[i] - predict<S, F>(row, prior, i));
    }
    if constexpr (S == 3) {
        for (size_t i = 0; i < layout.pixel_bytes; i += 3) {
            out[i] = static_cast<uint8_t>(out[i] - out[i + 1]);
            out[i + 2] = static_cast<uint8_t>(out[i + 2] - out[i + 1]);
        }
    }
}

template <size_t S, RowFilter F>
void unfilter_row(const RowLayout &layout, uint8_t *residual, const uint8_t *prior, uint8_t *row) {
    if constexpr (S == 3) {
        for (size_t i = 0; i < layout.pixel_bytes; i += 3) {
            residual[i] = static_cast<uint8_t>(residual[i] + residual[i + 1]);
            residual[i + 2] = static_cast<uint8_t>(residual[i + 2] + residual[i + 1]);
        }
    }
    const size_t head = std::min(S, layout.bytes);
    for (size_t i = 0; i < head; ++i) {
        row[i] = static_cast<uint8_t>(residual[i] + predict_first<F>(prior, i));
    }
    for (size_t i = head; i < layout.bytes; ++i) {
        row[i] = static_cast<uint8_t>(residual[i] + predict<S, F>(row, prior, i));
    }
}

using FilterFn = void (*)(const RowLayout &, const uint8_t *, const uint8_t *, uint8_t *);
using UnfilterFn = void (*)(const RowLayout &, uint8_t *, const uint8_t *, uint8_t *);

template <size_t S>
constexpr FilterFn kFilters[kRowFilterCount] = {
    filter_row<S, RowFilter::kNone>, filter_row<S, RowFilter::kLeft>, filter_row<S, RowFilter::kUp>,
    filter_row<S, RowFilter::kAverage>, filter_row<S, RowFilter::kPaeth>};

template <size_t S>
constexpr UnfilterFn kUnfilters[kRowFilterCount] = {
    unfilter_row<S, RowFilter::kNone>, unfilter_row<S, RowFilter::kLeft>,
    unfilter_row<S, RowFilter::kUp>, unfilter_row<S, RowFilter::kAverage>,
    unfilter_row<S, RowFilter::kPaeth>};

uint64_t cost(const uint8_t *residual, size_t size) {
    uint64_t sum = 0;
    for (size_t i = 0; i < size; ++i) {
        sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(residual[i])));
    }
    return sum;
}

}  // namespace

RowFilter filter_row_best(const RowLayout &layout, const uint8_t *row, const uint8_t *prior,
                          uint8_t *out, uint8_t *scratch) {
    const FilterFn *filters = layout.stride == 3 ? kFilters<3> : kFilters<1>;
    // `best` and `trial` swap roles; the winner is copied to `out` only if it ends in scratch.
    uint8_t *best = out;
    uint8_t *trial = scratch;
    RowFilter best_filter = RowFilter::kNone;
    uint64_t best_cost = UINT64_MAX;
    for (uint8_t f = 0; f < kRowFilterCount; ++f) {
        filters[f](layout, row, prior, trial);
        uint64_t c = cost(trial, layout.bytes);
        if (c < best_cost) {
            best_cost = c;
            best_filter = static_cast<RowFilter>(f);
            std::swap(best, trial);
        }
    }
    if (best != out) std::copy(best, best + layout.bytes, out);
    return best_filter;
}

void unfilter_row(const RowLayout &layout, RowFilter filter, uint8_t *residual,
                  const uint8_t *prior, uint8_t *row) {
    const UnfilterFn *unfilters = layout.stride == 3 ? kUnfilters<3> : kUnfilters<1>;
    unfilters[static_cast<uint8_t>(filter)](layout, residual, prior, row);
}

}  // namespace z::modules
