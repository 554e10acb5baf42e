// Z_ScrambleBitmap: permutes (or restores) the pixels of a displayed rectangle with a key.
//
// The rectangle is copied aside once into a plain buffer, then every row of the bitmap is read,
// its rectangle columns gathered from the copy through the permutation, and written back. Each
// row transfer is checked: a failing read or write ends the pass with its status.
#include <algorithm>
#include <new>
#include <vector>

#include "composite/scramble_permutation.h"
#include "composite/scramble_rows.h"
#include "orvakit/composite.h"
#include "orvakit/geometry.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "platform/progress.h"
#include "store/record.h"
#include "store/scoped_bitmap.h"
#include "store/scoped_lock.h"

namespace z::composite {
namespace {

constexpr uint32_t kDirectionBits = Z_SCRAMBLE_FORWARD | Z_SCRAMBLE_INVERSE;
constexpr uint32_t kKnownBits = 0x3FF;

// The stored rectangle of a displayed (left, top, width, height), clipped when asked. Far edges
// beyond 32 bits saturate: such a rectangle is refused, or clipped to the bitmap.
Status stored_rect(BitmapHandle *bm, int32_t left, int32_t top, int32_t width, int32_t height,
                   bool clip, Z_RECT *out) {
    auto edge = [](int32_t start, int32_t extent) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{start} + extent, INT32_MIN, INT32_MAX));
    };
    Z_RECT r{left, top, edge(left, width), edge(top, height)};
    Status s = Z_RectToBitmap(bm, Z_VIEW_TOP_LEFT, &r);
    if (s != Z_SUCCESS) return s;
    if (clip) {
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, bm->Width);
        r.bottom = std::min(r.bottom, bm->Height);
    }
    if (r.left < 0 || r.top < 0 || r.right > bm->Width || r.bottom > bm->Height ||
        r.right <= r.left || r.bottom <= r.top) {
        return Z_ERR_INVALID_PARAMETER;
    }
    *out = r;
    return Z_SUCCESS;
}

// The rectangle's pixels, copied through a temporary bitmap into rows of `stride` bytes.
Status copy_rectangle(BitmapHandle *bm, const Z_RECT &r, std::vector<uint8_t> &pixels,
                      uint32_t *stride) {
    store::ScopedBitmap temp;
    Status s = Z_CopyBitmapRect(&temp.bm, bm, Z_BITMAPHANDLE_SIZE, r.left, r.top, r.right - r.left,
                                r.bottom - r.top);
    if (s != Z_SUCCESS) return s;
    temp.owned = true;
    *stride = temp.bm.BytesPerLine;
    pixels.resize(static_cast<size_t>(temp.bm.BytesPerLine) *
                  static_cast<uint32_t>(temp.bm.Height));
    store::ScopedLock lock(&temp.bm);
    for (int32_t y = 0; y < temp.bm.Height; ++y) {
        const int32_t got = Z_GetBitmapRow(
            &temp.bm, pixels.data() + static_cast<size_t>(y) * *stride, y, temp.bm.BytesPerLine);
        if (got < 0) return got;
    }
    return Z_SUCCESS;
}

Status permutation_pass(BitmapHandle *bm, const Z_RECT &r, uint32_t key, bool inverse) {
    const uint32_t w = static_cast<uint32_t>(r.right - r.left);
    const uint32_t h = static_cast<uint32_t>(r.bottom - r.top);
    std::vector<uint32_t> table;
    Status s = build_scramble_permutation(key, uint64_t{w} * h, table);
    if (s != Z_SUCCESS) return s;
    std::vector<uint8_t> row(bm->BytesPerLine);
    if (inverse && (s = invert_scramble_permutation(table)) != Z_SUCCESS) return s;

    std::vector<uint8_t> pixels;
    uint32_t stride = 0;
    s = copy_rectangle(bm, r, pixels, &stride);
    if (s != Z_SUCCESS) return s;
    const ScrambleSource src{pixels.data(), stride, w};

    store::ScopedLock lock(bm);
    platform::Progress progress(static_cast<int32_t>(h));
    s = progress.start();
    for (uint32_t i = 0; s == Z_SUCCESS && i < h; ++i) {
        const int32_t y = r.top + static_cast<int32_t>(i);
        int32_t moved = Z_GetBitmapRow(bm, row.data(), y, bm->BytesPerLine);
        if (moved < 0) return moved;
        scramble_row(row.data(), bm->BitsPerPixel, static_cast<uint32_t>(r.left),
                     table.data() + static_cast<size_t>(i) * w, src);
        moved = Z_PutBitmapRow(bm, row.data(), y, bm->BytesPerLine);
        if (moved < 0) return moved;
        s = progress.row_done();
    }
    return s;
}

}  // namespace

Status scramble_bitmap(BitmapHandle *bm, int32_t left, int32_t top, int32_t width, int32_t height,
                       uint32_t key, uint32_t flags) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    const uint32_t direction = flags & kDirectionBits;
    if ((flags & ~kKnownBits) != 0 || direction == 0 || direction == kDirectionBits) {
        return Z_ERR_INVALID_PARAMETER;
    }
    Z_RECT r;
    const Status s = stored_rect(bm, left, top, width, height, (flags & Z_SCRAMBLE_CLIP) != 0, &r);
    if (s != Z_SUCCESS) return s;
    return permutation_pass(bm, r, key, direction == Z_SCRAMBLE_INVERSE);
}

}  // namespace z::composite

extern "C" {

Z_API Z_STATUS Z_ScrambleBitmap(BitmapHandle *bitmap, int32_t left, int32_t top, int32_t width,
                                int32_t height, uint32_t key, uint32_t flags) {
    return z::guard_status([&] {
        return z::composite::scramble_bitmap(bitmap, left, top, width, height, key, flags);
    });
}

}  // extern "C"
