// The whole-bitmap resize: method choice, drawing into a destination, resizing in place, and
// carrying the region and the overlays along.
//
//   method    resize_method, resize_into
//   in place  size_bitmap: a new bitmap drawn from the old, committed over the caller's record
//   into      resize_bitmap: the caller's destination, its region and overlays scaled
//   exports   Z_SizeBitmap, Z_ResizeBitmap
#include "geometry/resize_bitmap.h"

#include "geometry/resize_methods.h"
#include "geometry/scanline_resize.h"
#include "geometry/view_perspective.h"
#include "interop/dispatch.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"
#include "orvakit/geometry.h"
#include "orvakit/store.h"
#include "store/duplicate.h"
#include "store/pending_result.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::geometry {
namespace {

// These are the two views between which resize_into can draw directly, by passing a flip to the
// row methods. Any other pair of differing views needs the converted copy that resize_bitmap makes
// first.
bool top_or_bottom_left(uint32_t view) {
    return view == Z_VIEW_TOP_LEFT || view == Z_VIEW_BOTTOM_LEFT;
}

using store::PendingResult;

// Scales the region of `bm`, made for its Width and Height, to new_w x new_h.
Status scale_region(BitmapHandle *bm, int32_t new_w, int32_t new_h) {
    // A missing slot counts as success, so a resize still completes and the region is left as it
    // was.
    const auto scale = interop::dis_slot<Z_DIS_SCALE_REGION>(interop::kDisScaleRegion);
    return scale != nullptr ? scale(bm, new_w, new_h) : Z_SUCCESS;
}

// The destination's own region scaled from the source's size to the destination's.
Status carry_region(BitmapHandle *src, BitmapHandle *dst) {
    // A region handle shared with the source is left alone, because scaling it here would change
    // the source's region too.
    if (dst->Region == nullptr || dst->Region == src->Region) return Z_SUCCESS;
    if (interop::dis_entry(interop::kDisScaleRegion) == nullptr) return Z_SUCCESS;
    // The scaling call works from the Width and Height stored beside the region, so a shallow copy
    // of the source record supplies the source's size while the destination's record keeps its
    // own. Only the region handle in the copy belongs to the destination.
    BitmapHandle holder = *src;
    holder.Region = dst->Region;
    const Status s = scale_region(&holder, dst->Width, dst->Height);
    // The handle is copied back before the status is returned, so the destination holds whatever
    // the call left in the holder, on failure as well.
    dst->Region = holder.Region;
    return s;
}

}  // namespace

// The order of the tests settles combined flags: keep-black beats both filters, and averaging
// beats the spline. With only the spline flag, 100 x 100 to 200 x 50 grows in one dimension and
// uses the spline, while 100 x 100 to 50 x 50 averages.
ResizeMethod resize_method(uint32_t flags, const BitmapHandle &src, int32_t wd, int32_t hd) {
    const bool grows = wd > src.Width || hd > src.Height;
    if (flags & Z_SIZE_KEEP_BLACK) {
        return src.BitsPerPixel == 1 ? ResizeMethod::KeepBlack : ResizeMethod::Nearest;
    }
    if ((flags & Z_SIZE_AVERAGE) || ((flags & Z_SIZE_SPLINE) && !grows)) {
        return ResizeMethod::Average;
    }
    if (flags & Z_SIZE_SPLINE) return ResizeMethod::Spline;
    return ResizeMethod::Nearest;
}

Status resize_into(BitmapHandle *src, BitmapHandle *dst, uint32_t flags) {
    if (!store::is_allocated(*src) || !store::is_allocated(*dst)) return Z_ERR_NO_BITMAP;
    if (src->BitsPerPixel != dst->BitsPerPixel || src->Order != dst->Order) {
        return Z_ERR_INVALID_PARAMETER;
    }
    if (src->Width <= 0 || src->Height <= 0 || dst->Width <= 0 || dst->Height <= 0) {
        return Z_ERR_INVALID_PARAMETER;
    }
    // The flip covers only the top-left and bottom-left pair. Other differing views are not
    // rejected here, so the caller must have matched them beforehand.
    const bool flip = src->ViewPerspective != dst->ViewPerspective &&
                      top_or_bottom_left(src->ViewPerspective) &&
                      top_or_bottom_left(dst->ViewPerspective);
    // Both locks are scoped, so they cover the whole drawing call and are released on each return
    // path of the switch.
    store::ScopedLock lock_src(src);
    store::ScopedLock lock_dst(dst);
    switch (resize_method(flags, *src, dst->Width, dst->Height)) {
        case ResizeMethod::KeepBlack:
            return resize_keep_black(*src, *dst);
        case ResizeMethod::Average:
            return resize_filtered(*src, *dst, false, flip);
        case ResizeMethod::Spline:
            return resize_filtered(*src, *dst, true, flip);
        case ResizeMethod::Nearest:
            break;
    }
    return resize_nearest(*src, *dst, flip);
}

Status size_bitmap(BitmapHandle *bm, int32_t width, int32_t height, uint32_t flags) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (width == bm->Width && height == bm->Height) return Z_SUCCESS;
    if (bm->Width <= 0 || bm->Height <= 0) return Z_ERR_INVALID_PARAMETER;
    // The pair is passed by address and may be changed by the call, so the comparison with the
    // current size is repeated after it.
    if (!complete_size_pair(bm->Width, bm->Height, &width, &height)) {
        return Z_ERR_INVALID_PARAMETER;
    }
    if (width == bm->Width && height == bm->Height) return Z_SUCCESS;
    if (Status s = store::check_geometry(width, height, bm->BitsPerPixel); s != Z_SUCCESS) {
        return s;
    }
    // The flags are settled before drawing because the overlays are resized with the same word.
    // Deeper bitmaps and 1-bit ones whose palette is not gray lose keep-black here and fall back
    // to their remaining flags, whereas resize_method alone would send a deeper bitmap to nearest.
    if (flags & Z_SIZE_KEEP_BLACK) {
        if (bm->BitsPerPixel != 1) {
            flags &= ~Z_SIZE_KEEP_BLACK;
        } else if (Z_IsGrayScaleBitmap(bm) == Z_PALETTE_NOT_GRAY) {
            flags &= ~Z_SIZE_KEEP_BLACK;
        } else {
            flags &= ~Z_SIZE_AVERAGE;
        }
    }
    PendingResult pending;
    BitmapHandle &result = pending.bm;
    Status s = store::dup_new_dim(&result, bm, Z_BITMAPHANDLE_SIZE, width, height, bm->BitsPerPixel,
                                  Z_DUP_ALLOCATE);
    if (s != Z_SUCCESS) return s;
    // The flag marks the result as held by the pending object until the record is committed; it
    // must not be set before the duplicate has succeeded.
    pending.made = true;
    // A failure up to this point returns before the caller's record or its region has been
    // touched.
    if (Status r = resize_into(bm, &result, flags); r != Z_SUCCESS) return r;
    // The region and the overlay set are shared with the result: each is scaled once here,
    // whatever the method.
    if (Status r = scale_region(bm, width, height); r != Z_SUCCESS) return r;
    // The handle is read again after scaling, so the result carries the one the call left in the
    // old record. The old sizes in that record are still needed for the overlays, so it is
    // overwritten only afterwards.
    result.Region = bm->Region;
    (void)resize_overlays(result.Overlays, bm->Width, bm->Height, width, height, flags,
                          is_transposed(bm->ViewPerspective));
    (void)store::free_duplicate(bm, Z_DUP_ALLOCATE);
    *bm = result;
    // The caller's record now holds the result's storage, so the pending object has to give up its
    // claim.
    pending.made = false;
    return Z_SUCCESS;
}

Status resize_bitmap(BitmapHandle *src, BitmapHandle *dst, uint32_t flags) {
    if (src == nullptr || dst == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (src->StructSize != Z_BITMAPHANDLE_SIZE || dst->StructSize != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    if (!store::is_allocated(*dst) || !store::is_allocated(*src)) return Z_ERR_NO_BITMAP;
    if (src->BitsPerPixel != dst->BitsPerPixel || src->Order != dst->Order) {
        return Z_ERR_INVALID_PARAMETER;
    }
    // From here on the pixels come through this pointer, which is either the caller's source or
    // the converted copy.
    BitmapHandle *from = src;
    PendingResult converted;
    if (src->ViewPerspective != dst->ViewPerspective &&
        !(top_or_bottom_left(src->ViewPerspective) && top_or_bottom_left(dst->ViewPerspective))) {
        const Status s =
            Z_IntChangeBitmapViewPerspective(&converted.bm, src, Z_BITMAPHANDLE_SIZE,
                                             static_cast<int32_t>(dst->ViewPerspective), 15);
        if (s != Z_SUCCESS) return s;
        converted.made = true;
        from = &converted.bm;
    }
    // The method is chosen from the converted copy, whose width and height may be swapped against
    // the source's; the growth test must compare sizes in the destination's view.
    const ResizeMethod method = resize_method(flags, *from, dst->Width, dst->Height);
    Status s = resize_into(from, dst, flags);
    if (s == Z_SUCCESS) s = carry_region(from, dst);
    // An overlay set shared with the source or the copy is skipped, since scaling it would alter
    // theirs as well.
    if (s == Z_SUCCESS && dst->Overlays != from->Overlays && dst->Overlays != src->Overlays) {
        // After a filtered resize the overlays get no flags, which selects nearest sampling;
        // otherwise they follow the caller's flags.
        const bool filtered = method == ResizeMethod::Average || method == ResizeMethod::Spline;
        s = resize_overlays(dst->Overlays, from->Width, from->Height, dst->Width, dst->Height,
                            filtered ? 0u : flags, is_transposed(dst->ViewPerspective));
    }
    // Errors above are carried in the status instead of returned at once, so the copy is freed on
    // failure too. Clearing the mark afterwards tells the holder that nothing is left to free.
    if (converted.made) {
        // The copy owns its storage, palette, region and overlays.
        (void)Z_FreeBitmap(&converted.bm);
        converted.made = false;
    }
    return s;
}

}  // namespace z::geometry

extern "C" {

Z_API Z_STATUS Z_SizeBitmap(BitmapHandle *bitmap, int32_t width, int32_t height, uint32_t flags) {
    return z::guard_status([&] { return z::geometry::size_bitmap(bitmap, width, height, flags); });
}

Z_API Z_STATUS Z_ResizeBitmap(BitmapHandle *source, BitmapHandle *destination, uint32_t flags) {
    return z::guard_status([&] { return z::geometry::resize_bitmap(source, destination, flags); });
}

}  // extern "C"
