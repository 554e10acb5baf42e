// Region bounds, span capacity and row spans through the display module's entry points.
#include "composite/region_query.h"

#include <algorithm>

#include "interop/dispatch.h"

namespace z::composite {

// Answers where a bitmap's region lies by asking the display module, looking up its entry point on
// each call. When the entry point is absent, the answer is the whole bitmap as a single span per
// row. Callers take the bounds for the row range, size a buffer from the span capacity, then fetch
// spans row by row.
Status region_bounds(const BitmapHandle *bm, const RegionTransform *transform, Z_RECT *out,
                     bool clip) {
    if (bm == nullptr) return Z_ERR_NO_BITMAP;
    if (out == nullptr) return Z_ERR_INVALID_PARAMETER;
    const Z_RECT whole{0, 0, bm->Width, bm->Height};
    auto bounds = interop::dis_slot<Z_DIS_REGION_BOUNDS>(interop::kDisRegionBounds);
    if (bounds == nullptr) {
        *out = whole;
        return Z_SUCCESS;
    }
    const Status s = bounds(bm, transform, out);
    if (s != Z_SUCCESS) return s;
    // Each edge is clipped separately, so a region outside the bitmap yields crossed edges, not a
    // zero rectangle: columns 120 to 150 at width 100 become left 120, right 100. Callers must
    // treat left >= right or top >= bottom as empty.
    if (clip) {
        out->left = std::max(out->left, whole.left);
        out->top = std::max(out->top, whole.top);
        out->right = std::min(out->right, whole.right);
        out->bottom = std::min(out->bottom, whole.bottom);
    }
    return Z_SUCCESS;
}

Status span_capacity(const BitmapHandle *bm, uint32_t *out_count) {
    if (auto capacity = interop::dis_slot<Z_DIS_SPAN_CAPACITY>(interop::kDisSpanCapacity)) {
        return capacity(bm, out_count);
    }
    if (bm == nullptr) return Z_ERR_NO_BITMAP;
    if (out_count == nullptr) return Z_ERR_INVALID_PARAMETER;
    *out_count = 2;
    return Z_SUCCESS;
}

Status row_spans(const BitmapHandle *bm, int32_t row, uint32_t *out_spans, uint32_t *out_count) {
    if (auto spans = interop::dis_slot<Z_DIS_ROW_SPANS>(interop::kDisRowSpans)) {
        return spans(bm, row, out_spans, out_count);
    }
    if (bm == nullptr) return Z_ERR_NO_BITMAP;
    if (out_spans == nullptr || out_count == nullptr) return Z_ERR_INVALID_PARAMETER;
    // One span covers the row: width 640 gives (0, 640), so out_spans needs room for two values.
    out_spans[0] = 0;
    out_spans[1] = static_cast<uint32_t>(bm->Width);
    *out_count = 2;
    return Z_SUCCESS;
}

}  // namespace z::composite
