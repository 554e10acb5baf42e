// Compressed 1-bit storage: every row kept as its run list in the bitmap heap (store/rle_store.h,
// store/rle_heap.h).
//
// Contents:
//   set-up and release   create_compressed, release_compressed
//   figures              compressed_run_total
//   copies               copy_compressed_rows
//   heap exports         trim_bitmap_heap, grow_bitmap_heap
//   row back end         kCompressedRows: packed reads expand the stored runs, packed writes
//                        re-encode (whole rows) or splice (partial rows, column writes, segments)
//
// Row geometry of packed transfers: a transfer starts at the byte that holds its column, so its
// first pixel is byte_col x 8. Like linear storage, a request longer than the rest of the row goes
// on with the next row: each row takes BytesPerLine bytes of the buffer (the rest of the row for
// the first one), of which the pixels up to Width count; pad bytes read as 0 and are ignored when
// written. After every write Size = HeapSize.
#include <algorithm>
#include <cstring>

#include "store/backend.h"
#include "store/backends.h"
#include "store/record.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"

namespace z::store {

// ---- Set-up and release -------------------------------------------------------------------------

Status create_compressed(BitmapHandle &bm) {
    const uint64_t picture = uint64_t{bm.BytesPerLine} * static_cast<uint32_t>(bm.Height);
    CompressedStore *d = make_compressed_store(bm.Width, bm.Height, picture);
    if (d == nullptr) return Z_ERR_NO_MEMORY;
    bm.Data = d;
    bm.StorageHandle = 0;
    bm.DataOffset = 0;
    // Size stays the linear figure until the first row write; from then on it follows the heap.
    bm.Size = bm.BytesPerLine * static_cast<uint32_t>(bm.Height);
    bm.CachedRow = 0;
    bm.CachedRowOffset = 0;
    return Z_SUCCESS;
}

// Size goes back to the linear figure, so that the kept geometry can be allocated again as any
// other kind.
void release_compressed(BitmapHandle &bm) {
    free_compressed_store(static_cast<CompressedStore *>(bm.Data));
    bm.Data = nullptr;
    bm.Size = bm.BytesPerLine * static_cast<uint32_t>(bm.Height);
}

// ---- Figures ------------------------------------------------------------------------------------

bool compressed_run_total(const BitmapHandle &bm, uint32_t *out_total) {
    *out_total = 0;
    if (bm.Data == nullptr) return false;
    const CompressedStore &d = compressed_store(bm);
    uint64_t total = 0;
    for (int32_t r = 0; r < bm.Height; ++r) total += d.rows()[r].runs;
    *out_total = static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
    return true;
}

// ---- Copies -------------------------------------------------------------------------------------

Status copy_compressed_rows(BitmapHandle &target, BitmapHandle &source,
                            platform::Progress &progress) {
    if (source.Data == nullptr || target.Data == nullptr) return Z_ERR_NO_BITMAP;
    const CompressedStore &from = compressed_store(source);
    CompressedStore &to = compressed_store(target);
    const auto width = static_cast<uint32_t>(source.Width);
    Status s = Z_SUCCESS;
    for (int32_t r = 0; r < source.Height && s == Z_SUCCESS; ++r) {
        // A row without data travels as the runs it is handed out as.
        uint16_t one_run = 0;
        const rows::RunSpan runs = from.rows()[r].block != 0
                                       ? stored_runs(from, r)
                                       : zero_row_for_width(from, width, &one_run);
        s = store_row_runs(to, r, runs.data, runs.count);
        if (s == Z_SUCCESS) s = progress.row_done();
    }
    target.Size = heap_size(to.heap);
    return s;
}

// ---- Heap exports -------------------------------------------------------------------------------

namespace {

bool is_compressed(const BitmapHandle &bm) {
    return is_allocated(bm) && (bm.Flags & Z_FLAG_COMPRESSED) && bm.Data != nullptr;
}

}  // namespace

Status trim_bitmap_heap(BitmapHandle *bm) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (!is_compressed(*bm)) return Z_ERR_INVALID_PARAMETER;
    CompressedStore &d = compressed_store(*bm);
    if (!heap_trim(d.heap)) return 0;
    bm->Size = heap_size(d.heap);
    return 1;
}

Status grow_bitmap_heap(BitmapHandle *bm, uint32_t bytes) {
    if (bm == nullptr || !is_compressed(*bm)) return Z_ERR_INVALID_PARAMETER;
    CompressedStore &d = compressed_store(*bm);
    if (!heap_grow(d.heap, bytes)) return 0;
    bm->Size = heap_size(d.heap);
    return 1;
}

// ---- Row back end -------------------------------------------------------------------------------

namespace {

// One row's share of a packed transfer.
struct RowPiece {
    uint32_t bytes;        // buffer bytes the row takes
    uint32_t first_pixel;  // pixel of the row at buffer bit 7 of its first byte
    uint32_t pixels;       // pixels of the row inside the piece
};

RowPiece row_piece(const BitmapHandle &bm, uint32_t byte_col, uint32_t left) {
    RowPiece p;
    p.bytes = std::min(left, bm.BytesPerLine - byte_col);
    p.first_pixel = byte_col * 8;
    const auto width = static_cast<uint32_t>(bm.Width);
    const uint32_t in_row = p.first_pixel < width ? width - p.first_pixel : 0;
    p.pixels = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{p.bytes} * 8, in_row));
    return p;
}

bool valid_span(const BitmapHandle &bm, const RowSpan &span) {
    return span.col >= 0 && span.col < bm.Width && span.row >= 0 && span.row < bm.Height &&
           span.byte_col < bm.BytesPerLine;
}

// A record whose flags say compressed but that has no descriptor reaches no rows.
bool has_store(const BitmapHandle &bm) {
    return bm.Data != nullptr;
}

int32_t read_compressed(BitmapHandle &bm, const RowSpan &span, uint8_t *dst) {
    if (!has_store(bm)) return Z_ERR_NO_BITMAP;
    if (!valid_span(bm, span)) return Z_ERR_INVALID_PARAMETER;
    const CompressedStore &d = compressed_store(bm);
    uint32_t left = span.count;
    uint32_t byte_col = span.byte_col;
    for (int32_t row = span.row; left != 0 && row < bm.Height; ++row, byte_col = 0) {
        const RowPiece p = row_piece(bm, byte_col, left);
        const rows::RunSpan runs = stored_runs(d, row);
        rows::decode_row_from(runs.data, runs.count, p.first_pixel, p.pixels, dst);
        const uint32_t written = (p.pixels + 7) / 8;
        std::memset(dst + written, 0, p.bytes - written);
        dst += p.bytes;
        left -= p.bytes;
    }
    return static_cast<int32_t>(span.count - left);
}

int32_t write_compressed(BitmapHandle &bm, const RowSpan &span, const uint8_t *src) {
    if (!has_store(bm)) return Z_ERR_NO_BITMAP;
    if (!valid_span(bm, span)) return Z_ERR_INVALID_PARAMETER;
    CompressedStore &d = compressed_store(bm);
    const auto width = static_cast<uint32_t>(bm.Width);
    uint32_t left = span.count;
    uint32_t byte_col = span.byte_col;
    Status s = Z_SUCCESS;
    for (int32_t row = span.row; left != 0 && row < bm.Height; ++row, byte_col = 0) {
        const RowPiece p = row_piece(bm, byte_col, left);
        // Column writes splice even over a whole row; so do shorter writes.
        const bool whole =
            p.first_pixel == 0 && p.pixels == width && !(span.column && row == span.row);
        if (p.pixels != 0) {
            s = whole ? store_row_bits(d, row, src, width)
                      : splice_row_bits(d, row, width, p.first_pixel, src, 0, p.pixels);
            if (s != Z_SUCCESS) break;
        }
        src += p.bytes;
        left -= p.bytes;
    }
    bm.Size = heap_size(d.heap);
    return s == Z_SUCCESS ? static_cast<int32_t>(span.count - left) : s;
}

Status put_segments_compressed(BitmapHandle &bm, const SegmentRequest &req) {
    if (!has_store(bm)) return Z_ERR_NO_BITMAP;
    if (req.row < 0 || req.row >= bm.Height || req.col < 0) return Z_ERR_INVALID_PARAMETER;
    CompressedStore &d = compressed_store(bm);
    const auto width = static_cast<uint32_t>(bm.Width);
    Status s = Z_SUCCESS;
    for (uint32_t i = 0; i < req.pair_count && s == Z_SUCCESS; ++i) {
        const uint32_t first = req.segments[2 * i];
        const uint32_t end = req.segments[2 * i + 1];
        const uint64_t col = uint64_t(req.col) + first;
        if (first >= end || col >= width) continue;
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(end - first, width - col));
        s = splice_row_bits(d, req.row, width, static_cast<uint32_t>(col), req.buffer + first / 8,
                            first & 7u, count);
    }
    bm.Size = heap_size(d.heap);
    return s;
}

Status read_pixel_compressed(BitmapHandle &bm, int32_t row, int32_t col, uint32_t, uint32_t,
                             uint8_t *dest) {
    if (!has_store(bm)) return Z_ERR_NO_BITMAP;
    if (row < 0 || row >= bm.Height || col < 0 || col >= bm.Width) {
        return Z_ERR_INVALID_PARAMETER;
    }
    const rows::RunSpan runs = stored_runs(compressed_store(bm), row);
    const auto first = static_cast<uint32_t>(col) & ~7u;
    const uint32_t pixels = std::min<uint32_t>(8, static_cast<uint32_t>(bm.Width) - first);
    rows::decode_row_from(runs.data, runs.count, first, pixels, dest);
    return Z_SUCCESS;
}

}  // namespace

// Rows are run lists: no row has an address.
const RowBackend kCompressedRows = {read_compressed, write_compressed, nullptr,
                                    put_segments_compressed, read_pixel_compressed};

}  // namespace z::store

extern "C" {

Z_API Z_STATUS Z_TrimBitmapHeap(BitmapHandle *bitmap) {
    return z::guard_status([&] { return z::store::trim_bitmap_heap(bitmap); });
}

Z_API Z_STATUS Z_GrowBitmapHeap(BitmapHandle *bitmap, uint32_t bytes) {
    return z::guard_status([&] { return z::store::grow_bitmap_heap(bitmap, bytes); });
}

}  // extern "C"
