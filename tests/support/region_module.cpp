// Rectangle-list regions behind the display dispatch table.
#include "support/region_module.h"

#include <algorithm>
#include <atomic>

namespace test_support {
namespace {

std::atomic<int> g_live{0};

struct RectRegion {
    Z_OsObject header;  // first member: the library deletes it through Destroy
    std::vector<Z_RECT> rects;
};

void destroy_region(Z_OsObject *object) {
    delete reinterpret_cast<RectRegion *>(object);
    --g_live;
}

RectRegion *new_region(std::vector<Z_RECT> rects) {
    auto *r = new RectRegion{{destroy_region, Z_OSOBJ_REGION}, std::move(rects)};
    ++g_live;
    return r;
}

RectRegion *region_of(const BitmapHandle *bm) {
    if (bm == nullptr || bm->Region == nullptr) return nullptr;
    return reinterpret_cast<RectRegion *>(bm->Region->Object);
}

Z_RECT bounds_of(const std::vector<Z_RECT> &rects) {
    if (rects.empty()) return Z_RECT{0, 0, 0, 0};
    Z_RECT b = rects.front();
    for (const Z_RECT &r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

RegionRecord *new_record(std::vector<Z_RECT> rects) {
    auto *rec = static_cast<RegionRecord *>(Z_OsAllocInit(Z_REGIONRECORD_SIZE, 1));
    rec->Rect = bounds_of(rects);
    rec->Object = &new_region(std::move(rects))->header;
    return rec;
}

void replace_region(BitmapHandle *bm, std::vector<Z_RECT> rects) {
    if (bm->Region != nullptr) Z_DeleteOrvaRgn(bm->Region);
    bm->Region = new_record(std::move(rects));
}

// Slot 0: after every row was mirrored left to right.
Z_STATUS after_mirror(BitmapHandle *bm) {
    RectRegion *r = region_of(bm);
    if (r == nullptr) return Z_SUCCESS;
    for (Z_RECT &q : r->rects) q = Z_RECT{bm->Width - q.right, q.top, bm->Width - q.left, q.bottom};
    bm->Region->Rect = bounds_of(r->rects);
    return Z_SUCCESS;
}

// Slot 18: after the row order was reversed.
Z_STATUS after_flip(BitmapHandle *bm) {
    RectRegion *r = region_of(bm);
    if (r == nullptr) return Z_SUCCESS;
    for (Z_RECT &q : r->rects) q = Z_RECT{q.left, bm->Height - q.bottom, q.right, bm->Height - q.top};
    bm->Region->Rect = bounds_of(r->rects);
    return Z_SUCCESS;
}

// Slot 1: dst gets src's region moved by (dx, dy); none when src has none.
Z_STATUS copy_region(BitmapHandle *dst, const BitmapHandle *src, int32_t dx, int32_t dy) {
    RectRegion *r = region_of(src);
    if (r == nullptr) {
        if (dst != src) dst->Region = nullptr;
        return Z_SUCCESS;
    }
    std::vector<Z_RECT> moved = r->rects;
    for (Z_RECT &q : moved) q = Z_RECT{q.left + dx, q.top + dy, q.right + dx, q.bottom + dy};
    // dst may be src itself (duplication): the caller keeps the old record and takes the new one.
    const_cast<BitmapHandle *>(dst)->Region = new_record(std::move(moved));
    return Z_SUCCESS;
}

// Slot 3: at most two bounds per rectangle on a row.
Z_STATUS span_capacity(const BitmapHandle *bm, uint32_t *out_count) {
    if (bm == nullptr) return Z_ERR_NO_BITMAP;
    if (out_count == nullptr) return Z_ERR_INVALID_PARAMETER;
    RectRegion *r = region_of(bm);
    *out_count = r == nullptr ? 2 : static_cast<uint32_t>(std::max<size_t>(2 * r->rects.size(), 2));
    return Z_SUCCESS;
}

// Slot 4: merged [start, end) pairs of the row's spans, clipped to the bitmap.
Z_STATUS row_spans(const BitmapHandle *bm, int32_t row, uint32_t *out_bounds, uint32_t *out_count) {
    if (bm == nullptr) return Z_ERR_NO_BITMAP;
    if (out_bounds == nullptr || out_count == nullptr) return Z_ERR_INVALID_PARAMETER;
    RectRegion *r = region_of(bm);
    if (r == nullptr) {
        out_bounds[0] = 0;
        out_bounds[1] = static_cast<uint32_t>(bm->Width);
        *out_count = 2;
        return Z_SUCCESS;
    }
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (const Z_RECT &q : r->rects) {
        if (row < q.top || row >= q.bottom) continue;
        const int32_t a = std::max(q.left, 0), b = std::min(q.right, bm->Width);
        if (a < b) spans.emplace_back(a, b);
    }
    std::sort(spans.begin(), spans.end());
    uint32_t n = 0;
    for (size_t i = 0; i < spans.size();) {
        int32_t a = spans[i].first, b = spans[i].second;
        size_t j = i + 1;
        while (j < spans.size() && spans[j].first <= b) b = std::max(b, spans[j++].second);
        out_bounds[n++] = static_cast<uint32_t>(a);
        out_bounds[n++] = static_cast<uint32_t>(b);
        i = j;
    }
    *out_count = n;
    return Z_SUCCESS;
}

// Slot 5: the region scaled from the bitmap's current size to the new one.
Z_STATUS scale_region(BitmapHandle *bm, int32_t new_width, int32_t new_height) {
    RectRegion *r = region_of(bm);
    if (r == nullptr || bm->Width <= 0 || bm->Height <= 0) return Z_SUCCESS;
    for (Z_RECT &q : r->rects) {
        q.left = static_cast<int32_t>(int64_t{q.left} * new_width / bm->Width);
        q.right = static_cast<int32_t>(int64_t{q.right} * new_width / bm->Width);
        q.top = static_cast<int32_t>(int64_t{q.top} * new_height / bm->Height);
        q.bottom = static_cast<int32_t>(int64_t{q.bottom} * new_height / bm->Height);
    }
    bm->Region->Rect = bounds_of(r->rects);
    return Z_SUCCESS;
}

// Slot 7: bounds of the region (the transform is taken as the identity).
Z_STATUS region_bounds(const BitmapHandle *bm, const RegionTransform *, Z_RECT *out) {
    if (out == nullptr) return Z_ERR_INVALID_PARAMETER;
    RectRegion *r = region_of(bm);
    *out = r == nullptr ? Z_RECT{0, 0, bm->Width, bm->Height} : bounds_of(r->rects);
    return Z_SUCCESS;
}

// Slot 8: a duplicate region object.
Z_STATUS dup_region(Z_OsObject **out, Z_OsObject *region) {
    if (out == nullptr || region == nullptr) return Z_ERR_INVALID_PARAMETER;
    *out = &new_region(reinterpret_cast<RectRegion *>(region)->rects)->header;
    return Z_SUCCESS;
}

// Slot 9: offset a region object.
Z_STATUS offset_region(Z_OsObject *region, int32_t dx, int32_t dy) {
    if (region == nullptr) return Z_ERR_INVALID_PARAMETER;
    for (Z_RECT &q : reinterpret_cast<RectRegion *>(region)->rects) {
        q = Z_RECT{q.left + dx, q.top + dy, q.right + dx, q.bottom + dy};
    }
    return Z_SUCCESS;
}

// Slot 10: turn a region object upside down within `height`.
Z_STATUS flip_region(Z_OsObject *region, int32_t height) {
    if (region == nullptr) return Z_ERR_INVALID_PARAMETER;
    for (Z_RECT &q : reinterpret_cast<RectRegion *>(region)->rects) {
        q = Z_RECT{q.left, height - q.bottom, q.right, height - q.top};
    }
    return Z_SUCCESS;
}

// Slot 6: installs `region` (the module takes it over): mode 1 replaces the bitmap's region (a null
// object removes it), mode 0 intersects the bitmap's region with it (or installs it when the bitmap
// has none).
Z_STATUS set_region(BitmapHandle *bm, const RegionTransform *, Z_OsObject *region, int32_t mode) {
    if (bm == nullptr || (mode != 0 && mode != 1)) return Z_ERR_INVALID_PARAMETER;
    std::vector<Z_RECT> rects;
    if (region != nullptr) rects = reinterpret_cast<RectRegion *>(region)->rects;
    RectRegion *own = region_of(bm);
    if (mode == 0 && own != nullptr) {
        std::vector<Z_RECT> both;
        for (const Z_RECT &a : own->rects) {
            for (const Z_RECT &b : rects) {
                const Z_RECT c{std::max(a.left, b.left), std::max(a.top, b.top),
                               std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
                if (c.left < c.right && c.top < c.bottom) both.push_back(c);
            }
        }
        rects = std::move(both);
    }
    if (region != nullptr) destroy_region(region);
    if (mode == 1 && region == nullptr) {
        if (bm->Region != nullptr) Z_DeleteOrvaRgn(bm->Region);
        bm->Region = nullptr;
        return Z_SUCCESS;
    }
    replace_region(bm, std::move(rects));
    return Z_SUCCESS;
}

// Slot 16: a pixel is writable when it is inside the bitmap and, if there is a region, in it.
int32_t is_writable(const BitmapHandle *bm, int32_t row, int32_t col) {
    if (row < 0 || col < 0 || row >= bm->Height || col >= bm->Width) return 0;
    return region_of(bm) == nullptr || InRegion(bm, row, col) ? 1 : 0;
}

template <class F>
Z_DIS_ENTRY entry(F f) {
    return reinterpret_cast<Z_DIS_ENTRY>(f);
}

}  // namespace

void InstallRegionModule() {
    DisDispatch table{};
    table.Entry[0] = entry(after_mirror);
    table.Entry[1] = entry(copy_region);
    table.Entry[3] = entry(span_capacity);
    table.Entry[4] = entry(row_spans);
    table.Entry[5] = entry(scale_region);
    table.Entry[6] = entry(set_region);
    table.Entry[7] = entry(region_bounds);
    table.Entry[8] = entry(dup_region);
    table.Entry[9] = entry(offset_region);
    table.Entry[10] = entry(flip_region);
    table.Entry[16] = entry(is_writable);
    table.Entry[18] = entry(after_flip);
    Z_SetDisDispatch(&table);
}

void UninstallRegionModule() {
    DisDispatch empty{};
    Z_SetDisDispatch(&empty);
}

void SetRectRegion(BitmapHandle *bitmap, const std::vector<Z_RECT> &rects) {
    replace_region(bitmap, rects);
}

std::vector<Z_RECT> RegionRects(const BitmapHandle *bitmap) {
    RectRegion *r = region_of(bitmap);
    return r == nullptr ? std::vector<Z_RECT>{} : r->rects;
}

bool InRegion(const BitmapHandle *bitmap, int row, int col) {
    for (const Z_RECT &q : RegionRects(bitmap)) {
        if (row >= q.top && row < q.bottom && col >= q.left && col < q.right) return true;
    }
    return false;
}

int LiveRegionObjects() { return g_live.load(); }

}  // namespace test_support
