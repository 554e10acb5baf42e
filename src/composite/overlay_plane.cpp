// Z_UpdateBitmapOverlayBits: copies between an overlay and one bit plane of an 8-, 12- or 16-bit
// bitmap, towards the bitmap (through its region, optionally clearing the plane outside the
// overlay first) or towards the overlay (rebuilt from the plane, region not consulted).
//
// Placement: the overlay's displayed rectangle (X, Y, X + displayed width, Y + displayed height)
// is converted to the bitmap's stored coordinates as a rectangle, and the overlay, kept in the
// bitmap's perspective, starts at that rectangle's stored top-left corner. Converting only the
// point (X, Y) would be right for Z_VIEW_TOP_LEFT alone: with rows stored bottom-up it names the
// overlay's bottom row.
#include <algorithm>
#include <vector>

#include "composite/overlay_bitmap.h"
#include "composite/overlay_entry.h"
#include "composite/overlay_plane_rows.h"
#include "composite/region_query.h"
#include "geometry/view_perspective.h"
#include "orvakit/geometry.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "platform/progress.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::composite {
namespace {

bool empty(const Z_RECT &r) {
    return r.right <= r.left || r.bottom <= r.top;
}

Z_RECT intersect(const Z_RECT &a, const Z_RECT &b) {
    return Z_RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
}

// Plane pixel column, overlay column and pixel count of a row for an overlay whose stored pixel 0
// lies at plane column x (negative: left of the bitmap).
struct Columns {
    int32_t col, ov_col, count;
};

Columns columns_for(int32_t x, int32_t width, int32_t ov_width) {
    if (x >= 0) return {x, 0, std::min(width - x, ov_width)};
    return {0, -x, std::min<int32_t>(width, static_cast<int32_t>(int64_t{ov_width} + x))};
}

// What the writing copies share: the bitmap, its region and one row and span buffer each.
struct PlaneWriter {
    BitmapHandle *bm;
    uint32_t bit;
    Z_RECT bounds;
    uint32_t capacity;
    std::vector<uint8_t> row;
    std::vector<uint32_t> spans;

    Status read(int32_t y) {
        const int32_t got = Z_GetBitmapRow(bm, row.data(), y, bm->BytesPerLine);
        return got < 0 ? got : Z_SUCCESS;
    }

    Status write(int32_t y) {
        uint32_t count = 0;
        if (Status s = row_spans(bm, y, spans.data(), &count); s != Z_SUCCESS) return s;
        count = clip_row_spans(spans.data(), std::min<uint32_t>(count, spans.size()), bm->Width);
        if (count == 0) return Z_SUCCESS;
        return Z_PutBitmapRowSegments(bm, row.data(), y, 0, spans.data(), count, 0);
    }
};

// Clears the plane bit in one displayed band, within the region.
Status clear_band(PlaneWriter &w, int64_t l, int64_t t, int64_t r, int64_t b) {
    int32_t dw = 0, dh = 0;
    geometry::displayed_size(*w.bm, &dw, &dh);
    const auto in = [](int64_t v, int32_t hi) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi));
    };
    Z_RECT band{in(l, dw), in(t, dh), in(r, dw), in(b, dh)};
    if (empty(band)) return Z_SUCCESS;
    if (Status s = Z_RectToBitmap(w.bm, Z_VIEW_TOP_LEFT, &band); s != Z_SUCCESS) return s;
    band = intersect(band, w.bounds);
    if (empty(band) || w.capacity == 0) return Z_SUCCESS;
    for (int32_t y = band.top; y < band.bottom; ++y) {
        if (Status s = w.read(y); s != Z_SUCCESS) return s;
        clear_plane_row(w.row.data(), w.bm->BitsPerPixel, w.bit, band.left, band.right);
        if (Status s = w.write(y); s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

Status clear_outside(PlaneWriter &w, const OverlayEntry &e) {
    int32_t dw = 0, dh = 0, ow = 0, oh = 0;
    geometry::displayed_size(*w.bm, &dw, &dh);
    overlay_displayed_size(*e.Bitmap, &ow, &oh);
    const int64_t x = e.X, y = e.Y, x1 = x + ow, y1 = y + oh;
    Status s = clear_band(w, 0, 0, dw, y);
    if (s == Z_SUCCESS) s = clear_band(w, 0, y, x, y1);
    if (s == Z_SUCCESS) s = clear_band(w, 0, y1, dw, dh);
    if (s == Z_SUCCESS) s = clear_band(w, x1, y, dw, y1);
    return s;
}

Status overlay_to_plane(BitmapHandle *bm, OverlayEntry &e, bool clear) {
    BitmapHandle *ov = e.Bitmap;
    if (!store::is_allocated(*ov)) return Z_ERR_NO_OVERLAY;
    PlaneWriter w{bm, e.BitIndex, {}, 0, {}, {}};
    if (Status s = region_bounds(bm, nullptr, &w.bounds, true); s != Z_SUCCESS) return s;
    if (Status s = span_capacity(bm, &w.capacity); s != Z_SUCCESS) return s;
    w.row.assign(bm->BytesPerLine, 0);
    w.spans.assign(std::max<uint32_t>(w.capacity, 2), 0);
    store::ScopedLock lock(bm);
    if (clear) {
        if (Status s = clear_outside(w, e); s != Z_SUCCESS) return s;
    }
    if (ov->ViewPerspective != bm->ViewPerspective) {
        platform::SuspendStatus quiet;
        const Status s =
            Z_ChangeBitmapViewPerspective(nullptr, ov, ov->StructSize, bm->ViewPerspective);
        if (s != Z_SUCCESS) return s;
    }
    int32_t ow = 0, oh = 0;
    overlay_displayed_size(*ov, &ow, &oh);
    Z_RECT placed{};
    if (Status s = overlay_stored_rect(bm, e.X, e.Y, ow, oh, &placed); s != Z_SUCCESS) return s;
    const Z_RECT rows = intersect(placed, w.bounds);
    if (empty(rows) || w.capacity == 0) return Z_SUCCESS;

    std::vector<uint8_t> ov_row(ov->BytesPerLine, 0);
    store::ScopedLock ov_lock(ov);
    const Columns c = columns_for(placed.left, bm->Width, ov->Width);
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        if (Status s = w.read(y); s != Z_SUCCESS) return s;
        const int32_t got = Z_GetBitmapRow(ov, ov_row.data(), y - placed.top, ov->BytesPerLine);
        if (got < 0) return got;
        if (c.count > 0) {
            merge_overlay_row(w.row.data(), bm->BitsPerPixel, w.bit, c.col, ov_row.data(), c.ov_col,
                              c.count);
        }
        if (Status s = w.write(y); s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

Status plane_to_overlay(BitmapHandle *bm, OverlayEntry &e) {
    BitmapHandle *ov = e.Bitmap;
    if (store::is_allocated(*ov)) Z_FreeBitmap(ov);
    int32_t dw = 0, dh = 0;
    geometry::displayed_size(*bm, &dw, &dh);
    if (e.X >= dw || e.Y >= dh) return Z_ERR_INVALID_PARAMETER;
    e.Flags &= ~Z_OVERLAY_DRAWN;

    int32_t ow = 0, oh = 0;
    overlay_displayed_size(*ov, &ow, &oh);
    if (ow == 0) ow = static_cast<int32_t>(std::min<int64_t>(int64_t{dw} - e.X, INT32_MAX));
    if (oh == 0) oh = static_cast<int32_t>(std::min<int64_t>(int64_t{dh} - e.Y, INT32_MAX));
    const bool t = geometry::is_transposed(bm->ViewPerspective);
    Status s = Z_CreateBitmap(ov, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, t ? oh : ow, t ? ow : oh,
                              1, 0, nullptr, bm->ViewPerspective, nullptr, 0);
    if (s != Z_SUCCESS) return s;

    Z_RECT placed{};
    if (s = overlay_stored_rect(bm, e.X, e.Y, ow, oh, &placed); s != Z_SUCCESS) return s;
    const Z_RECT rows = intersect(placed, Z_RECT{0, 0, bm->Width, bm->Height});
    if (empty(rows)) return Z_SUCCESS;

    std::vector<uint8_t> row(bm->BytesPerLine, 0);
    std::vector<uint8_t> ov_row(ov->BytesPerLine, 0);
    store::ScopedLock lock(bm);
    store::ScopedLock ov_lock(ov);
    const Columns c = columns_for(placed.left, bm->Width, ov->Width);
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        (void)Z_GetBitmapRow(bm, row.data(), y, bm->BytesPerLine);
        std::fill(ov_row.begin(), ov_row.end(), uint8_t{0});
        if (c.count > 0) {
            extract_plane_row(row.data(), bm->BitsPerPixel, e.BitIndex, c.col, ov_row.data(),
                              c.ov_col, c.count);
        }
        (void)Z_PutBitmapRow(ov, ov_row.data(), y - placed.top, ov->BytesPerLine);
    }
    return Z_SUCCESS;
}

}  // namespace

Status update_overlay_bits(BitmapHandle *bm, uint32_t index, uint32_t flags) {
    if (bm == nullptr) return Z_ERR_INVALID_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (index >= Z_OVERLAY_COUNT) return Z_ERR_INVALID_PARAMETER;
    const int32_t bpp = bm->BitsPerPixel;
    if (bpp != 8 && bpp != 12 && bpp != 16) return Z_ERR_INVALID_BPP;
    OverlayEntry *e = nullptr;
    if (Status s = find_overlay_entry(bm, index, false, &e); s != Z_SUCCESS) return s;
    const auto bit = static_cast<int32_t>(e->BitIndex);
    if (!(e->Flags & Z_OVERLAY_BIT_INDEX_VALID) || bit < 0 || bit >= bpp) {
        return Z_ERR_OVERLAY_UPDATE;
    }
    if (flags & Z_OVERLAYBITS_TO_BITMAP) {
        return overlay_to_plane(bm, *e, (flags & Z_OVERLAYBITS_CLEAR_OUTSIDE) != 0);
    }
    return plane_to_overlay(bm, *e);
}

}  // namespace z::composite
