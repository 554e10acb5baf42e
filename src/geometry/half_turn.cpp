// The half turn, in place: rows exchanged top with bottom, each mirrored.
//
// Contents:
//   workers     half_turn_compressed, half_turn_memory, half_turn_by_access
//   operation   rotate_bitmap_180
#include <algorithm>
#include <memory>
#include <new>

#include "geometry/flip.h"
#include "geometry/linear_rows.h"
#include "geometry/mirror_line.h"
#include "geometry/overlay_turn.h"
#include "geometry/scratch.h"
#include "geometry/turn.h"
#include "interop/dispatch.h"
#include "rows/row_access.h"
#include "store/record.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"
#include "store/scoped_lock.h"

namespace z::geometry {
namespace {

// ---- Workers ------------------------------------------------------------------------------------

// Run lists are reversed where they lie and their row-table entries exchanged.
Status half_turn_compressed(BitmapHandle &bm, SpanProgress &progress) {
    store::CompressedRow *rows = store::compressed_store(bm).rows();
    Status s = Z_SUCCESS;
    int32_t top = 0, bottom = bm.Height - 1;
    for (; top < bottom && s == Z_SUCCESS; ++top, --bottom) {
        // Both calls name row `top`: the first reverses the old top row, the exchange sends it to
        // the bottom, and the second reverses the old bottom row now at `top`. Rows A, B become
        // A', B, then B, A', then B', A'.
        s = reverse_compressed_row(bm, top);
        if (s != Z_SUCCESS) break;
        std::swap(rows[top], rows[bottom]);
        s = reverse_compressed_row(bm, top);
        if (s == Z_SUCCESS) s = progress.step();
    }
    // An odd Height leaves a middle row that is only mirrored: Height 5 ends the loop with both
    // indices at 2. The status test matters because the indices also advance after a failed step
    // and may meet then.
    if (s == Z_SUCCESS && top == bottom) {
        s = reverse_compressed_row(bm, top);
        if (s == Z_SUCCESS) s = progress.step();
    }
    // Reversing a run list can grow it, so Size is taken from the heap again on every way out,
    // including an error or a stop.
    bm.Size = store::heap_size(store::compressed_store(bm).heap);
    return s;
}

Status half_turn_memory(BitmapHandle &bm, uint8_t *base, SpanProgress &progress) {
    const size_t stride = bm.BytesPerLine;
    const int32_t bpp = bm.BitsPerPixel;
    const bool whole_bytes = bpp % 8 == 0;
    int32_t top = 0, bottom = bm.Height - 1;
    for (; top < bottom; ++top, --bottom) {
        uint8_t *a = base + stride * static_cast<size_t>(top);
        uint8_t *b = base + stride * static_cast<size_t>(bottom);
        // exchange_mirrored handles whole-byte depths only and does nothing for others. Depths
        // such as 1 or 12 exchange the full rows first and then mirror each.
        if (whole_bytes) {
            exchange_mirrored(a, b, bm.Width, bpp);
        } else {
            std::swap_ranges(a, a + stride, b);
            mirror_line(a, bm.Width, bpp);
            mirror_line(b, bm.Width, bpp);
        }
        Status s = progress.step();
        if (s != Z_SUCCESS) return s;
    }
    // This is the middle row of an odd Height. For Height 1 the loop never runs and this is the
    // whole job.
    if (top == bottom) {
        mirror_line(base + stride * static_cast<size_t>(top), bm.Width, bpp);
        return progress.step();
    }
    return Z_SUCCESS;
}

Status half_turn_by_access(BitmapHandle &bm, SpanProgress &progress) {
    const uint32_t n = bm.BytesPerLine;
    std::unique_ptr<uint8_t[]> upper = make_scratch(uint64_t{n} + 1);
    std::unique_ptr<uint8_t[]> lower = make_scratch(uint64_t{n} + 1);
    if (upper == nullptr || lower == nullptr) return Z_ERR_NO_MEMORY;
    int32_t top = 0, bottom = bm.Height - 1;
    // The condition includes equality, so the middle row passes through the same loop; it uses
    // only the upper buffer and is written back to its own place.
    for (; top <= bottom; ++top, --bottom) {
        int32_t r = rows::get_row(&bm, upper.get(), top, 0, n, false);
        if (r < 0) return r;
        mirror_line(upper.get(), bm.Width, bm.BitsPerPixel);
        if (top < bottom) {
            // The bottom row must be read before the mirrored top row is written over it.
            r = rows::get_row(&bm, lower.get(), bottom, 0, n, false);
            if (r < 0) return r;
            mirror_line(lower.get(), bm.Width, bm.BitsPerPixel);
            r = rows::put_row(&bm, upper.get(), bottom, 0, n, false);
            if (r >= 0) r = rows::put_row(&bm, lower.get(), top, 0, n, false);
        } else {
            r = rows::put_row(&bm, upper.get(), top, 0, n, false);
        }
        if (r < 0) return r;
        Status s = progress.step();
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

Status half_turn_in_place(BitmapHandle &bm, int32_t first, int32_t last) {
    // Rounding up counts the middle row, matching the workers' steps: Height 5 gives 3, two pairs
    // and one single row.
    SpanProgress progress(first, last, (int64_t{bm.Height} + 1) / 2);
    if (store::storage_kind(bm) == store::StorageKind::Compressed) {
        Status s = progress.start();
        return s == Z_SUCCESS ? half_turn_compressed(bm, progress) : s;
    }
    // The lock is taken before the row address is read and lasts until the chosen worker has
    // returned.
    store::ScopedLock lock(&bm);
    Status s = progress.start();
    if (s != Z_SUCCESS) return s;
    uint8_t *base = linear_rows(bm);
    return base != nullptr ? half_turn_memory(bm, base, progress)
                           : half_turn_by_access(bm, progress);
}

}  // namespace

// ---- Operation ----------------------------------------------------------------------------------

Status rotate_bitmap_180(BitmapHandle *bm, int32_t first, int32_t last) {
    if (bm == nullptr) return Z_ERR_INVALID_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (!store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    // The codec copy reverses the row order and mirrors each row, which together make the half
    // turn. Its flip hook is turned off because the rotate hook below reports this operation.
    Status s = store::storage_kind(*bm) == store::StorageKind::SuperCompressed
                   ? reversed_codec_copy(*bm, first, last, true, false)
                   : half_turn_in_place(*bm, first, last);
    if (s != Z_SUCCESS) return s;
    // The pixels are already turned when the hook runs, so a failure here returns with the picture
    // turned and the overlays not yet moved.
    if (auto hook = interop::dis_slot<Z_DIS_ROTATE_REGION>(interop::kDisRotateRegion)) {
        s = hook(bm, bm->Width, bm->Height, 18000);
        if (s != Z_SUCCESS) return s;
    }
    // A half turn keeps Width and Height, so the current sides also serve as the old ones: a 200
    // by 100 picture turns its overlays about (100, 50) before and after.
    return bm->Overlays != nullptr ? turn_overlays(*bm, 18000, bm->Width, bm->Height) : Z_SUCCESS;
}

}  // namespace z::geometry
