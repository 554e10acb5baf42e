// Flip: the row-order flip worker and Z_FlipBitmap.
//
// Contents:
//   row kernels   swap_lines
//   worker        flip_compressed_rows, flip_linear_rows, flip_rows_by_access, flip_rows
//   operation     flip_bitmap
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "geometry/flip.h"
#include "geometry/linear_rows.h"
#include "geometry/scratch.h"
#include "geometry/span_progress.h"
#include "interop/dispatch.h"
#include "platform/cpu.h"
#include "rows/row_access.h"
#include "store/record.h"
#include "store/rle_store.h"
#include "store/scoped_lock.h"

namespace z::geometry {
namespace {

// ---- Row kernels ------------------------------------------------------------------------------

// Exchanges two distinct lines of n bytes in one pass: 32 bytes at a time with AVX2 where
// present, else 8.
// Bytes i .. n - 1, eight, four and one at a time.
inline void swap_tail(uint8_t *a, uint8_t *b, size_t i, size_t n) {
    // Both words are read before either is written, so neither line loses data, and memcpy permits
    // any alignment. With i = 0 and n = 15 the three stages move 8, 4 and 3 bytes.
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        std::memcpy(a + i, &y, 8);
        std::memcpy(b + i, &x, 8);
    }
    if (i + 4 <= n) {
        uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        std::memcpy(a + i, &y, 4);
        std::memcpy(b + i, &x, 4);
        i += 4;
    }
    for (; i < n; ++i) std::swap(a[i], b[i]);
}

#if defined(__x86_64__) || defined(__i386__)
// The target attribute enables AVX2 for this function alone, so it may be called only once the CPU
// is known to have it. The blocks shrink from 64 to 32 to 16 bytes: n = 100 moves 64 and then 32,
// skips the 16-byte step because 112 exceeds 100, and leaves 4 bytes to swap_tail.
__attribute__((target("avx2"))) void swap_lines_avx2(uint8_t *a, uint8_t *b, size_t n) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        auto *pa = reinterpret_cast<__m256i *>(a + i);
        auto *pb = reinterpret_cast<__m256i *>(b + i);
        const __m256i a0 = _mm256_loadu_si256(pa), a1 = _mm256_loadu_si256(pa + 1);
        const __m256i b0 = _mm256_loadu_si256(pb), b1 = _mm256_loadu_si256(pb + 1);
        _mm256_storeu_si256(pa, b0);
        _mm256_storeu_si256(pa + 1, b1);
        _mm256_storeu_si256(pb, a0);
        _mm256_storeu_si256(pb + 1, a1);
    }
    for (; i + 32 <= n; i += 32) {
        auto *pa = reinterpret_cast<__m256i *>(a + i);
        auto *pb = reinterpret_cast<__m256i *>(b + i);
        const __m256i a0 = _mm256_loadu_si256(pa);
        _mm256_storeu_si256(pa, _mm256_loadu_si256(pb));
        _mm256_storeu_si256(pb, a0);
    }
    // Fewer than 32 bytes are left here, so a single 16-byte step is enough.
    if (i + 16 <= n) {
        auto *pa = reinterpret_cast<__m128i *>(a + i);
        auto *pb = reinterpret_cast<__m128i *>(b + i);
        const __m128i a0 = _mm_loadu_si128(pa);
        _mm_storeu_si128(pa, _mm_loadu_si128(pb));
        _mm_storeu_si128(pb, a0);
        i += 16;
    }
    swap_tail(a, b, i, n);
}
#endif

// Without AVX2, swap_tail starts at byte 0 and exchanges the whole line.
void swap_lines(uint8_t *a, uint8_t *b, size_t n) {
#if defined(__x86_64__) || defined(__i386__)
    if (platform::use_avx2()) return swap_lines_avx2(a, b, n);
#endif
    swap_tail(a, b, 0, n);
}

// ---- Worker -----------------------------------------------------------------------------------

Status flip_compressed_rows(BitmapHandle &bm, SpanProgress &progress) {
    store::CompressedRow *rows = store::compressed_store(bm).rows();
    // Only table entries move, so the run lists need no rewriting. Height 5 exchanges 0 with 4 and
    // 1 with 3 and leaves row 2 in place; Height 0 or 1 exchanges nothing.
    for (int32_t top = 0, bottom = bm.Height - 1; top < bottom; ++top, --bottom) {
        const store::CompressedRow t = rows[top];
        rows[top] = rows[bottom];
        rows[bottom] = t;
        Status s = progress.step();
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

// `base` must be row 0 of storage whose rows follow each other at BytesPerLine. The full stride is
// exchanged, so bytes past the last pixel travel with their row.
Status flip_linear_rows(BitmapHandle &bm, uint8_t *base, SpanProgress &progress) {
    // The offset is computed in size_t because it can pass the int32_t range: stride 60000 times
    // row 40000 is 2,400,000,000.
    const size_t stride = bm.BytesPerLine;
    for (int32_t top = 0, bottom = bm.Height - 1; top < bottom; ++top, --bottom) {
        swap_lines(base + stride * static_cast<size_t>(top),
                   base + stride * static_cast<size_t>(bottom), stride);
        Status s = progress.step();
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

Status flip_rows_by_access(BitmapHandle &bm, SpanProgress &progress) {
    const uint32_t n = bm.BytesPerLine;
    std::unique_ptr<uint8_t[]> upper = make_scratch(n);
    std::unique_ptr<uint8_t[]> lower = make_scratch(n);
    // Both buffers are obtained before the first row is touched, so running out of memory leaves
    // the bitmap as it was.
    if (upper == nullptr || lower == nullptr) return Z_ERR_NO_MEMORY;
    for (int32_t top = 0, bottom = bm.Height - 1; top < bottom; ++top, --bottom) {
        // Both rows are read before either is written, since the first put overwrites the bottom
        // row. A negative result skips the remaining calls of the chain and becomes the return
        // value.
        int32_t r = rows::get_row(&bm, upper.get(), top, 0, n, false);
        if (r >= 0) r = rows::get_row(&bm, lower.get(), bottom, 0, n, false);
        if (r >= 0) r = rows::put_row(&bm, upper.get(), bottom, 0, n, false);
        if (r >= 0) r = rows::put_row(&bm, lower.get(), top, 0, n, false);
        if (r < 0) return r;
        Status s = progress.step();
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

Status run_flip_hook(BitmapHandle &bm) {
    auto hook = interop::dis_slot<Z_DIS_AFTER_FLIP>(interop::kDisAfterFlip);
    return hook != nullptr ? hook(&bm) : Z_SUCCESS;
}

}  // namespace

Status flip_rows(BitmapHandle *bm) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    const store::StorageKind kind = store::storage_kind(*bm);
    // The codec path runs the flip hook itself (last argument true), so it returns here and must
    // not reach run_flip_hook below, which would call the hook twice.
    if (kind == store::StorageKind::SuperCompressed) {
        return reversed_codec_copy(*bm, 0, 100, false, true);
    }

    // The sum is made in 64 bits so that the largest int32_t Height cannot overflow. Rounding up
    // gives a height of 1 a total of 1 instead of 0.
    SpanProgress progress(0, 100, (int64_t{bm->Height} + 1) / 2);
    Status s = Z_SUCCESS;
    if (kind == store::StorageKind::Compressed) {
        s = progress.start();
        if (s == Z_SUCCESS) s = flip_compressed_rows(*bm, progress);
    } else {
        // The lock comes before linear_rows because the row address is meant for locked storage,
        // and it is held until the worker has finished. It ends with this block, before the hook
        // runs.
        store::ScopedLock lock(bm);
        s = progress.start();
        if (s == Z_SUCCESS) {
            uint8_t *base = linear_rows(*bm);
            s = base != nullptr ? flip_linear_rows(*bm, base, progress)
                                : flip_rows_by_access(*bm, progress);
        }
    }
    return s == Z_SUCCESS ? run_flip_hook(*bm) : s;
}

// ---- Operation ------------------------------------------------------------------------------

Status flip_bitmap(BitmapHandle *bm) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    // Perspectives 5 to 8 show stored rows as columns, so a displayed flip is a mirroring of each
    // stored row there. View 6 therefore goes to reverse_columns and view 1 to flip_rows.
    const bool transposed = bm->ViewPerspective >= 5 && bm->ViewPerspective <= 8;
    Status s = transposed ? reverse_columns(bm) : flip_rows(bm);
    if (s != Z_SUCCESS) return s;
    // Overlays follow only after the bitmap itself succeeded. An overlay of height 20 at Y 10 on a
    // picture of height 100 moves to 100 - 10 - 20 = 70, and follow_overlays then calls
    // flip_bitmap on it.
    return bm->Overlays != nullptr ? follow_overlays(*bm, false) : Z_SUCCESS;
}

}  // namespace z::geometry
