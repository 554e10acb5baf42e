// The quarter turn of compressed 1-bit rows, run by run, without expanding a row.
//
// Source column x becomes destination row x (clockwise, source rows fed from the last up) or
// W - 1 - x (counterclockwise, rows fed from the first down). Every source row adds one pixel to
// each destination row: a cursor per destination row keeps the value and length of its open run,
// so a source run of n pixels costs n cursor steps and nothing is ever decoded to bits.
//
// Two passes over the source: the first only counts the runs each destination row will hold, so
// that the second can write them straight into blocks of exactly that size, allocated at once in a
// heap grown once. Memory stays at the two heaps plus 12 bytes per destination row.
#include <algorithm>
#include <memory>
#include <new>

#include "geometry/turn.h"
#include "rows/rle_codec.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"

namespace z::geometry {
namespace {

struct Cursor {
    uint32_t value;  // value of the open run; rows start with a 0-run
    uint32_t open;   // its length so far
    uint32_t runs;   // runs closed so far (pass 1: counted; pass 2: written)
};

template <bool kWrite>
struct RunSink {
    uint16_t *const *out;  // pass 2: the run array of each destination row, null: no data

    void emit(Cursor &c, uint32_t x, uint32_t length) const {
        if constexpr (kWrite) {
            if (out[x] != nullptr) out[x][c.runs] = static_cast<uint16_t>(length);
        }
        ++c.runs;
    }
    void add(Cursor &c, uint32_t x, uint32_t value) const {
        if (c.value == value) {
            if (c.open == rows::kMaxRun) {
                emit(c, x, rows::kMaxRun);
                emit(c, x, 0);
                c.open = 0;
            }
            ++c.open;
        } else {
            emit(c, x, c.open);
            c.value = value;
            c.open = 1;
        }
    }
};

// Feeds one source row (exactly `width` pixels: runs past it ignored, pixels it lacks 0) to the
// cursors of its columns.
template <bool kWrite>
void feed_row(rows::RunSpan runs, uint32_t width, Cursor *cursors, const RunSink<kWrite> &sink) {
    uint32_t x = 0;
    uint32_t value = 0;
    for (uint32_t i = 0; i < runs.count && x < width; ++i, value ^= 1) {
        const uint32_t end = std::min<uint32_t>(width, x + runs[i]);
        for (; x < end; ++x) sink.add(cursors[x], x, value);
    }
    for (; x < width; ++x) sink.add(cursors[x], x, 0);
}

template <bool kWrite>
Status feed_all(const store::CompressedStore &sd, int32_t height, uint32_t width, bool cw,
                Cursor *cursors, const RunSink<kWrite> &sink, SpanProgress &progress) {
    for (int32_t k = 0; k < height; ++k) {
        const int32_t row = cw ? height - 1 - k : k;
        feed_row(store::stored_runs(sd, row), width, cursors, sink);
        Status s = progress.step();
        if (s != Z_SUCCESS) return s;
    }
    for (uint32_t x = 0; x < width; ++x) sink.emit(cursors[x], x, cursors[x].open);
    return Z_SUCCESS;
}

}  // namespace

Status turn_compressed_rows(BitmapHandle &src, BitmapHandle &dst, bool clockwise,
                            SpanProgress &progress) {
    const store::CompressedStore &sd = store::compressed_store(src);
    store::CompressedStore &dd = store::compressed_store(dst);
    const auto width = static_cast<uint32_t>(src.Width);
    std::unique_ptr<Cursor[]> cursors(new (std::nothrow) Cursor[width]());
    std::unique_ptr<uint16_t *[]> out(new (std::nothrow) uint16_t *[width]());
    if (cursors == nullptr || out == nullptr) return Z_ERR_NO_MEMORY;

    Status s = feed_all(sd, src.Height, width, clockwise, cursors.get(), RunSink<false>{nullptr},
                        progress);
    if (s != Z_SUCCESS) return s;

    // A destination row of 0-pixels only (one run) keeps no data.
    uint64_t need = 0;
    for (uint32_t x = 0; x < width; ++x) {
        if (cursors[x].runs > 1) need += store::kBlockHeader + 4 + 2 * uint64_t{cursors[x].runs};
    }
    if (need > 0xFFFFFFFFu || !store::heap_grow(dd.heap, static_cast<uint32_t>(need))) {
        return Z_ERR_NO_MEMORY;
    }
    store::CompressedRow *rows_out = dd.rows();
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t runs = cursors[x].runs;
        const uint32_t row = clockwise ? x : width - 1 - x;
        rows_out[row] = {0, 0};
        if (runs <= 1) continue;
        const uint32_t block = store::heap_allocate(dd.heap, 2 * runs);
        if (block == 0) return Z_ERR_NO_MEMORY;
        rows_out[row] = {block, runs};
    }
    // The heap does not move from here on.
    for (uint32_t x = 0; x < width; ++x) {
        const store::CompressedRow &r = rows_out[clockwise ? x : width - 1 - x];
        out[x] = r.block != 0 ? reinterpret_cast<uint16_t *>(store::heap_payload(dd.heap, r.block))
                              : nullptr;
        cursors[x] = {0, 0, 0};
    }
    s = feed_all(sd, src.Height, width, clockwise, cursors.get(), RunSink<true>{out.get()},
                 progress);
    if (s != Z_SUCCESS) return s;
    (void)store::heap_trim(dd.heap);
    dst.Size = store::heap_size(dd.heap);
    return Z_SUCCESS;
}

}  // namespace z::geometry
