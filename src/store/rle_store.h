// Compressed 1-bit storage: the descriptor behind Data and the row stores on it.
//
// Each row is kept as its run list (rows/rle_codec.h) in a block of the bitmap heap
// (store/rle_heap.h); a row without a block has no data and reads as all 0-pixels. The descriptor
// is one block: the header below, then one CompressedRow per row.
//
// Run lists kept as the caller gave them (Z_PutBitmapRowCompressed) may add up to any total and
// hold any number of runs. Every reader and splicer here therefore takes a stored row as exactly
// Width pixels: runs past Width are ignored, pixels the runs do not reach are 0-pixels. Rebuilt
// rows are canonical and never hold more than Width + 1 runs, which is what the work buffer holds.
//
// Contents:
//   descriptor    CompressedRow, CompressedStore, compressed_store, stored_runs
//   set-up        make_compressed_store, free_compressed_store, resize_compressed_rows
//   stores        store_row_runs, store_row_bits, splice_row_bits, splice_row_runs, clear_row
//   handing out   zero_row_for_width, copy_out_row
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"
#include "rows/rle_codec.h"

namespace z::store {

struct CompressedRow {
    uint32_t block;  // offset of the row's heap block; 0: the row has no data
    uint32_t runs;   // u16 run lengths stored in the block's payload
};

struct CompressedStore {
    uint8_t *work_buffer;        // work_buffer_size bytes: one rebuilt run list
    uint8_t *wide_row_template;  // Width > 65535 only: encoded row (count + runs) of Width 0-pixels
    uint32_t work_buffer_size;   // 2 x Width + 8
    uint8_t *heap;               // the bitmap heap; moves when it grows

    CompressedRow *rows() { return reinterpret_cast<CompressedRow *>(this + 1); }
    const CompressedRow *rows() const { return reinterpret_cast<const CompressedRow *>(this + 1); }
    uint32_t work_capacity() const { return work_buffer_size / 2; }  // runs
};

static_assert(sizeof(CompressedStore) % alignof(CompressedRow) == 0);
// With 4-byte pointers the descriptor keeps its documented 16-byte header and 8-byte rows.
static_assert(sizeof(void *) != 4 || (sizeof(CompressedStore) == 16 && sizeof(CompressedRow) == 8));

inline CompressedStore &compressed_store(const BitmapHandle &bm) {
    return *static_cast<CompressedStore *>(bm.Data);
}

// The stored runs of `row` (count 0 and null data for a row without data). Valid until the heap
// next grows.
rows::RunSpan stored_runs(const CompressedStore &d, int32_t row);

// ---- Set-up ------------------------------------------------------------------------------------

// A descriptor for `height` rows of `width` pixels with a heap sized for `picture_bytes`; null when
// memory is short (nothing is left allocated).
CompressedStore *make_compressed_store(int32_t width, int32_t height, uint64_t picture_bytes);
void free_compressed_store(CompressedStore *d);

// Resizes the row table from `old_height` to `new_height` rows: rows that go release their blocks
// first, rows that come have no data. Returns the descriptor (it may move) or null when the table
// could not be resized; rows already released then stay released and the old descriptor stays
// valid with its first new_height rows.
CompressedStore *resize_compressed_rows(CompressedStore *d, int32_t old_height, int32_t new_height);

// ---- Stores (each sets nothing but the row; callers update Size) --------------------------------

// Makes `count` runs at `runs` (outside the heap) the row, unchanged. Z_ERR_NO_MEMORY when the
// block cannot be had; the row then keeps its old runs.
[[nodiscard]] Status store_row_runs(CompressedStore &d, int32_t row, const void *runs,
                                    uint32_t count);

// Encodes `width` pixels of a packed row (bit 7 of src[0] first) as the whole row.
[[nodiscard]] Status store_row_bits(CompressedStore &d, int32_t row, const uint8_t *src,
                                    uint32_t width);

// Replaces pixels col .. col + count - 1 (inside the row) by `count` packed pixels that start at
// bit 7 - (start_bit mod 8) of src[0], keeping every other pixel.
[[nodiscard]] Status splice_row_bits(CompressedStore &d, int32_t row, uint32_t width, uint32_t col,
                                     const uint8_t *src, uint32_t start_bit, uint32_t count);

// The same with the first `count` pixels of a run list as the new pixels (pixels the list does not
// reach are 0-pixels).
[[nodiscard]] Status splice_row_runs(CompressedStore &d, int32_t row, uint32_t width, uint32_t col,
                                     rows::RunSpan insert, uint32_t count);

// Releases the row's block: the row has no data again.
void clear_row(CompressedStore &d, int32_t row);

// ---- Handing out -------------------------------------------------------------------------------

// The runs a row without data is handed out as: one run of `width`, or for rows wider than 65535
// the wide-row template (65535, 0, 65535, 0, ..., rest). `one_run` backs the single run.
rows::RunSpan zero_row_for_width(const CompressedStore &d, uint32_t width, uint16_t *one_run);

// Writes row `row` as an encoded row (u32 count + runs) to `dest` and returns the bytes written.
// Stored lists of at most Width + 1 runs go out unchanged; a longer one (possible only from a
// caller's list) goes out re-cut to Width pixels, so that a destination sized for Width pixels is
// never overrun.
uint64_t copy_out_row(const CompressedStore &d, int32_t row, uint32_t width, uint8_t *dest);

}  // namespace z::store
