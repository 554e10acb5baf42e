// Z_CombineBitmap: combines a displayed rectangle of a source into one of a destination.
//
// Sections: operand set-up (perspectives, the temporary source, the source region), clipping,
// the row paths (in place on row addresses, or through buffers and the segment writer), the
// export.
//
// Row paths. Operations a truth table expresses run on raw bytes; true arithmetic unpacks values
// (sub-byte indexes, 5-5-5 fields, gray windows, 16-bit words) only where bytes cannot serve. A
// row is worked in place on its address when the storage has one, the whole rectangle row is
// inside the destination's region and (for bitwise work) source and destination pixels share
// their bit phase; otherwise the rectangle's bytes are read into buffers and written back through
// the region's spans with the segment writer, which merges partial bytes at both ends.
#include <algorithm>
#include <optional>
#include <vector>

#include "composite/combine_plan.h"
#include "composite/combine_rows.h"
#include "composite/region_query.h"
#include "interop/dispatch.h"
#include "orvakit/color.h"
#include "orvakit/composite.h"
#include "orvakit/geometry.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "platform/progress.h"
#include "rows/row_access.h"
#include "store/record.h"
#include "store/scoped_bitmap.h"
#include "store/scoped_lock.h"

namespace z::composite {
namespace {

// Puts the destination's own region back on every exit once the source region was merged in.
class RegionRestore {
public:
    explicit RegionRestore(BitmapHandle *dst) : dst_(dst) {}
    ~RegionRestore() {
        if (!armed_) return;
        auto set = interop::dis_slot<Z_DIS_SET_REGION>(interop::kDisSetRegion);
        if (set != nullptr) set(dst_, nullptr, saved_, 1);
    }
    void arm(Z_OsObject *saved) {
        saved_ = saved;
        armed_ = true;
    }

private:
    BitmapHandle *dst_;
    Z_OsObject *saved_ = nullptr;
    bool armed_ = false;
};

int32_t far_edge(int32_t start, int32_t extent) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{start} + extent, INT32_MIN, INT32_MAX));
}

bool is_gray_values(const BitmapHandle &bm) {
    return (bm.BitsPerPixel == 12 || bm.BitsPerPixel == 16) && bm.Order == Z_ORDER_GRAY;
}

// The first column at or left of `col` whose pixel starts a byte (the segment writer's rule).
int32_t byte_start_column(int32_t col, int32_t bpp) {
    if (bpp == 1 || bpp == 2 || bpp == 4) return col - col % (8 / bpp);
    if (bpp < 8) return col - col % 8;
    if (bpp == 12) return col - col % 2;
    return col;
}

uint32_t bytes_for_bits(uint64_t bits) {
    return static_cast<uint32_t>((bits + 7) / 8);
}

// What the row loop works on, all in stored coordinates.
struct Job {
    BitmapHandle *dst;
    BitmapHandle *src;  // null when the source is not needed
    CombinePlan plan;
    int32_t left, top, width, height;  // destination rectangle (width, height set by clip())
    int64_t span_w, span_h;            // its extent before clipping (may exceed 32 bits)
    // Source column of `left` and source row of `top`; 64-bit until clip() brings them inside.
    int64_t src_left, src_first_row;
    int32_t src_row_step;              // +1, or -1 when source rows run in reverse
    bool gray;
    uint32_t gray_shift = 0, gray_mask = 0;
};

// Clips the rectangle: to the region bounds and, with a source, so that every source pixel read
// lies inside the source.
Status clip(Job &job, bool *empty) {
    Z_RECT bounds;
    Status s = region_bounds(job.dst, nullptr, &bounds, true);
    if (s != Z_SUCCESS) return s;
    // Column range: destination x in [left, left + width), source column src_left + (x - left).
    int64_t x0 = job.left, x1 = int64_t{job.left} + job.span_w;
    x0 = std::max<int64_t>(x0, bounds.left);
    x1 = std::min<int64_t>(x1, bounds.right);
    int64_t y0 = job.top, y1 = int64_t{job.top} + job.span_h;
    y0 = std::max<int64_t>(y0, bounds.top);
    y1 = std::min<int64_t>(y1, bounds.bottom);
    if (job.src != nullptr) {
        const int64_t sdx = job.src_left - job.left;
        x0 = std::max<int64_t>(x0, -sdx);
        x1 = std::min<int64_t>(x1, job.src->Width - sdx);
        // Source row of destination row y: src_first_row + step * (y - top).
        const int64_t base = job.src_first_row, step = job.src_row_step;
        if (step > 0) {
            y0 = std::max<int64_t>(y0, job.top - base);
            y1 = std::min<int64_t>(y1, job.top - base + job.src->Height);
        } else {
            y0 = std::max<int64_t>(y0, job.top + base - job.src->Height + 1);
            y1 = std::min<int64_t>(y1, job.top + base + 1);
        }
    }
    *empty = x0 >= x1 || y0 >= y1;
    if (*empty) return Z_SUCCESS;
    job.src_left += x0 - job.left;
    job.src_first_row += job.src_row_step * (y0 - job.top);
    job.left = static_cast<int32_t>(x0);
    job.top = static_cast<int32_t>(y0);
    job.width = static_cast<int32_t>(x1 - x0);
    job.height = static_cast<int32_t>(y1 - y0);
    return Z_SUCCESS;
}

// Scratch of the buffered path, sized once per call. 16-bit storage keeps word views aligned.
struct Buffers {
    std::vector<uint16_t> dst, src, aligned;
    std::vector<uint16_t> dvals, svals;
    std::vector<uint32_t> spans, segments;
    uint8_t *dst_bytes() { return reinterpret_cast<uint8_t *>(dst.data()); }
    uint8_t *src_bytes() { return reinterpret_cast<uint8_t *>(src.data()); }
    uint8_t *aligned_bytes() { return reinterpret_cast<uint8_t *>(aligned.data()); }
};

bool direct_arithmetic_depth(int32_t bpp) {
    return bpp == 8 || bpp == 24 || bpp == 32 || bpp == 48 || bpp == 64;
}

// Works one row in place on the destination's row address. Returns false (and touches nothing)
// when the row cannot be done that way.
Status row_in_place(Job &job, Buffers &buf, int32_t y, int32_t src_y, bool *done) {
    *done = false;
    const int32_t bpp = job.dst->BitsPerPixel;
    const CombinePlan &plan = job.plan;
    if (job.gray || (!plan.bitwise && !direct_arithmetic_depth(bpp))) return Z_SUCCESS;
    const uint64_t dbit = uint64_t{static_cast<uint32_t>(job.left)} * static_cast<uint32_t>(bpp);
    const uint64_t sbit =
        uint64_t{static_cast<uint32_t>(job.src_left)} * static_cast<uint32_t>(bpp);
    if (job.src != nullptr && (dbit & 7) != (sbit & 7)) return Z_SUCCESS;
    const uint64_t end_bit = dbit + uint64_t{static_cast<uint32_t>(job.width)} * bpp;
    const uint32_t lo = static_cast<uint32_t>(dbit >> 3);
    const uint32_t n = static_cast<uint32_t>((end_bit + 7) >> 3) - lo;

    const uint8_t *s = nullptr;
    if (job.src != nullptr) {
        const uint32_t slo = static_cast<uint32_t>(sbit >> 3);
        uint8_t *srow = nullptr;
        if (job.src != job.dst && rows::row_address(job.src, src_y, false, &srow) == Z_SUCCESS) {
            s = srow + slo;
        } else {
            const int32_t got = Z_GetBitmapRowCol(job.src, buf.src_bytes(), src_y,
                                                  static_cast<int32_t>(job.src_left), n);
            if (got < 0) return got;
            s = buf.src_bytes();
        }
    }
    uint8_t *drow = nullptr;
    if (rows::row_address(job.dst, y, true, &drow) != Z_SUCCESS) return Z_SUCCESS;
    uint8_t *d = drow + lo;
    if (plan.bitwise) {
        const uint8_t first = d[0], last = d[n - 1];
        combine_bytes(plan.table, s, d, n);
        const uint32_t head = static_cast<uint32_t>(dbit & 7),
                       tail = static_cast<uint32_t>(end_bit & 7);
        if (head != 0) {
            const uint8_t keep = static_cast<uint8_t>(0xFF00u >> head);
            d[0] = static_cast<uint8_t>((d[0] & ~keep) | (first & keep));
        }
        if (tail != 0) {
            const uint8_t keep = static_cast<uint8_t>(0xFFu >> tail);
            d[n - 1] = static_cast<uint8_t>((d[n - 1] & ~keep) | (last & keep));
        }
    } else if (bpp >= 48) {
        // Rows start 4-byte aligned and 6- or 8-byte pixels keep words aligned; the source copy
        // makes the source operand writable for its inversion.
        std::copy(s, s + n, buf.aligned_bytes());
        combine_values16(plan, buf.aligned.data(), reinterpret_cast<uint16_t *>(d), n / 2, 65535);
    } else if (plan.invert_source) {
        std::copy(s, s + n, buf.aligned_bytes());
        combine_values8(plan, buf.aligned_bytes(), d, n);
    } else {
        combine_values8(plan, const_cast<uint8_t *>(s), d, n);
    }
    *done = true;
    return Z_SUCCESS;
}

// Works one row through buffers; writes only the pixels of the region's spans in the rectangle.
Status row_buffered(Job &job, Buffers &buf, int32_t y, int32_t src_y, const uint32_t *segs,
                    uint32_t seg_count) {
    const int32_t bpp = job.dst->BitsPerPixel;
    const CombinePlan &plan = job.plan;
    const int32_t c0 = byte_start_column(job.left, bpp);
    const uint32_t off = static_cast<uint32_t>(job.left - c0);
    const uint32_t w = static_cast<uint32_t>(job.width);
    const uint32_t nb = bytes_for_bits(uint64_t{off + w} * static_cast<uint32_t>(bpp));
    uint8_t *d = buf.dst_bytes();
    if (plan.needs_destination || job.gray || !plan.bitwise) {
        const int32_t got = Z_GetBitmapRowCol(job.dst, d, y, c0, nb);
        if (got < 0) return got;
    }
    const int32_t sc0 =
        job.src != nullptr ? byte_start_column(static_cast<int32_t>(job.src_left), bpp) : 0;
    const uint32_t sfirst = static_cast<uint32_t>(job.src_left - sc0);
    if (job.src != nullptr) {
        const uint32_t snb = bytes_for_bits(uint64_t{sfirst + w} * static_cast<uint32_t>(bpp));
        const int32_t got = Z_GetBitmapRowCol(job.src, buf.src_bytes(), src_y, sc0, snb);
        if (got < 0) return got;
    }
    const bool colour16 = bpp == 16 && !job.gray;
    if (job.gray || (!plan.bitwise && bpp < 8) || (!plan.bitwise && colour16)) {
        const uint32_t shift = job.gray ? job.gray_shift : 0;
        const uint32_t mask = job.gray ? job.gray_mask : colour16 ? 31u : (1u << bpp) - 1;
        const size_t count = colour16 ? 3u * w : w;
        if (plan.needs_destination || !plan.bitwise) {
            unpack_values(d, bpp, colour16, off, w, shift, mask, buf.dvals.data());
        }
        if (job.src != nullptr) {
            unpack_values(buf.src_bytes(), bpp, colour16, sfirst, w, shift, mask, buf.svals.data());
        }
        if (plan.bitwise) {
            combine_bytes(plan.table, reinterpret_cast<const uint8_t *>(buf.svals.data()),
                          reinterpret_cast<uint8_t *>(buf.dvals.data()), 2 * count);
        } else {
            combine_values16(plan, buf.svals.data(), buf.dvals.data(), count, mask);
        }
        pack_values(buf.dvals.data(), bpp, colour16, off, w, shift, mask, d);
    } else {
        const uint64_t dbit = uint64_t{off} * static_cast<uint32_t>(bpp);
        const uint64_t bits = uint64_t{w} * static_cast<uint32_t>(bpp);
        const uint32_t lo = static_cast<uint32_t>(dbit >> 3);
        const uint32_t n = bytes_for_bits(dbit + bits) - lo;
        uint8_t *s = nullptr;
        if (job.src != nullptr) {
            s = buf.aligned_bytes();
            copy_bits(buf.src_bytes(), uint64_t{sfirst} * static_cast<uint32_t>(bpp), s, dbit,
                      bits);
            s += lo;
        }
        if (plan.bitwise) {
            combine_bytes(plan.table, s, d + lo, n);
        } else if (bpp >= 48) {
            combine_values16(plan, reinterpret_cast<uint16_t *>(s), reinterpret_cast<uint16_t *>(d),
                             n / 2, 65535);
        } else {
            combine_values8(plan, s, d + lo, n);
        }
    }
    // Segments in buffer pixels: each span of the row cut to the rectangle.
    uint32_t k = 0;
    for (uint32_t i = 0; i + 1 < seg_count; i += 2) {
        const int64_t a = std::max<int64_t>(segs[i], job.left);
        const int64_t b = std::min<int64_t>(segs[i + 1], int64_t{job.left} + job.width);
        if (a >= b) continue;
        buf.segments[k++] = static_cast<uint32_t>(a - c0);
        buf.segments[k++] = static_cast<uint32_t>(b - c0);
    }
    if (k == 0) return Z_SUCCESS;
    return Z_PutBitmapRowSegments(job.dst, d, y, c0, buf.segments.data(), k, 0);
}

Status run_rows(Job &job) {
    uint32_t capacity = 0;
    Status s = span_capacity(job.dst, &capacity);
    if (s != Z_SUCCESS) return s;
    const int32_t bpp = job.dst->BitsPerPixel;
    const uint32_t w = static_cast<uint32_t>(job.width);
    // Buffered rows cover up to 7 pixels before the rectangle (sub-byte alignment) plus a word.
    const size_t row_bytes = bytes_for_bits(uint64_t{w + 8} * static_cast<uint32_t>(bpp)) + 8;
    Buffers buf;
    buf.dst.resize(row_bytes / 2 + 1);
    buf.src.resize(row_bytes / 2 + 1);
    buf.aligned.resize(row_bytes / 2 + 1);
    if (job.gray || bpp < 8 || bpp == 16) {
        buf.dvals.resize(3 * size_t{w});
        buf.svals.resize(3 * size_t{w});
    }
    buf.spans.resize(std::max<uint32_t>(capacity, 2));
    buf.segments.resize(buf.spans.size());

    store::ScopedLock lock_dst(job.dst);
    std::optional<store::ScopedLock> lock_src;
    if (job.src != nullptr && job.src != job.dst) lock_src.emplace(job.src);

    const bool bottom_up =
        job.src != nullptr && job.src_first_row < job.top && job.src_row_step > 0;
    platform::Progress progress(job.height);
    s = progress.start();
    for (int32_t i = 0; s == Z_SUCCESS && i < job.height; ++i) {
        const int32_t r = bottom_up ? job.height - 1 - i : i;
        const int32_t y = job.top + r;
        const int32_t src_y = static_cast<int32_t>(job.src_first_row + job.src_row_step * r);
        uint32_t count = 0;
        s = row_spans(job.dst, y, buf.spans.data(), &count);
        if (s != Z_SUCCESS) break;
        count = std::min<uint32_t>(count, static_cast<uint32_t>(buf.spans.size()));
        bool whole = false;
        for (uint32_t k = 0; k + 1 < count; k += 2) {
            if (buf.spans[k] <= static_cast<uint32_t>(job.left) &&
                buf.spans[k + 1] >= static_cast<uint32_t>(job.left) + w) {
                whole = true;
            }
        }
        bool done = false;
        if (whole) s = row_in_place(job, buf, y, src_y, &done);
        if (s == Z_SUCCESS && !done) s = row_buffered(job, buf, y, src_y, buf.spans.data(), count);
        if (s == Z_SUCCESS) s = progress.row_done();
    }
    return s;
}

// Merges the source's region, moved onto the destination rectangle, into the destination's
// region for the call. The destination's own region comes back through `restore`.
Status merge_source_region(Job &job, bool flipped, RegionRestore &restore) {
    auto dup = interop::dis_slot<Z_DIS_DUP_REGION>(interop::kDisDupRegion);
    auto set = interop::dis_slot<Z_DIS_SET_REGION>(interop::kDisSetRegion);
    if (job.src == nullptr || job.src->Region == nullptr || job.src->Region->Object == nullptr ||
        dup == nullptr || set == nullptr) {
        return Z_SUCCESS;
    }
    Z_OsObject *moved = nullptr;
    Status s = dup(&moved, job.src->Region->Object);
    if (s != Z_SUCCESS) return s;
    auto flip = interop::dis_slot<Z_DIS_FLIP_REGION>(interop::kDisFlipRegion);
    auto offset = interop::dis_slot<Z_DIS_OFFSET_REGION>(interop::kDisOffsetRegion);
    if (flipped && flip != nullptr) s = flip(moved, job.src->Height);
    // The source rectangle's top in the coordinates of the (possibly flipped) region.
    // Called after the rectangle was clipped to both bitmaps, so every figure is small.
    const int64_t src_top =
        job.src_row_step > 0 ? job.src_first_row : job.src->Height - 1 - job.src_first_row;
    if (s == Z_SUCCESS && offset != nullptr) {
        s = offset(moved, static_cast<int32_t>(job.left - job.src_left),
                   static_cast<int32_t>(job.top - src_top));
    }
    Z_OsObject *saved = nullptr;
    if (s == Z_SUCCESS && job.dst->Region != nullptr && job.dst->Region->Object != nullptr) {
        s = dup(&saved, job.dst->Region->Object);
    }
    if (s != Z_SUCCESS) {
        Z_OsDeleteObject(moved);
        return s;
    }
    restore.arm(saved);
    return set(job.dst, nullptr, moved, 0);
}

Status validate(BitmapHandle *dst, BitmapHandle *src, uint32_t flags) {
    if (dst == nullptr || !store::is_allocated(*dst)) return Z_ERR_INVALID_PARAMETER;
    if (!valid_combine_flags(flags)) return Z_ERR_INVALID_PARAMETER;
    if (dst->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (src == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (src->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    return Z_SUCCESS;
}

Status progress_only() {
    platform::Progress progress(1);
    const Status s = progress.start();
    return s != Z_SUCCESS ? s : progress.report(100);
}

}  // namespace

Status combine_bitmap(BitmapHandle *dst, int32_t x, int32_t y, int32_t width, int32_t height,
                      BitmapHandle *src, int32_t sx, int32_t sy, uint32_t flags) {
    Status s = validate(dst, src, flags);
    if (s != Z_SUCCESS) return s;
    Job job{};
    job.dst = dst;
    job.plan = reduce_combine(flags, dst->BitsPerPixel == 1);
    if (job.plan.bitwise && job.plan.table == 10) return progress_only();
    if (width <= 0 || height <= 0) return progress_only();

    Z_RECT dr{x, y, far_edge(x, width), far_edge(y, height)};
    s = Z_RectToBitmap(dst, Z_VIEW_TOP_LEFT, &dr);
    if (s != Z_SUCCESS) return s;
    job.left = dr.left, job.top = dr.top;
    job.span_w = int64_t{dr.right} - dr.left, job.span_h = int64_t{dr.bottom} - dr.top;
    job.src_row_step = 1;

    store::ScopedBitmap turned;
    bool flipped = false;
    if (job.plan.needs_source) {
        if (!store::is_allocated(*src) || src->BitsPerPixel != dst->BitsPerPixel ||
            src->Order != dst->Order) {
            return Z_ERR_INVALID_PARAMETER;
        }
        BitmapHandle *use = src;
        const int32_t a = src->ViewPerspective, b = dst->ViewPerspective;
        const bool pair = (a == Z_VIEW_TOP_LEFT && b == Z_VIEW_BOTTOM_LEFT) ||
                          (a == Z_VIEW_BOTTOM_LEFT && b == Z_VIEW_TOP_LEFT);
        if (a != b && !pair) {
            s = Z_IntChangeBitmapViewPerspective(&turned.bm, src, Z_BITMAPHANDLE_SIZE, b, 15);
            if (s != Z_SUCCESS) return s;
            turned.owned = true;
            use = &turned.bm;
        }
        Z_RECT sr{sx, sy, far_edge(sx, width), far_edge(sy, height)};
        s = Z_RectToBitmap(use, Z_VIEW_TOP_LEFT, &sr);
        if (s != Z_SUCCESS) return s;
        job.src = use;
        job.src_left = sr.left;
        flipped = pair;
        job.src_row_step = pair ? -1 : 1;
        job.src_first_row = pair ? int64_t{sr.bottom} - 1 : sr.top;
    }
    job.gray = is_gray_values(*dst);
    if (job.gray) {
        int32_t count = 0, shift = 0;
        Z_GetGrayParams(dst->BitsPerPixel, dst->BitsPerPixel, dst->LowBit, dst->HighBit, &count,
                        &job.gray_mask, &shift);
        if (shift < 0 || shift >= dst->BitsPerPixel || job.gray_mask == 0 ||
            job.gray_mask > 0xFFFFu) {
            shift = 0;  // a window outside the sample: the whole sample
            job.gray_mask = (1u << dst->BitsPerPixel) - 1;
        }
        job.gray_shift = static_cast<uint32_t>(shift);
    }

    // Clip once to the destination's own bounds and the source, so that the figures are small
    // when the source region is moved; then again to the merged region's bounds.
    bool empty = false;
    s = clip(job, &empty);
    if (s != Z_SUCCESS) return s;
    if (empty) return progress_only();
    RegionRestore restore(dst);
    s = merge_source_region(job, flipped, restore);
    if (s != Z_SUCCESS) return s;
    job.span_w = job.width, job.span_h = job.height;
    s = clip(job, &empty);
    if (s != Z_SUCCESS) return s;
    if (empty) return progress_only();
    return run_rows(job);
}

}  // namespace z::composite

extern "C" {

Z_API Z_STATUS Z_CombineBitmap(BitmapHandle *destination, int32_t x, int32_t y, int32_t width,
                               int32_t height, BitmapHandle *source, int32_t source_x,
                               int32_t source_y, uint32_t flags) {
    return z::guard_status([&] {
        return z::composite::combine_bitmap(destination, x, y, width, height, source, source_x,
                                            source_y, flags);
    });
}

}  // extern "C"
