// Z_FillBitmap and Z_ClearBitmap: one row buffer written through the region's spans of every row.
#include <algorithm>
#include <cstring>
#include <vector>

#include "color/fill_row.h"
#include "composite/region_query.h"
#include "orvakit/composite.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "platform/progress.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::composite {
namespace {

// Paints a bitmap's region by preparing one row buffer and writing it through the spans of each
// row within the region's bounds. Filling and clearing share this path and differ only in whether
// a colour is supplied. The first failing status ends the work and is returned, leaving the rows
// already written as they are.
Status paint(BitmapHandle *bm, const Z_COLOR *color) {
    Z_RECT bounds;
    Status s = region_bounds(bm, nullptr, &bounds, true);
    if (s != Z_SUCCESS) return s;
    uint32_t capacity = 0;
    s = span_capacity(bm, &capacity);
    if (s != Z_SUCCESS) return s;
    // No span capacity means nothing to paint, so this succeeds without taking the lock or
    // starting progress.
    if (capacity == 0) return Z_SUCCESS;

    // The zeroed buffer is itself the clear pattern; a fill overwrites it once, before the loop.
    std::vector<uint8_t> row(bm->BytesPerLine, 0);
    std::vector<uint32_t> spans(std::max<uint32_t>(capacity, 2));
    store::ScopedLock lock(bm);
    if (color != nullptr) {
        color::fill_row_with_color(*bm, *color, row.data(), static_cast<uint32_t>(bm->Width));
    }
    const bool disk = (bm->Flags & Z_FLAG_DISK) != 0;
    platform::Progress progress(bounds.bottom - bounds.top);
    s = progress.start();
    for (int32_t y = bounds.top; s == Z_SUCCESS && y < bounds.bottom; ++y) {
        uint32_t count = 0;
        s = row_spans(bm, y, spans.data(), &count);
        if (s != Z_SUCCESS) break;
        // The count is capped at the buffer size so that clipping can't run past spans.
        count = clip_row_spans(spans.data(),
                               std::min<uint32_t>(count, static_cast<uint32_t>(spans.size())),
                               bm->Width);
        if (count > 0) {
            s = Z_PutBitmapRowSegments(bm, row.data(), y, 0, spans.data(), count, 0);
            if (s != Z_SUCCESS) break;
        }
        // Disk bitmaps report every row, including rows without spans. Others report once, at 100,
        // after the loop succeeds.
        if (disk) s = progress.row_done();
    }
    if (s == Z_SUCCESS && !disk) s = progress.report(100);
    return s;
}

}  // namespace

Status fill_bitmap(BitmapHandle *bm, Z_COLOR color) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    // Only filling refuses signed data; clear_bitmap has no such check.
    if (bm->Flags & Z_FLAG_SIGNED) return Z_ERR_SIGNED_DATA;
    return paint(bm, &color);
}

Status clear_bitmap(BitmapHandle *bm) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    return paint(bm, nullptr);
}

}  // namespace z::composite

extern "C" {

Z_API Z_STATUS Z_FillBitmap(BitmapHandle *bitmap, Z_COLOR color) {
    return z::guard_status([&] { return z::composite::fill_bitmap(bitmap, color); });
}

Z_API Z_STATUS Z_ClearBitmap(BitmapHandle *bitmap) {
    return z::guard_status([&] { return z::composite::clear_bitmap(bitmap); });
}

}  // extern "C"
