// The reversed copy of a codec-compressed bitmap: its rows, last first (and each mirrored for a
// half turn), into new codec storage that replaces the old one when complete.
//
// Codec strips cannot exchange rows in place without decoding two strips at once, so the copy
// reads the source bottom-up: each source strip is decoded once and each new strip compressed once.
// The source keeps its compressed strips until the copy is complete, so that a failure leaves the
// caller's bitmap exactly as it was.
#include <cstring>
#include <memory>
#include <new>

#include "geometry/flip.h"
#include "geometry/mirror_line.h"
#include "geometry/scratch.h"
#include "geometry/span_progress.h"
#include "interop/dispatch.h"
#include "orvakit/store.h"
#include "rows/row_access.h"
#include "store/backends.h"
#include "store/duplicate.h"

namespace z::geometry {
namespace {

// A result record released with its storage unless committed.
class PendingResult {
public:
    PendingResult() { std::memset(&bm_, 0, sizeof bm_); }
    ~PendingResult() {
        if (made_) (void)store::free_duplicate(&bm_, Z_DUP_ALLOCATE);
    }
    PendingResult(const PendingResult &) = delete;
    PendingResult &operator=(const PendingResult &) = delete;

    Status make(BitmapHandle &source) {
        const Status s = store::dup_new_dim(&bm_, &source, Z_BITMAPHANDLE_SIZE, source.Width,
                                            source.Height, source.BitsPerPixel, Z_DUP_ALLOCATE);
        made_ = s == Z_SUCCESS;
        return s;
    }
    BitmapHandle &get() { return bm_; }

    // Releases the source's storage (its palette, region and overlays live on in the result) and
    // moves the result into the source's record.
    void commit(BitmapHandle &source) {
        (void)store::free_duplicate(&source, Z_DUP_ALLOCATE);
        source = bm_;
        made_ = false;
    }

private:
    BitmapHandle bm_;
    bool made_ = false;
};

Status copy_rows_reversed(BitmapHandle &src, BitmapHandle &dst, bool mirror,
                          SpanProgress &progress) {
    const uint32_t n = src.BytesPerLine;
    std::unique_ptr<uint8_t[]> line = make_scratch(uint64_t{n} + 1);
    if (line == nullptr) return Z_ERR_NO_MEMORY;
    Status s = progress.start();
    for (int32_t r = src.Height - 1; r >= 0 && s == Z_SUCCESS; --r) {
        const int32_t got = rows::get_row(&src, line.get(), r, 0, n, false);
        if (got < 0) return got;
        if (mirror) mirror_line(line.get(), src.Width, src.BitsPerPixel);
        if (rows::put_row(&dst, line.get(), src.Height - 1 - r, 0, n, false) !=
            static_cast<int32_t>(n)) {
            return Z_ERR_NO_MEMORY;
        }
        s = progress.step();
    }
    return s;
}

}  // namespace

Status reversed_codec_copy(BitmapHandle &bm, int32_t first, int32_t last, bool mirror,
                           bool flip_hook) {
    PendingResult result;
    Status s = result.make(bm);
    if (s != Z_SUCCESS) return s;
    SpanProgress progress(first, last, bm.Height);
    s = copy_rows_reversed(bm, result.get(), mirror, progress);
    // The last strip is compressed now, so that Size counts every row.
    if (s == Z_SUCCESS) s = store::flush_codec(result.get());
    if (s != Z_SUCCESS) return s;
    result.commit(bm);
    if (!flip_hook) return Z_SUCCESS;
    auto hook = interop::dis_slot<Z_DIS_AFTER_FLIP>(interop::kDisAfterFlip);
    return hook != nullptr ? hook(&bm) : Z_SUCCESS;
}

}  // namespace z::geometry
