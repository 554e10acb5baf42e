// Compressed 1-bit storage: descriptor set-up and the row stores.
//
//   packed pixels   append_packed_bits (packed bits into a run builder)
//   descriptor      stored_runs, make_compressed_store, free_compressed_store,
//                   resize_compressed_rows
//   stores          store_row_runs, store_row_bits, splice_row_bits, splice_row_runs, clear_row
//   handing out     zero_row_for_width, copy_out_row
//
// Whole rows are encoded with the row encoder (long stretches cut at whole bytes). Splices rebuild
// the row into the work buffer from three pieces -- the old pixels before the written range, the
// new pixels, the old pixels after it up to Width -- through rows::RunBuilder, which joins equal
// neighbours, and then resize the row's block to the result. Rebuilding from pieces rather than
// moving runs inside the block keeps the result canonical and bounded by Width + 1 runs whatever
// the stored list holds.
#include "store/rle_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/alloc_fault.h"
#include "store/rle_heap.h"

namespace z::store {
namespace {

using rows::RunBuilder;
using rows::RunSpan;

// Appends `count` packed pixels, the first at bit 7 - (start_bit mod 8) of src[0]. Whole bytes of
// one value (and whole words of them) go in as one piece.
void append_packed_bits(RunBuilder &builder, const uint8_t *src, uint32_t start_bit,
                        uint32_t count) {
    uint32_t bit = start_bit & 7u;
    uint64_t left = count;
    while (left != 0) {
        if (bit == 0 && left >= 64) {
            uint64_t word;
            std::memcpy(&word, src, 8);
            if (word == 0 || word == ~uint64_t{0}) {
                builder.append(static_cast<uint32_t>(word & 1u), 64);
                src += 8;
                left -= 64;
                continue;
            }
        }
        const uint32_t b = *src++;
        const auto take = static_cast<uint32_t>(std::min<uint64_t>(8 - bit, left));
        if (take == 8 && (b == 0x00 || b == 0xFF)) {
            builder.append(b & 1u, 8);
        } else {
            const auto &lengths = rows::kByteRunLengths[b];
            const uint32_t runs = rows::kByteRunCount[b];
            const uint32_t end = bit + take;
            uint32_t pos = 0;
            for (uint32_t i = 0; i < runs && pos < end; ++i) {
                const uint32_t from = std::max(pos, bit);
                const uint32_t to = std::min<uint32_t>(pos + lengths[i], end);
                if (to > from) builder.append(((b >> 7) ^ i) & 1u, to - from);
                pos += lengths[i];
            }
        }
        left -= take;
        bit = 0;
    }
}

// Finishes a rebuilt row in the work buffer and stores it.
Status store_built(CompressedStore &d, int32_t row, RunBuilder &builder) {
    const uint32_t count = builder.finish();
    if (count == rows::kRunsOverflow) return Z_ERR_NO_MEMORY;  // cannot happen for Width pixels
    return store_row_runs(d, row, d.work_buffer, count);
}

}  // namespace

// ---- Descriptor ---------------------------------------------------------------------------------

RunSpan stored_runs(const CompressedStore &d, int32_t row) {
    const CompressedRow &r = d.rows()[row];
    if (r.block == 0) return RunSpan{};
    return RunSpan{heap_payload(d.heap, r.block), r.runs};
}

CompressedStore *make_compressed_store(int32_t width, int32_t height, uint64_t picture_bytes) {
    if (width <= 0 || height <= 0) return nullptr;
    const uint64_t table = sizeof(CompressedStore) + 8 * uint64_t(height);
    const uint64_t work = 2 * uint64_t(width) + 8;
    if (table > SIZE_MAX || work > 0xFFFFFFFFu) return nullptr;

    auto *d =
        static_cast<CompressedStore *>(z::platform::heap_calloc(1, static_cast<size_t>(table)));
    if (d == nullptr) return nullptr;
    d->work_buffer_size = static_cast<uint32_t>(work);
    d->work_buffer = static_cast<uint8_t *>(z::platform::heap_malloc(static_cast<size_t>(work)));
    d->heap = heap_create(heap_initial_size(picture_bytes));
    bool ok = d->work_buffer != nullptr && d->heap != nullptr;
    if (ok && width > static_cast<int32_t>(rows::kMaxRun)) {
        const auto w = static_cast<uint32_t>(width);
        const uint32_t count = rows::zero_row_runs(w, nullptr, 0);
        d->wide_row_template =
            static_cast<uint8_t *>(z::platform::heap_malloc(4 + 2 * size_t{count}));
        ok = d->wide_row_template != nullptr;
        if (ok) {
            std::memcpy(d->wide_row_template, &count, 4);
            (void)rows::zero_row_runs(w, d->wide_row_template + 4, count);
        }
    }
    if (!ok) {
        free_compressed_store(d);
        return nullptr;
    }
    return d;
}

void free_compressed_store(CompressedStore *d) {
    if (d == nullptr) return;
    heap_release(d->heap);
    std::free(d->wide_row_template);
    std::free(d->work_buffer);
    std::free(d);
}

CompressedStore *resize_compressed_rows(CompressedStore *d, int32_t old_height,
                                        int32_t new_height) {
    for (int32_t r = new_height; r < old_height; ++r) clear_row(*d, r);
    const uint64_t table = sizeof(CompressedStore) + 8 * uint64_t(new_height);
    if (table > SIZE_MAX) return nullptr;
    auto *resized =
        static_cast<CompressedStore *>(z::platform::heap_realloc(d, static_cast<size_t>(table)));
    if (resized == nullptr) return nullptr;
    if (new_height > old_height) {
        std::memset(resized->rows() + old_height, 0,
                    sizeof(CompressedRow) * static_cast<size_t>(new_height - old_height));
    }
    return resized;
}

// ---- Stores -------------------------------------------------------------------------------------

Status store_row_runs(CompressedStore &d, int32_t row, const void *runs, uint32_t count) {
    const uint64_t bytes = 2 * uint64_t{count};
    if (bytes > 0xFFFFFFFCu) return Z_ERR_NO_MEMORY;
    CompressedRow &r = d.rows()[row];
    const uint32_t block = heap_reallocate(d.heap, r.block, static_cast<uint32_t>(bytes), false);
    if (block == 0) return Z_ERR_NO_MEMORY;
    if (bytes != 0) std::memcpy(heap_payload(d.heap, block), runs, static_cast<size_t>(bytes));
    r.block = block;
    r.runs = count;
    return Z_SUCCESS;
}

Status store_row_bits(CompressedStore &d, int32_t row, const uint8_t *src, uint32_t width) {
    const uint32_t count = rows::encode_row_to(src, 0, width, d.work_buffer);
    return store_row_runs(d, row, d.work_buffer, count);
}

Status splice_row_bits(CompressedStore &d, int32_t row, uint32_t width, uint32_t col,
                       const uint8_t *src, uint32_t start_bit, uint32_t count) {
    const RunSpan old = stored_runs(d, row);
    RunBuilder builder(d.work_buffer, d.work_capacity());
    rows::append_run_range(builder, old, 0, col, true);
    append_packed_bits(builder, src, start_bit, count);
    rows::append_run_range(builder, old, uint64_t{col} + count, width, true);
    return store_built(d, row, builder);
}

Status splice_row_runs(CompressedStore &d, int32_t row, uint32_t width, uint32_t col,
                       RunSpan insert, uint32_t count) {
    const RunSpan old = stored_runs(d, row);
    RunBuilder builder(d.work_buffer, d.work_capacity());
    rows::append_run_range(builder, old, 0, col, true);
    rows::append_run_range(builder, insert, 0, count, true);
    rows::append_run_range(builder, old, uint64_t{col} + count, width, true);
    return store_built(d, row, builder);
}

void clear_row(CompressedStore &d, int32_t row) {
    CompressedRow &r = d.rows()[row];
    heap_free(d.heap, r.block);
    r.block = 0;
    r.runs = 0;
}

// ---- Handing out --------------------------------------------------------------------------------

RunSpan zero_row_for_width(const CompressedStore &d, uint32_t width, uint16_t *one_run) {
    if (width <= rows::kMaxRun || d.wide_row_template == nullptr) {
        *one_run = static_cast<uint16_t>(std::min<uint32_t>(width, rows::kMaxRun));
        return RunSpan{one_run, 1};
    }
    return rows::encoded_row_runs(d.wide_row_template);
}

uint64_t copy_out_row(const CompressedStore &d, int32_t row, uint32_t width, uint8_t *dest) {
    uint16_t one_run = 0;
    RunSpan runs = stored_runs(d, row);
    if (d.rows()[row].block == 0) runs = zero_row_for_width(d, width, &one_run);
    uint32_t count = runs.count;
    if (count <= rows::max_run_count(width)) {
        if (count != 0) std::memcpy(dest + 4, runs.data, 2 * size_t{count});
    } else {
        const auto capacity = static_cast<uint32_t>(rows::max_run_count(width));
        count = rows::cut_runs(runs, 0, width, dest + 4, capacity);
    }
    std::memcpy(dest, &count, 4);
    return 4 + 2 * uint64_t{count};
}

}  // namespace z::store
