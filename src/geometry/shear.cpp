// Shear: Z_ShearBitmap and the overlay shear.
//
// Contents:
//   rows      copy_bits (a row's pixels placed at any bit offset, neighbours kept), ShearWalk (the
//             shift of each row), shear_rows (row storage), shear_runs (compressed 1-bit rows)
//   overlays  shear_overlays
//   entry     shear_bitmap: quarter turn and reversal before and after, the horizontal shear by a
//             non-negative angle between them, undone on failure; Z_ShearBitmap
//
// The result is made beside the bitmap and replaces its storage on success. Rows are not filled
// twice: each result row starts as a prepared row of the fill colour and the source row is laid
// into it, which is what filling the whole result first and then copying gives.
#include <cstring>
#include <vector>

#include "color/fill_row.h"
#include "color/packed.h"
#include "geometry/flip.h"
#include "geometry/linear_rows.h"
#include "geometry/sin_table.h"
#include "geometry/span_progress.h"
#include "geometry/turn.h"
#include "geometry/view_perspective.h"
#include "interop/dispatch.h"
#include "orvakit/geometry.h"
#include "orvakit/runs.h"
#include "platform/progress.h"
#include "rows/rle_codec.h"
#include "rows/row_access.h"
#include "store/duplicate.h"
#include "store/record.h"
#include "store/rle_store.h"
#include "store/scoped_lock.h"

namespace z::geometry {

Status shear_bitmap(BitmapHandle *bm, int32_t angle, int32_t horizontal, Z_COLOR fill);

namespace {

constexpr int32_t kMaxShear = 8999;

// Copies `nbits` bits from the start of `src` to bit `dbit` of `dst` (MSB first), keeping the
// other bits of the first and last destination bytes.
void copy_bits(uint8_t *dst, uint64_t dbit, const uint8_t *src, uint64_t nbits) {
    uint8_t *d = dst + (dbit >> 3);
    const uint32_t off = static_cast<uint32_t>(dbit & 7);
    const uint64_t full = nbits >> 3;
    const uint32_t rest = static_cast<uint32_t>(nbits & 7);
    if (off == 0) {
        std::memcpy(d, src, full);
    } else {
        const uint8_t keep_high = static_cast<uint8_t>(0xFF << (8 - off));
        for (uint64_t i = 0; i < full; ++i) {
            const uint8_t v = src[i];
            d[i] = static_cast<uint8_t>((d[i] & keep_high) | (v >> off));
            d[i + 1] = static_cast<uint8_t>((d[i + 1] & ~keep_high) | (v << (8 - off)));
        }
    }
    for (uint32_t b = 0; b < rest; ++b) {
        const uint32_t bit = (src[full] >> (7 - b)) & 1u;
        color::write_bits(dst, static_cast<uint32_t>(dbit + full * 8 + b), 1, bit);
    }
}

// Lays the `width` pixels of a source row into a result row at pixel `shift`.
void place_row(uint8_t *dst, const uint8_t *src, int32_t width, int32_t bpp, int64_t shift) {
    if (bpp == 12) {
        for (int32_t i = 0; i < width; ++i) {
            color::write_gray12(dst, static_cast<uint32_t>(shift + i),
                                color::read_gray12(src, static_cast<uint32_t>(i)));
        }
    } else if (bpp < 8) {
        copy_bits(dst, static_cast<uint64_t>(shift) * bpp, src, uint64_t(width) * bpp);
    } else {
        std::memcpy(dst + static_cast<size_t>(shift) * (bpp / 8), src,
                    static_cast<size_t>(width) * (bpp / 8));
    }
}

// Shifts of the rows in processing order: 0 for the first, then growing by s / c per row with the
// remainder carried once it exceeds c.
class ShearWalk {
public:
    ShearWalk(int32_t s, int32_t c) : q_(s / c), r_(s % c), c_(c) {}
    int64_t shift() const { return shift_; }
    void next() {
        shift_ += q_;
        rem_ += r_;
        if (rem_ > c_) {
            rem_ -= c_;
            ++shift_;
        }
    }

private:
    int64_t q_, r_, c_;
    int64_t shift_ = 0, rem_ = 0;
};

// Rows are taken from stored row 0 upwards when the picture's bottom is stored first.
bool bottom_up(uint32_t view) {
    return view == 3 || view == 4 || view == 5 || view == 7;
}

Status shear_rows(BitmapHandle *bm, BitmapHandle *result, ShearWalk walk, Z_COLOR fill,
                  SpanProgress &progress) {
    std::vector<uint8_t> fill_row(result->BytesPerLine, 0), out(result->BytesPerLine);
    std::vector<uint8_t> in(bm->BytesPerLine);
    color::fill_row_with_color(*result, fill, fill_row.data(),
                               static_cast<uint32_t>(result->Width));
    store::ScopedLock lock_source(bm);
    store::ScopedLock lock_result(result);
    uint8_t *direct = linear_rows(*result);
    const bool up = bottom_up(bm->ViewPerspective);
    for (int32_t i = 0; i < bm->Height; ++i, walk.next()) {
        const int32_t r = up ? i : bm->Height - 1 - i;
        const int32_t got = rows::get_row(bm, in.data(), r, 0, bm->BytesPerLine, false);
        if (got < 0) return got;
        uint8_t *dst = direct != nullptr ? direct + size_t{result->BytesPerLine} * r : out.data();
        std::memcpy(dst, fill_row.data(), fill_row.size());
        place_row(dst, in.data(), bm->Width, bm->BitsPerPixel, walk.shift());
        if (direct == nullptr) {
            const int32_t put = rows::put_row(result, dst, r, 0, result->BytesPerLine, false);
            if (put < 0) return put;
        }
        const Status s = progress.step();
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

// Compressed 1-bit rows: each result row's run list is the fill bit for `shift` pixels, the source
// row's runs, and the fill bit up to the new width.
Status shear_runs(BitmapHandle *bm, BitmapHandle *result, ShearWalk walk, Z_COLOR fill,
                  SpanProgress &progress) {
    uint8_t fill_byte = 0;
    color::fill_row_with_color(*result, fill, &fill_byte, 1);
    const uint32_t bit = fill_byte != 0 ? 1u : 0u;
    const uint32_t nw = static_cast<uint32_t>(result->Width);
    const uint32_t capacity = nw + 8 + 2 * (nw / rows::kMaxRun + 2);
    std::vector<uint8_t> encoded(4 + size_t{capacity} * 2);
    std::vector<uint8_t> work(result->BytesPerLine);
    const store::CompressedStore &src = store::compressed_store(*bm);
    const bool up = bottom_up(bm->ViewPerspective);
    for (int32_t i = 0; i < bm->Height; ++i, walk.next()) {
        const int32_t r = up ? i : bm->Height - 1 - i;
        rows::RunBuilder builder(encoded.data() + 4, capacity);
        const uint64_t shift = static_cast<uint64_t>(walk.shift());
        builder.append(bit, shift);
        rows::append_run_range(builder, store::stored_runs(src, r), 0, uint64_t(bm->Width), true);
        builder.append(bit, nw - shift - uint64_t(bm->Width));
        const uint32_t count = builder.finish();
        if (count == rows::kRunsOverflow) return Z_ERR_NO_MEMORY;
        std::memcpy(encoded.data(), &count, 4);
        const Status s = Z_PutBitmapRowCompressed(result, work.data(), encoded.data(), r, 1);
        if (s != Z_SUCCESS) return s;
        const Status p = progress.step();
        if (p != Z_SUCCESS) return p;
    }
    return Z_SUCCESS;
}

// Reports one percentage through the thread's callback (the progress of a step done silently).
Status report(int32_t percent) {
    void *user = nullptr;
    Z_STATUSCALLBACK callback = Z_GetStatusCallBack(&user);
    return callback != nullptr ? callback(percent, user) : Z_SUCCESS;
}

Status reverse_quietly(BitmapHandle *bm) {
    platform::SuspendStatus quiet;
    return reverse_bitmap(bm);
}

// Undoes the reversal and the quarter turn made on the caller's bitmap before the shear.
void undo_prepare(BitmapHandle *bm, bool reversed, bool turned) {
    platform::SuspendStatus quiet;
    if (reversed) (void)reverse_bitmap(bm);
    if (turned) (void)rotate_bitmap_90(bm, 0, 0, 0);
}

// A result record; released unless committed. `owned` are the duplication flags of its parts.
struct PendingShear {
    BitmapHandle bm{};
    bool made = false;
    uint32_t owned = 0x1;
    PendingShear() = default;
    PendingShear(const PendingShear &) = delete;
    PendingShear &operator=(const PendingShear &) = delete;
    ~PendingShear() {
        if (made) (void)store::free_duplicate(&bm, owned);
    }
};

// Moves the overlays that follow the bitmap as the shear moves their corner, then shears their
// bitmaps by the same angle. `width` and `height` are the bitmap's displayed size before the
// shear. `mirrored`: the stored columns run right to left on the display (perspectives 2 and 3),
// so the stored shear slants the displayed picture the other way and widens it on the left: the
// overlays are placed as in the unmirrored picture and mirrored back, and sheared by -angle.
Status shear_overlays(int32_t width, int32_t height, OverlaySet *set, bool horizontal,
                      bool mirrored, int32_t angle) {
    if (set == nullptr) return Z_SUCCESS;
    if (set->StructSize != Z_OVERLAYSET_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    const int64_t s = kSinTable[angle], c = kSinTable[9000 - angle];
    const int64_t new_width = width + (int64_t{height} * s) / c;
    mirrored = mirrored && horizontal;
    platform::SuspendStatus quiet;
    Status last = Z_SUCCESS;
    for (OverlayEntry &e : set->Entry) {
        BitmapHandle *ov = e.Bitmap;
        if (ov == nullptr || (e.Flags & Z_OVERLAY_FOLLOWS_BITMAP) == 0) continue;
        int32_t ow = 0, oh = 0;
        displayed_size(*ov, &ow, &oh);
        int64_t x = mirrored ? int64_t{width} - e.X - ow : e.X;
        if (horizontal) {
            x += ((int64_t{height} - e.Y - oh) * s) / c;
        } else {
            e.Y = static_cast<int32_t>(e.Y + (x * s) / c);
        }
        // An entry holding only a size (no pixels) moves but has nothing to shear.
        if (store::is_allocated(*ov)) {
            // Stored as displayed first, so that the overlay slants the way its owner does
            // whatever perspective it was kept in.
            if (ov->ViewPerspective != Z_VIEW_TOP_LEFT) {
                last = change_view_pixels(nullptr, ov, Z_BITMAPHANDLE_SIZE, Z_VIEW_TOP_LEFT, 0);
                if (last != Z_SUCCESS) return last;
            }
            last = shear_bitmap(ov, mirrored ? -angle : angle, horizontal ? 1 : 0, 0);
            if (last != Z_SUCCESS) return last;
            displayed_size(*ov, &ow, &oh);
        } else if (horizontal) {
            ow = static_cast<int32_t>(ow + (int64_t{oh} * s) / c);
        }
        e.X = static_cast<int32_t>(mirrored ? new_width - x - ow : x);
    }
    return last;
}

// The horizontal shear by a non-negative angle of the prepared bitmap into `out`, with its
// region and overlays. `first`..`last` is the rows' share of progress.
Status shear_into(BitmapHandle *bm, int32_t angle, int32_t signed_angle, bool horizontal,
                  Z_COLOR fill, int32_t first, int32_t last, PendingShear &out) {
    const int32_t s = kSinTable[angle], c = kSinTable[9000 - angle];
    const int64_t width = int64_t{bm->Width} + (int64_t{bm->Height} * s) / c;
    if (width > INT32_MAX) return Z_ERR_TOO_LARGE;
    Status st = store::check_geometry(width, bm->Height, bm->BitsPerPixel);
    if (st != Z_SUCCESS) return st;

    st = store::dup_new_dim(&out.bm, bm, Z_BITMAPHANDLE_SIZE, static_cast<int32_t>(width),
                            bm->Height, bm->BitsPerPixel, 0x1);
    if (st != Z_SUCCESS) return st;
    out.made = true;
    out.bm.Region = nullptr;
    SpanProgress progress(first, last, bm->Height);
    st = progress.start();
    if (st != Z_SUCCESS) return st;
    const ShearWalk walk(s, c);
    st = (out.bm.Flags & Z_FLAG_COMPRESSED) && (bm->Flags & Z_FLAG_COMPRESSED)
             ? shear_runs(bm, &out.bm, walk, fill, progress)
             : shear_rows(bm, &out.bm, walk, fill, progress);
    if (st != Z_SUCCESS) return st;

    if (auto copy = interop::dis_slot<Z_DIS_COPY_REGION>(interop::kDisCopyRegion)) {
        st = copy(&out.bm, bm, 0, 0);
        if (st != Z_SUCCESS) {
            out.bm.Region = nullptr;
            return st;
        }
        out.owned |= 0x4;
        if (auto shear = interop::dis_slot<Z_DIS_SHEAR_REGION>(interop::kDisShearRegion)) {
            st = shear(&out.bm, signed_angle);
            if (st != Z_SUCCESS) return st;
        }
    }
    // The stored rows have just been sheared sideways; vertical shears and negative angles were
    // turned and reversed into that form with the overlays, which sit in displayed coordinates:
    // there the shear runs across unless the perspective is transposed.
    int32_t dw = 0, dh = 0;
    displayed_size(*bm, &dw, &dh);
    const uint32_t view = bm->ViewPerspective;
    return shear_overlays(dw, dh, out.bm.Overlays, !is_transposed(view), view == 2 || view == 3,
                          angle);
}

}  // namespace

Status shear_bitmap(BitmapHandle *bm, int32_t angle, int32_t horizontal, Z_COLOR fill) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    bool horiz = horizontal != 0;
    if (is_transposed(bm->ViewPerspective)) horiz = !horiz;
    if (angle < -kMaxShear || angle > kMaxShear) return Z_ERR_INVALID_PARAMETER;

    const bool vertical = !horiz, negative = angle < 0;
    const int32_t a = negative ? -angle : angle;
    int32_t percent = 0;
    if (vertical) {
        const Status s = rotate_bitmap_90(bm, 1, 0, 20);
        if (s != Z_SUCCESS) return s;
        percent = 20;
    }
    if (negative) {
        Status s = reverse_quietly(bm);
        if (s != Z_SUCCESS) {
            undo_prepare(bm, false, vertical);
            return s;
        }
        percent += 5;
        s = report(percent);
        if (s != Z_SUCCESS) {
            undo_prepare(bm, true, vertical);
            return s;
        }
    }
    const int32_t rows_end = 100 - (negative ? 5 : 0) - (vertical ? 20 : 0);
    PendingShear result;
    Status s = shear_into(bm, a, angle, horiz, fill, percent, rows_end, result);
    if (s == Z_SUCCESS && negative) {
        s = reverse_quietly(&result.bm);
        if (s == Z_SUCCESS) s = report(rows_end + 5);
    }
    if (s == Z_SUCCESS && vertical) s = rotate_bitmap_90(&result.bm, 0, 100 - 20, 100);
    if (s != Z_SUCCESS) {
        undo_prepare(bm, negative, vertical);
        return s;
    }
    // The old region goes with the old storage; palette and overlays now belong to the result.
    (void)store::free_duplicate(bm, 0x1 | 0x4);
    *bm = result.bm;
    result.made = false;
    return Z_SUCCESS;
}

}  // namespace z::geometry

extern "C" {

Z_API Z_STATUS Z_ShearBitmap(BitmapHandle *bitmap, int32_t angle, int32_t horizontal,
                             Z_COLOR fill) {
    return z::guard_status(
        [&] { return z::geometry::shear_bitmap(bitmap, angle, horizontal, fill); });
}

}  // extern "C"
