// The three region queries shared by fill, clear, combine and the overlay plane copies. Without
// the display module's entry points a bitmap is its own region.
#pragma once

#include <algorithm>
#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::composite {

// The region's bounds (stored coordinates, right/bottom exclusive); with `clip` intersected with
// the bitmap. Without entry point 7: the whole bitmap.
Status region_bounds(const BitmapHandle *bm, const RegionTransform *transform, Z_RECT *out,
                     bool clip);

// The most span values (two per span) any row can have. Without entry point 3: 2.
Status span_capacity(const BitmapHandle *bm, uint32_t *out_count);

// The (start, end) pairs of a row's spans; *out_count values. Without entry point 4: (0, Width).
Status row_spans(const BitmapHandle *bm, int32_t row, uint32_t *out_spans, uint32_t *out_count);

// Keeps the spans inside 0..width and drops empty ones, so the segment writer never sees a span
// outside the row whatever the region module answered. Returns the values kept.
inline uint32_t clip_row_spans(uint32_t *spans, uint32_t count, int32_t width) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        const uint32_t a = std::min<uint32_t>(spans[i], static_cast<uint32_t>(width));
        const uint32_t b = std::min<uint32_t>(spans[i + 1], static_cast<uint32_t>(width));
        if (a >= b) continue;
        spans[kept++] = a;
        spans[kept++] = b;
    }
    return kept;
}

}  // namespace z::composite
