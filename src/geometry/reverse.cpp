// Reverse: the column-reverse worker, the in-place reversal of compressed rows, and
// Z_ReverseBitmap.
//
// Contents:
//   compressed rows  reverse_runs, reverse_odd_row, reverse_compressed_row
//   worker           reverse_compressed_rows, reverse_rows, reverse_columns
//   operation        reverse_bitmap
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "geometry/flip.h"
#include "geometry/mirror_line.h"
#include "geometry/scratch.h"
#include "geometry/span_progress.h"
#include "interop/dispatch.h"
#include "rows/rle_codec.h"
#include "rows/row_access.h"
#include "store/record.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"
#include "store/scoped_lock.h"

namespace z::geometry {
namespace {

// ---- Compressed rows ----------------------------------------------------------------------------

// A stored list whose runs do not add up to Width (a caller's list kept as given) is first cut to
// Width pixels, so that the mirror is the mirror of the row as every reader sees it.
Status reverse_uneven_row(store::CompressedStore &d, int32_t row, uint32_t width) {
    const rows::RunSpan stored = store::stored_runs(d, row);
    std::vector<uint16_t> cut(rows::cut_runs(stored, 0, width, nullptr, 0));
    (void)rows::cut_runs(stored, 0, width, cut.data(), static_cast<uint32_t>(cut.size()));
    const rows::RunSpan even{cut.data(), static_cast<uint32_t>(cut.size())};
    std::vector<uint16_t> mirrored(rows::mirror_runs(even, nullptr));
    (void)rows::mirror_runs(even, mirrored.data());
    return store::store_row_runs(d, row, mirrored.data(), static_cast<uint32_t>(mirrored.size()));
}

// The four cases of a list of n runs that covers the row exactly, by its first run and parity:
//   first > 0, n odd    reversed whole
//   first > 0, n even   a 0-run appended (one value of growth), then reversed whole
//   first = 0, n even   the runs after the first reversed among themselves
//   first = 0, n odd    reversed whole, then the 0-run now at the end dropped
Status reverse_even_row(store::CompressedStore &d, store::CompressedRow &entry) {
    uint32_t n = entry.runs;
    auto *runs = reinterpret_cast<uint16_t *>(store::heap_payload(d.heap, entry.block));
    if (runs[0] != 0 && n % 2 == 0) {
        const uint32_t block = store::heap_reallocate(d.heap, entry.block, 2 * (n + 1), true);
        if (block == 0) return Z_ERR_NO_MEMORY;
        entry.block = block;
        runs = reinterpret_cast<uint16_t *>(store::heap_payload(d.heap, block));
        runs[n++] = 0;
    }
    if (runs[0] == 0 && n % 2 == 0) {
        std::reverse(runs + 1, runs + n);
    } else {
        const bool drop_zero = runs[0] == 0;
        std::reverse(runs, runs + n);
        if (drop_zero) --n;
    }
    entry.runs = n;
    return Z_SUCCESS;
}

}  // namespace

Status reverse_compressed_row(BitmapHandle &bm, int32_t row) {
    store::CompressedStore &d = store::compressed_store(bm);
    store::CompressedRow &entry = d.rows()[row];
    if (entry.block == 0 || entry.runs == 0) return Z_SUCCESS;
    const auto width = static_cast<uint32_t>(bm.Width);
    if (store::stored_runs(d, row).total() != width) return reverse_uneven_row(d, row, width);
    return reverse_even_row(d, entry);
}

namespace {

// ---- Worker -------------------------------------------------------------------------------------

Status reverse_compressed_rows(BitmapHandle &bm, SpanProgress &progress) {
    Status s = Z_SUCCESS;
    for (int32_t r = 0; r < bm.Height && s == Z_SUCCESS; ++r) {
        s = reverse_compressed_row(bm, r);
        if (s == Z_SUCCESS) s = progress.step();
    }
    bm.Size = store::heap_size(store::compressed_store(bm).heap);
    return s;
}

// Rows that can be addressed are mirrored where they lie; others (files) go through a buffer
// with a spare byte behind the line.
Status reverse_rows(BitmapHandle &bm, SpanProgress &progress) {
    const uint32_t n = bm.BytesPerLine;
    std::unique_ptr<uint8_t[]> buffer;
    for (int32_t r = 0; r < bm.Height; ++r) {
        uint8_t *line = nullptr;
        if (buffer == nullptr && rows::row_address(&bm, r, true, &line) == Z_SUCCESS) {
            mirror_line(line, bm.Width, bm.BitsPerPixel);
        } else {
            if (buffer == nullptr) {
                buffer = make_scratch(uint64_t{n} + 1);
                if (buffer == nullptr) return Z_ERR_NO_MEMORY;
            }
            int32_t got = rows::get_row(&bm, buffer.get(), r, 0, n, false);
            if (got >= 0) {
                mirror_line(buffer.get(), bm.Width, bm.BitsPerPixel);
                got = rows::put_row(&bm, buffer.get(), r, 0, n, false);
            }
            if (got < 0) return got;
        }
        Status s = progress.step();
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace

Status reverse_columns(BitmapHandle *bm) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    SpanProgress progress(0, 100, bm->Height);
    Status s = Z_SUCCESS;
    if (store::storage_kind(*bm) == store::StorageKind::Compressed) {
        s = progress.start();
        if (s == Z_SUCCESS) s = reverse_compressed_rows(*bm, progress);
    } else {
        store::ScopedLock lock(bm);
        s = progress.start();
        if (s == Z_SUCCESS) s = reverse_rows(*bm, progress);
    }
    if (s != Z_SUCCESS) return s;
    auto hook = interop::dis_slot<Z_DIS_AFTER_MIRROR>(interop::kDisAfterMirror);
    return hook != nullptr ? hook(bm) : Z_SUCCESS;
}

// ---- Operation ----------------------------------------------------------------------------------

Status reverse_bitmap(BitmapHandle *bm) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    const bool transposed = bm->ViewPerspective >= 5 && bm->ViewPerspective <= 8;
    Status s = transposed ? flip_rows(bm) : reverse_columns(bm);
    if (s != Z_SUCCESS) return s;
    return bm->Overlays != nullptr ? follow_overlays(*bm, true) : Z_SUCCESS;
}

}  // namespace z::geometry
