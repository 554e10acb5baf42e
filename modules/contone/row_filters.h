// Reversible per-row prediction for continuous-tone rows, applied before entropy coding.
//
// Each row is replaced by its residual against one of five predictors, chosen per row:
//   none     x
//   left     x - a              a: same channel, one pixel to the left (0 at the row start)
//   up       x - b              b: same byte of the row above (0 above the first row)
//   average  x - (a + b) / 2
//   paeth    x - whichever of a, b, c (above-left) is nearest to a + b - c
// all modulo 256. The predictor is chosen by the smallest sum of |residual| (as signed bytes), a
// cheap stand-in for the coded size that favours runs of small values. Pad bytes at the row end
// are predicted like pixel bytes, so they round-trip exactly too.
//
// For 24 bits per pixel (B, G, R bytes) the blue and red residuals are then taken relative to the
// green residual of the same pixel, which removes most of the correlation between channels in
// photographic rows and leaves gray rows as zeros in two channels of three.
#pragma once

#include <cstddef>
#include <cstdint>

namespace z::modules {

enum class RowFilter : uint8_t { kNone = 0, kLeft = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
constexpr uint8_t kRowFilterCount = 5;

// Geometry of one row as the filters see it.
struct RowLayout {
    size_t bytes = 0;        // the whole padded row
    size_t pixel_bytes = 0;  // width * bytes per pixel; the rest is padding
    size_t stride = 0;       // bytes per pixel: 1 or 3
};

// Writes the residual of `row` (prior: the row above, all zeros for the first row) to `out`,
// using the best predictor; returns the predictor used. `scratch` holds layout.bytes bytes.
RowFilter filter_row_best(const RowLayout &layout, const uint8_t *row, const uint8_t *prior,
                          uint8_t *out, uint8_t *scratch);

// Inverse of filter_row_best with the same prior: rebuilds `row` from `residual`, which it may
// modify. `filter` must be below kRowFilterCount.
void unfilter_row(const RowLayout &layout, RowFilter filter, uint8_t *residual,
                  const uint8_t *prior, uint8_t *row);

}  // namespace z::modules
