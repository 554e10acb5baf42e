// Rotation by any angle: Z_IntRotateBitmap and Z_RotateBitmap, Z_SinValue and Z_CosValue.
//
// Contents:
//   geometry   turned_box, fold_perspective, Canvas (size, centre, resolution)
//   source     SourceRows: row pointers into memory rows, or into a copy of other storage
//   turn       turn_rows (the fixed-point walk over every destination row), rotate_bitmap
//   exports    Z_SinValue, Z_CosValue, Z_RotateBitmap, Z_IntRotateBitmap
//
// The result is made beside the bitmap (Z_DupBitmapNewDim, same storage kind, sharing palette,
// region and overlays) and replaces its storage only on success. Compressed and codec storage is
// read through row access into a picture in memory instead of being changed in place, so a failed
// turn leaves the caller's storage untouched; the result is written back in the former kind.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <vector>

#include "color/fill_row.h"
#include "geometry/linear_rows.h"
#include "geometry/overlay_turn.h"
#include "geometry/rotate.h"
#include "geometry/rotate_rows.h"
#include "geometry/sin_table.h"
#include "geometry/span_progress.h"
#include "geometry/turn.h"
#include "geometry/view_perspective.h"
#include "interop/dispatch.h"
#include "orvakit/analysis.h"
#include "orvakit/geometry.h"
#include "orvakit/platform.h"
#include "rows/row_access.h"
#include "store/duplicate.h"
#include "store/pending_result.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::geometry {
namespace {

// Rounds to single precision even where the compiler keeps wider intermediates (x87), so that
// every build sizes canvases alike.
inline float f32(float v) {
#if FLT_EVAL_METHOD != 0
    volatile float t = v;
    return t;
#else
    return v;
#endif
}

// Centres further out than this lose whole pixels in single precision.
constexpr float kMaxCentre = 16777216.0f;
// Source sizes above this could carry positions past 32-bit indexes.
constexpr int64_t kMaxSourceExtent = int64_t{1} << 29;

// Folds the view perspective into the angle so the stored pixels turn in the bitmap's own frame;
// returns the perspective the record takes (1 or 4, or the code itself when outside 2..8).
uint32_t fold_perspective(uint32_t view, int64_t *angle) {
    switch (view) {
        case 2:
            *angle += 18000;
            return 4;
        case 3:
            *angle += 18000;
            return 1;
        case 5:
            *angle += 9000;
            return 4;
        case 6:
            *angle += 9000;
            return 1;
        case 7:
            *angle += 27000;
            return 4;
        case 8:
            *angle += 27000;
            return 1;
        default:
            return view;
    }
}

struct Canvas {
    int32_t width, height;
    float cx, cy;    // the turn's centre in the source
    float ncx, ncy;  // its place in the result
};

Status make_canvas(const BitmapHandle &bm, int32_t theta, uint32_t flags, float cx, float cy,
                   Canvas *out) {
    out->cx = cx;
    out->cy = cy;
    if ((flags & (Z_ROTATE_GROW | Z_ROTATE_AT_POINT)) == 0) {
        out->width = bm.Width;
        out->height = bm.Height;
        out->ncx = f32(static_cast<float>(bm.Width) * 0.5f);
        out->ncy = f32(static_cast<float>(bm.Height) * 0.5f);
        return Z_SUCCESS;
    }
    const TurnedBox box = turned_box(0.0f, 0.0f, static_cast<float>(bm.Width),
                                     static_cast<float>(bm.Height), cx, cy, theta);
    const double w = std::trunc(double{f32(box.max_x - box.min_x)} + 0.6);
    const double h = std::trunc(double{f32(box.max_y - box.min_y)} + 0.6);
    if (!(w >= 1 && w <= INT32_MAX && h >= 1 && h <= INT32_MAX)) return Z_ERR_TOO_LARGE;
    out->width = static_cast<int32_t>(w);
    out->height = static_cast<int32_t>(h);
    out->ncx = f32(cx - box.min_x);
    out->ncy = f32(cy - box.min_y);
    return Z_SUCCESS;
}

// Resolutions that keep the picture's physical size.
void turn_resolution(const BitmapHandle &bm, int32_t theta, BitmapHandle *result) {
    if (bm.XResolution == 0 || bm.YResolution == 0) return;
    const double sn = std::abs(sin_value(theta)), cs = std::abs(cos_value(theta));
    const double w = bm.Width, h = bm.Height, x = bm.XResolution, y = bm.YResolution;
    const double nx = std::trunc((h * sn + w * cs) / (w * cs / x + h * sn / y) + 0.5);
    const double ny = std::trunc((w * sn + h * cs) / (w * sn / x + h * cs / y) + 0.5);
    if (std::isfinite(nx) && std::abs(nx) <= INT32_MAX)
        result->XResolution = static_cast<int32_t>(nx);
    if (std::isfinite(ny) && std::abs(ny) <= INT32_MAX)
        result->YResolution = static_cast<int32_t>(ny);
}

RotateSampling choose_sampling(BitmapHandle *bm, uint32_t flags) {
    if (bm->BitsPerPixel < 8) return RotateSampling::Nearest;
    if (bm->Order == Z_ORDER_GRAY && bm->Lut != nullptr) return RotateSampling::Nearest;
    if (bm->BitsPerPixel == 8 && Z_IsGrayScaleBitmap(bm) != 1) return RotateSampling::Nearest;
    if (flags & Z_ROTATE_CUBIC) return RotateSampling::Cubic;
    if (flags & Z_ROTATE_LINEAR) return RotateSampling::Linear;
    return RotateSampling::Nearest;
}

// Row pointers of the source for random access: the rows themselves when they lie in one block
// of memory, else a copy read through row access.
class SourceRows {
public:
    Status load(BitmapHandle *bm) {
        rows_.resize(static_cast<size_t>(bm->Height));
        const size_t stride = bm->BytesPerLine;
        if (uint8_t *base = linear_rows(*bm)) {
            for (int32_t r = 0; r < bm->Height; ++r) rows_[r] = base + r * stride;
            return Z_SUCCESS;
        }
        copy_.resize(stride * static_cast<size_t>(bm->Height));
        for (int32_t r = 0; r < bm->Height; ++r) {
            uint8_t *row = copy_.data() + r * stride;
            const int32_t got = rows::get_row(bm, row, r, 0, bm->BytesPerLine, false);
            if (got < 0) return got;
            rows_[r] = row;
        }
        return Z_SUCCESS;
    }
    const uint8_t *const *rows() const { return rows_.data(); }

private:
    std::vector<const uint8_t *> rows_;
    std::vector<uint8_t> copy_;
};

// Start position of the centre of destination pixel (0, 0): index truncated towards zero,
// fraction from that pixel's centre.
Coord start_coord(double v) {
    const double index = std::trunc(v);
    return {static_cast<int32_t>(index),
            static_cast<int32_t>(std::trunc((v - (index + 0.5)) * kFracOne))};
}

Status turn_rows(BitmapHandle *bm, BitmapHandle *result, const Canvas &cv, int32_t theta,
                 RotateSampling sampling, Z_COLOR fill, int32_t first, int32_t last) {
    RotateLayout layout;
    if (!rotate_layout(bm->BitsPerPixel, bm->Order, &layout)) return Z_ERR_INVALID_BPP;

    store::ScopedLock lock_source(bm);
    store::ScopedLock lock_result(result);
    SourceRows source;
    Status s = source.load(bm);
    if (s != Z_SUCCESS) return s;
    const RotateSource src{source.rows(), bm->Width, bm->Height, bm->BitsPerPixel};

    uint8_t fill_pixel[16] = {};
    color::fill_row_with_color(*result, fill, fill_pixel, 1);

    const int32_t c = cos_value(theta), sn = sin_value(theta);
    const double cf = c / double{kFracOne}, sf = sn / double{kFracOne};
    const double dx = 0.5 - double{cv.ncx}, dy = 0.5 - double{cv.ncy};
    Coord rx = start_coord(cf * dx - sf * dy + double{cv.cx});
    Coord ry = start_coord(sf * dx + cf * dy + double{cv.cy});

    // Tiles of kBandRows x kTileColumns destination pixels keep the source rows a tile reads few
    // and close together (a turned row crosses thousands of source rows, and pages).
    constexpr int32_t kBandRows = 32, kTileColumns = 256;
    const size_t stride = result->BytesPerLine;
    uint8_t *direct = linear_rows(*result);
    std::vector<uint8_t> band(direct != nullptr ? 0 : stride * kBandRows);
    Coord band_x[kBandRows], band_y[kBandRows];
    SpanProgress progress(first, last, result->Height);
    s = progress.start();
    for (int32_t r0 = 0; s == Z_SUCCESS && r0 < result->Height; r0 += kBandRows) {
        const int32_t rows = std::min(kBandRows, result->Height - r0);
        for (int32_t j = 0; j < rows; ++j) {
            band_x[j] = rx;
            band_y[j] = ry;
            step_coord(rx, -sn);
            step_coord(ry, c);
        }
        for (int32_t c0 = 0; c0 < result->Width; c0 += kTileColumns) {
            const int32_t c1 = std::min(result->Width, c0 + kTileColumns);
            for (int32_t j = 0; j < rows; ++j) {
                uint8_t *dst =
                    direct != nullptr ? direct + stride * (r0 + j) : band.data() + stride * j;
                rotate_row(src, layout, sampling,
                           {dst, c1, band_x[j], band_y[j], c, sn, fill_pixel, c0});
            }
        }
        for (int32_t j = 0; s == Z_SUCCESS && j < rows; ++j) {
            if (direct == nullptr) {
                const int32_t put = rows::put_row(result, band.data() + stride * j, r0 + j, 0,
                                                  result->BytesPerLine, false);
                if (put < 0) return put;
            }
            s = progress.step();
        }
    }
    return s;
}

Status report_no_turn(int32_t first, int32_t last) {
    void *user = nullptr;
    Z_STATUSCALLBACK callback = Z_GetStatusCallBack(&user);
    if (callback == nullptr) return Z_SUCCESS;
    const Status s = callback(first, user);
    return s != Z_SUCCESS ? s : callback(last, user);
}

using store::PendingResult;

// The general path: a new picture sampled from the old one.
Status turn_any(BitmapHandle *bm, int32_t angle, int32_t theta, uint32_t flags, Z_COLOR fill,
                int32_t first, int32_t last, float cx, float cy) {
    Canvas cv;
    Status s = make_canvas(*bm, theta, flags, cx, cy, &cv);
    if (s != Z_SUCCESS) return s;
    s = store::check_geometry(cv.width, cv.height, bm->BitsPerPixel);
    if (s != Z_SUCCESS) return s;
    if (bm->ViewPerspective == Z_VIEW_BOTTOM_LEFT) theta = reduce_angle(36000 - theta);
    const RotateSampling sampling = choose_sampling(bm, flags);

    PendingResult pending;
    BitmapHandle &result = pending.bm;
    s = store::dup_new_dim(&result, bm, Z_BITMAPHANDLE_SIZE, cv.width, cv.height, bm->BitsPerPixel,
                           0x1);
    if (s != Z_SUCCESS) return s;
    pending.made = true;
    turn_resolution(*bm, theta, &result);
    s = turn_rows(bm, &result, cv, theta, sampling, fill, first, last);
    if (s == Z_SUCCESS) {
        if (auto hook = interop::dis_slot<Z_DIS_ROTATE_REGION>(interop::kDisRotateRegion)) {
            s = hook(&result, bm->Width, bm->Height, angle);
        }
    }
    if (s == Z_SUCCESS && result.Overlays != nullptr) {
        s = rotate_overlays(result.Overlays, angle, cv.cx, cv.cy, cv.ncx, cv.ncy);
    }
    if (s != Z_SUCCESS) return s;
    (void)store::free_duplicate(bm, 0x1);
    *bm = result;
    pending.made = false;
    return Z_SUCCESS;
}

}  // namespace

TurnedBox turned_box(float x, float y, float w, float h, float cx, float cy, int32_t angle) {
    const float c = f32(static_cast<float>(cos_value(angle)) / float{kFracOne});
    const float s = f32(static_cast<float>(sin_value(angle)) / float{kFracOne});
    const float px[4] = {x, f32(x + w), f32(x + w), x};
    const float py[4] = {y, y, f32(y + h), f32(y + h)};
    TurnedBox box{};
    for (int i = 0; i < 4; ++i) {
        const float dx = f32(px[i] - cx), dy = f32(py[i] - cy);
        const float nx = f32(f32(cx + f32(c * dx)) + f32(s * dy));
        const float ny = f32(f32(cy - f32(s * dx)) + f32(c * dy));
        if (i == 0 || nx < box.min_x) box.min_x = nx;
        if (i == 0 || nx > box.max_x) box.max_x = nx;
        if (i == 0 || ny < box.min_y) box.min_y = ny;
        if (i == 0 || ny > box.max_y) box.max_y = ny;
    }
    return box;
}

Status rotate_bitmap(BitmapHandle *bm, int32_t angle, uint32_t flags, Z_COLOR fill, int32_t first,
                     int32_t last, float center_x, float center_y) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    const bool at_point = (flags & Z_ROTATE_AT_POINT) != 0;
    if (at_point) {
        if (!std::isfinite(center_x) || !std::isfinite(center_y)) return Z_ERR_INVALID_PARAMETER;
        if (std::abs(center_x) > kMaxCentre || std::abs(center_y) > kMaxCentre) {
            return Z_ERR_TOO_LARGE;
        }
    }
    if (int64_t{bm->Width} + bm->Height > kMaxSourceExtent) return Z_ERR_TOO_LARGE;

    // A failed turn leaves the caller's record as it was, perspective included.
    struct ViewRestore {
        BitmapHandle *bm;
        uint32_t view;
        bool keep = false;
        ~ViewRestore() {
            if (!keep) bm->ViewPerspective = view;
        }
    } restore{bm, bm->ViewPerspective};
    int64_t folded = angle;
    bm->ViewPerspective = fold_perspective(restore.view, &folded);
    const int32_t theta = reduce_angle(-folded);

    // When folding changed the displayed frame, the turns below work in the new frame while the
    // overlays are placed in the old one: they are kept aside and turned afterwards by the
    // caller's angle about the displayed centres, old and new.
    const bool refold = !at_point && bm->ViewPerspective != restore.view;
    std::optional<OverlaysAside> aside;
    const bool was_transposed = is_transposed(restore.view);
    const int32_t old_dw = was_transposed ? bm->Height : bm->Width;
    const int32_t old_dh = was_transposed ? bm->Width : bm->Height;
    if (refold) aside.emplace(*bm);

    Status s;
    const bool square = bm->Width == bm->Height;
    if (!at_point && theta == 18000) {
        s = rotate_bitmap_180(bm, first, last);
    } else if (!at_point && theta == 0) {
        s = report_no_turn(first, last);
    } else if (!at_point && (theta == 9000 || theta == 27000) &&
               ((flags & Z_ROTATE_GROW) != 0 || square)) {
        s = rotate_bitmap_90(bm, theta == 27000 ? 1 : 0, first, last);
    } else {
        if (!at_point) {
            center_x = f32(static_cast<float>(bm->Width) * 0.5f);
            center_y = f32(static_cast<float>(bm->Height) * 0.5f);
        }
        s = turn_any(bm, angle, theta, flags, fill, first, last, center_x, center_y);
    }
    if (s == Z_SUCCESS && refold && aside->set() != nullptr) {
        int32_t new_dw = 0, new_dh = 0;
        displayed_size(*bm, &new_dw, &new_dh);
        s = rotate_overlays(aside->set(), angle, static_cast<float>(old_dw) * 0.5f,
                            static_cast<float>(old_dh) * 0.5f, static_cast<float>(new_dw) * 0.5f,
                            static_cast<float>(new_dh) * 0.5f);
    }
    restore.keep = s == Z_SUCCESS;
    return s;
}

}  // namespace z::geometry

extern "C" {

Z_API int32_t Z_SinValue(int32_t angle) {
    return z::geometry::sin_value(angle);
}

Z_API int32_t Z_CosValue(int32_t angle) {
    return z::geometry::cos_value(angle);
}

Z_API Z_STATUS Z_RotateBitmap(BitmapHandle *bitmap, int32_t angle, uint32_t flags, Z_COLOR fill) {
    Z_STATUS s = z::store::check_record(bitmap, Z_ERR_INVALID_BITMAP);
    if (s != Z_SUCCESS) return s;
    return z::guard_status(
        [&] { return z::geometry::rotate_bitmap(bitmap, angle, flags, fill, 0, 100, 0.0f, 0.0f); });
}

Z_API Z_STATUS Z_IntRotateBitmap(BitmapHandle *bitmap, int32_t angle, uint32_t flags, Z_COLOR fill,
                                 int32_t first_percent, int32_t last_percent, float center_x,
                                 float center_y) {
    return z::guard_status([&] {
        return z::geometry::rotate_bitmap(bitmap, angle, flags, fill, first_percent, last_percent,
                                          center_x, center_y);
    });
}

}  // extern "C"
