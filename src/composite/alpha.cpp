// Z_GetBitmapAlpha and Z_SetBitmapAlpha: the alpha channel of 16-, 32- and 64-bit pixels as a
// gray mask bitmap.
#include <algorithm>
#include <vector>

#include "composite/alpha_rows.h"
#include "interop/dispatch.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"
#include "orvakit/composite.h"
#include "orvakit/geometry.h"
#include "orvakit/reduce.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "store/record.h"
#include "store/scoped_bitmap.h"
#include "store/scoped_lock.h"

namespace z::composite {
namespace {

// Reads the alpha channel of a bitmap into a separate gray mask, and writes a mask back into the
// alpha channel. Reading sizes a new mask after the source, fills it row by row and hands it to
// the caller only once both steps have succeeded. Writing first makes sure the bitmap has alpha
// bits, then picks the caller's mask or a converted copy, and finally merges it into the pixels.
// Both directions move stored rows through buffers under locks and leave the per-pixel work to the
// row kernels.
Status set_up_mask(BitmapHandle *bm, BitmapHandle *alpha) {
    const int32_t bits = bm->BitsPerPixel == 64 ? 16 : 8;
    Status s = Z_InitBitmap(alpha, Z_BITMAPHANDLE_SIZE, bm->Width, bm->Height, bits);
    if (s != Z_SUCCESS) return s;
    if (bits == 16) alpha->Order = Z_ORDER_GRAY;
    alpha->ViewPerspective = bm->ViewPerspective;
    alpha->XResolution = bm->XResolution;
    alpha->YResolution = bm->YResolution;
    s = Z_AllocateBitmap(alpha, (bm->Flags & Z_FLAG_DISK) ? Z_MEM_DISK : Z_MEM_CONVENTIONAL);
    if (s != Z_SUCCESS) return s;
    // The region copy is optional: with no function in the slot the mask is still completed.
    if (auto copy = interop::dis_slot<Z_DIS_COPY_REGION>(interop::kDisCopyRegion)) {
        s = copy(alpha, bm, 0, 0);
        if (s != Z_SUCCESS) return s;
    }
    // Only the 8-bit mask gets a gray palette; the 16-bit one is marked gray by its Order.
    return bits == 8 ? Z_CreateBitmapGrayPalette(alpha) : Z_SUCCESS;
}

Status extract_rows(BitmapHandle *bm, BitmapHandle *alpha) {
    // Zero filling matters for the bytes past the last pixel, which the kernel doesn't write but
    // which go out with the full line.
    std::vector<uint8_t> src(bm->BytesPerLine), mask(alpha->BytesPerLine, 0);
    store::ScopedLock lock_src(bm), lock_alpha(alpha);
    for (int32_t y = 0; y < bm->Height; ++y) {
        int32_t moved = Z_GetBitmapRow(bm, src.data(), y, bm->BytesPerLine);
        if (moved < 0) return moved;
        extract_alpha_row(src.data(), bm->BitsPerPixel, static_cast<uint32_t>(bm->Width),
                          mask.data());
        moved = Z_PutBitmapRow(alpha, mask.data(), y, alpha->BytesPerLine);
        if (moved < 0) return moved;
    }
    return Z_SUCCESS;
}

// Whether `mask` can be applied to `bm` as it is.
bool mask_suits(const BitmapHandle *bm, const BitmapHandle *mask) {
    const int32_t d = mask->BitsPerPixel;
    // The accepted depths mirror what insert_alpha_row reads: bits or bytes for 16-bit pixels,
    // bytes for 32, words for 64. The last branch relies on give_alpha_channel having run first.
    const bool depth = bm->BitsPerPixel == 16   ? (d == 1 || d == 8)
                       : bm->BitsPerPixel == 32 ? d == 8
                                                : d == 16;
    // Rows are later paired by stored index, so differing perspectives would put alpha on the
    // wrong pixels.
    return depth && Z_IsGrayScaleBitmap(mask) == 1 && mask->ViewPerspective == bm->ViewPerspective;
}

// Converts a bitmap without an alpha channel to 32 bits (64 from 48), in place.
Status give_alpha_channel(BitmapHandle *bm) {
    const int32_t bpp = bm->BitsPerPixel;
    // These depths already have room for alpha; of the others, 48 becomes 64 and the rest, such as
    // 8 or 24, become 32.
    if (bpp == 16 || bpp == 32 || bpp == 64) return Z_SUCCESS;
    const uint32_t flags =
        (bm->Order == Z_ORDER_RGB && bpp >= 16) ? 0u : static_cast<uint32_t>(Z_COLORRES_ORDER_BGR);
    return Z_ColorResBitmap(bm, bm, Z_BITMAPHANDLE_SIZE, bpp == 48 ? 64 : 32, flags, nullptr,
                            nullptr, 0, nullptr, nullptr);
}

// A gray copy of `mask` in the bitmap's perspective, for masks that cannot be used directly.
Status gray_mask(BitmapHandle *bm, BitmapHandle *mask, store::ScopedBitmap &copy) {
    Status s = Z_CopyBitmap(&copy.bm, mask, Z_BITMAPHANDLE_SIZE);
    if (s != Z_SUCCESS) return s;
    // Taken before the remaining steps, so an early return leaves the copy to its ScopedBitmap.
    copy.owned = true;
    s = Z_GrayScaleBitmap(&copy.bm, bm->BitsPerPixel == 64 ? 16 : 8);
    if (s != Z_SUCCESS) return s;
    if (copy.bm.ViewPerspective == bm->ViewPerspective) return Z_SUCCESS;
    return Z_IntChangeBitmapViewPerspective(nullptr, &copy.bm, Z_BITMAPHANDLE_SIZE,
                                            bm->ViewPerspective, 0);
}

Status insert_rows(BitmapHandle *bm, BitmapHandle *mask) {
    // Only the overlap from the first stored row and column is changed: a 100x50 bitmap with an
    // 80x60 mask gets 50 rows of 80 pixels, and the other pixels keep their alpha.
    const int32_t rows = std::min(bm->Height, mask->Height);
    const uint32_t cols = static_cast<uint32_t>(std::min(bm->Width, mask->Width));
    // Rounded up to whole bytes, so 10 columns of a 1-bit mask take (10 + 7) / 8 = 2 bytes.
    const uint32_t bm_bytes = static_cast<uint32_t>((uint64_t{cols} * bm->BitsPerPixel + 7) / 8);
    const uint32_t mask_bytes =
        static_cast<uint32_t>((uint64_t{cols} * mask->BitsPerPixel + 7) / 8);
    std::vector<uint8_t> row(bm->BytesPerLine), m(mask->BytesPerLine);
    store::ScopedLock lock_bm(bm), lock_mask(mask);
    for (int32_t y = 0; y < rows; ++y) {
        // The row is read first because the kernel replaces only the alpha bits; the colour bits
        // return as they were.
        int32_t moved = Z_GetBitmapRow(bm, row.data(), y, bm_bytes);
        if (moved < 0) return moved;
        moved = Z_GetBitmapRow(mask, m.data(), y, mask_bytes);
        if (moved < 0) return moved;
        insert_alpha_row(row.data(), bm->BitsPerPixel, cols, m.data(), mask->BitsPerPixel);
        moved = Z_PutBitmapRow(bm, row.data(), y, bm_bytes);
        if (moved < 0) return moved;
    }
    return Z_SUCCESS;
}

}  // namespace

Status get_bitmap_alpha(BitmapHandle *bm, BitmapHandle *alpha, uint32_t struct_size) {
    if (bm == nullptr || !store::is_allocated(*bm) || alpha == nullptr) {
        return Z_ERR_INVALID_PARAMETER;
    }
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE || struct_size != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    alpha->StructSize = Z_BITMAPHANDLE_SIZE;
    if (bm->Flags & Z_FLAG_SIGNED) return Z_ERR_SIGNED_DATA;
    store::ScopedBitmap made;
    // Owned from the start, so a failure halfway releases the partial mask.
    made.owned = true;
    made.bm.StructSize = Z_BITMAPHANDLE_SIZE;
    Status s = set_up_mask(bm, &made.bm);
    if (s == Z_SUCCESS) s = extract_rows(bm, &made.bm);
    if (s != Z_SUCCESS) return s;
    // Ownership ends here because the caller's handle takes over the pixels; otherwise they would
    // be freed on return.
    made.owned = false;
    *alpha = made.bm;
    return Z_SUCCESS;
}

Status set_bitmap_alpha(BitmapHandle *bm, BitmapHandle *mask) {
    if (bm == nullptr || !store::is_allocated(*bm) || mask == nullptr ||
        !store::is_allocated(*mask)) {
        return Z_ERR_INVALID_PARAMETER;
    }
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE || mask->StructSize != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    if (bm->Flags & Z_FLAG_SIGNED) return Z_ERR_SIGNED_DATA;
    // Must precede the mask check, which depends on the final depth. The conversion is in place
    // and has already happened if a later step fails.
    Status s = give_alpha_channel(bm);
    if (s != Z_SUCCESS) return s;
    // Declared outside the branch so that it outlives insert_rows, which may work on it through
    // `use`.
    store::ScopedBitmap copy;
    BitmapHandle *use = mask;
    if (!mask_suits(bm, mask)) {
        s = gray_mask(bm, mask, copy);
        if (s != Z_SUCCESS) return s;
        use = &copy.bm;
    }
    return insert_rows(bm, use);
}

}  // namespace z::composite

extern "C" {

Z_API Z_STATUS Z_GetBitmapAlpha(BitmapHandle *bitmap, BitmapHandle *alpha, uint32_t struct_size) {
    return z::guard_status(
        [&] { return z::composite::get_bitmap_alpha(bitmap, alpha, struct_size); });
}

Z_API Z_STATUS Z_SetBitmapAlpha(BitmapHandle *bitmap, BitmapHandle *alpha) {
    return z::guard_status([&] { return z::composite::set_bitmap_alpha(bitmap, alpha); });
}

}  // extern "C"
