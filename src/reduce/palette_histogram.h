// Gathering a bitmap's pixels into the 5-5-5 histogram of the optimized palette.
#pragma once

#include "orvakit/types.h"
#include "platform/status.h"
#include "reduce/median_cut.h"

namespace z::reduce {

// Adds every pixel of the bitmap (allocated; any storage kind) to the histogram, as its 8-bit
// colour: palette indexes through the palette (indexes past Colors are black), 1-5-5-5 words
// from their fields, 12/16-bit gray through the lookup table when in use, else the gray window
// stretched to 8 bits, 24/32/48/64 bits by Order (order 5 rows are converted to plain order
// first, the high byte of 16-bit channels is used, alpha is ignored). Other depths add nothing.
// Z_ERR_NO_MEMORY for the row buffer; a failing row read returns its status.
[[nodiscard]] Status add_to_histogram(BitmapHandle *bm, KeyHistogram &hist);

}  // namespace z::reduce
