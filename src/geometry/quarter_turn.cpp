// Z_RotateBitmap90: the quarter turn into new storage.
//
// Contents:
//   records     TurnRecords (the uncompressed duplicate and the result, released unless
//               committed)
//   direction   flips_to_top_left, stored_clockwise
//   operation   rotate_bitmap_90
//
// Compressed and codec bitmaps of at most kFlatLimit picture bytes are turned through an
// uncompressed duplicate (row storage turns fastest); larger ones, or when the duplicate cannot be
// had, are turned in their own kind of storage by the run-list and strip paths, which never hold
// the expanded picture.
#include <cstring>
#include <utility>

#include "geometry/overlay_turn.h"
#include "geometry/turn.h"
#include "interop/dispatch.h"
#include "orvakit/color.h"
#include "orvakit/store.h"
#include "store/allocate.h"
#include "store/duplicate.h"
#include "store/record.h"

namespace z::geometry {
namespace {

constexpr uint64_t kFlatLimit = 18000000;

// ---- Records ----------------------------------------------------------------------------------

// The records a turn makes. Both share the bitmap's palette, region and overlays, so releasing
// them frees only their storage and their own gray table and level map.
class TurnRecords {
public:
    TurnRecords() {
        std::memset(&flat_, 0, sizeof flat_);
        std::memset(&result_, 0, sizeof result_);
    }
    ~TurnRecords() {
        release_result();
        release_flat();
    }
    TurnRecords(const TurnRecords &) = delete;
    TurnRecords &operator=(const TurnRecords &) = delete;

    // An uncompressed copy of `bm` in row storage; false (nothing kept) when it cannot be had.
    bool make_flat(BitmapHandle &bm) {
        if (store::dup_new_dim(&flat_, &bm, Z_BITMAPHANDLE_SIZE, bm.Width, bm.Height,
                               bm.BitsPerPixel, 0) != Z_SUCCESS) {
            return false;
        }
        flat_made_ = true;
        flat_.Flags &= ~(Z_FLAG_COMPRESSED | Z_FLAG_SUPER_COMPRESSED);
        if (store::allocate_bitmap(&flat_, Z_MEM_CONVENTIONAL) != Z_SUCCESS ||
            store::copy_bitmap_data(&flat_, &bm) != Z_SUCCESS) {
            release_flat();
            return false;
        }
        return true;
    }
    bool has_flat() const { return flat_made_; }
    BitmapHandle &flat() { return flat_; }

    // The result of turning `source`: its height by its width, resolutions exchanged.
    Status make_result(BitmapHandle &source) {
        const Status s = store::dup_new_dim(&result_, &source, Z_BITMAPHANDLE_SIZE, source.Height,
                                            source.Width, source.BitsPerPixel, Z_DUP_ALLOCATE);
        if (s != Z_SUCCESS) return s;
        result_made_ = true;
        std::swap(result_.XResolution, result_.YResolution);
        return Z_SUCCESS;
    }
    BitmapHandle &result() { return result_; }

    void release_flat() {
        if (!flat_made_) return;
        if (store::is_allocated(flat_)) {
            (void)store::free_duplicate(&flat_, Z_DUP_ALLOCATE);
        } else {
            (void)store::free_duplicate(&flat_, 0);
            Z_FreeGrayParams(&flat_);
        }
        flat_made_ = false;
    }

    // Releases the bitmap's old storage (its palette, region and overlays live on in the result)
    // and moves the result into its record.
    void commit(BitmapHandle &bm) {
        (void)store::free_duplicate(&bm, Z_DUP_ALLOCATE);
        bm = result_;
        result_made_ = false;
    }

private:
    void release_result() {
        if (result_made_) (void)store::free_duplicate(&result_, Z_DUP_ALLOCATE);
        result_made_ = false;
    }

    BitmapHandle flat_;
    BitmapHandle result_;
    bool flat_made_ = false;
    bool result_made_ = false;
};

// ---- Direction ----------------------------------------------------------------------------------

// Perspectives whose change to top-left involves a flip: the stored pixels turn the other way.
bool flips_to_top_left(uint32_t view) {
    return view == 2 || view == 4 || view == 5 || view == 7;
}

Status turn_by_kind(BitmapHandle &src, BitmapHandle &dst, bool cw, SpanProgress &progress) {
    switch (store::storage_kind(src)) {
        case store::StorageKind::Compressed:
            return turn_compressed_rows(src, dst, cw, progress);
        case store::StorageKind::SuperCompressed:
            return turn_codec_strips(src, dst, cw, progress);
        default:
            return turn_rows(src, dst, cw, progress);
    }
}

// One step per source row; per strip of 16 columns for codec strips; the run-list path reads
// every source row twice (counting, then writing).
int64_t progress_steps(const BitmapHandle &src) {
    switch (store::storage_kind(src)) {
        case store::StorageKind::SuperCompressed:
            return (int64_t{src.Width} + 15) / 16;
        case store::StorageKind::Compressed:
            return 2 * int64_t{src.Height};
        default:
            return src.Height;
    }
}

}  // namespace

// ---- Operation ----------------------------------------------------------------------------------

Status rotate_bitmap_90(BitmapHandle *bm, int32_t clockwise, int32_t first, int32_t last) {
    if (bm == nullptr) return Z_ERR_INVALID_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (!store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;

    TurnRecords records;
    const bool packed = (bm->Flags & (Z_FLAG_COMPRESSED | Z_FLAG_SUPER_COMPRESSED)) != 0;
    if (packed && uint64_t{bm->BytesPerLine} * static_cast<uint32_t>(bm->Height) <= kFlatLimit) {
        (void)records.make_flat(*bm);
    }
    Status s = records.make_result(records.has_flat() ? records.flat() : *bm);
    if (s != Z_SUCCESS && records.has_flat()) {
        records.release_flat();
        s = records.make_result(*bm);
    }
    if (s != Z_SUCCESS) return s;

    BitmapHandle &src = records.has_flat() ? records.flat() : *bm;
    BitmapHandle &dst = records.result();
    const bool requested_cw = clockwise != 0;
    const bool stored_cw = requested_cw != flips_to_top_left(bm->ViewPerspective);
    SpanProgress progress(first, last, progress_steps(src));
    s = progress.start();
    if (s == Z_SUCCESS) s = turn_by_kind(src, dst, stored_cw, progress);
    if (s != Z_SUCCESS) return s;

    if (auto hook = interop::dis_slot<Z_DIS_ROTATE_REGION>(interop::kDisRotateRegion)) {
        s = hook(&dst, bm->Width, bm->Height, requested_cw ? 9000 : -9000);
        if (s != Z_SUCCESS) return s;
    }
    if (dst.Overlays != nullptr) {
        s = turn_overlays(dst, requested_cw ? 9000 : 27000, bm->Width, bm->Height);
        if (s != Z_SUCCESS) return s;
    }
    records.release_flat();
    records.commit(*bm);
    return Z_SUCCESS;
}

}  // namespace z::geometry
