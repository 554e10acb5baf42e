// The quarter turn of compressed 1-bit rows, run by run, without expanding a row.
//
// Source column x becomes destination row x (clockwise, source rows fed from the last up) or
// W - 1 - x (counterclockwise, rows fed from the first down); the k-th row fed gives pixel k of
// every destination row. A destination row changes value exactly where its column differs
// between two consecutive fed rows, so each fed row is compared with the one before as run lists
// (their edges merged), and only the columns inside the differing stretches close a run. The work
// is proportional to the runs read and written, never to the pixels.
//
// Two passes: the first only counts the runs of each destination row, so that the second writes
// them straight into blocks of exactly that size, allocated at once in a heap grown once. Memory
// stays at the two heaps plus 8 bytes per destination row.
#include <algorithm>
#include <memory>
#include <new>

#include "geometry/turn.h"
#include "rows/rle_codec.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"

namespace z::geometry {
namespace {

// The positions below `width` where a stored row changes value (pixel -1 counts as 0), in order.
// Runs past the width are ignored and pixels the runs do not reach are 0, as every reader takes a
// stored row; a 0-length run gives two equal edges, which cancel.
class Edges {
public:
    Edges(rows::RunSpan runs, uint32_t width) : runs_(runs), width_(width) {}

    // The next edge, or `width` when there is none.
    uint64_t next() {
        if (i_ >= runs_.count) return width_;
        pos_ += runs_[i_++];
        // After the last run the row goes on in 0-pixels: an edge only when that run was a 1-run.
        const bool ends_in_zeros = i_ == runs_.count && (runs_.count & 1) == 1;
        if (pos_ >= width_ || ends_in_zeros) {
            i_ = runs_.count;
            return width_;
        }
        return pos_;
    }

private:
    rows::RunSpan runs_;
    uint32_t width_;
    uint32_t i_ = 0;
    uint64_t pos_ = 0;
};

struct Cursor {
    uint32_t start;  // position of the open run in the destination row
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
    // Closes the open run at `end`; a run longer than kMaxRun goes on after a 0-length run.
    void close(Cursor &c, uint32_t x, uint32_t end) const {
        uint32_t length = end - c.start;
        for (; length > rows::kMaxRun; length -= rows::kMaxRun) {
            emit(c, x, rows::kMaxRun);
            emit(c, x, 0);
        }
        emit(c, x, length);
        c.start = end;
    }
};

// Closes the runs of every column where `row` differs from `before`, at position k.
template <bool kWrite>
void feed_row(rows::RunSpan before, rows::RunSpan row, uint32_t width, uint32_t k, Cursor *cursors,
              const RunSink<kWrite> &sink) {
    Edges a(before, width), b(row, width);
    uint64_t ea = a.next(), eb = b.next();
    bool differ = false;
    uint64_t from = 0;
    while (ea < width || eb < width) {
        const uint64_t p = std::min(ea, eb);
        bool toggled = false;
        while (ea == p) {
            toggled = !toggled;
            ea = a.next();
        }
        while (eb == p) {
            toggled = !toggled;
            eb = b.next();
        }
        if (!toggled) continue;
        differ = !differ;
        if (differ) {
            from = p;
        } else {
            for (auto x = static_cast<uint32_t>(from); x < p; ++x) sink.close(cursors[x], x, k);
        }
    }
    if (differ) {
        for (auto x = static_cast<uint32_t>(from); x < width; ++x) sink.close(cursors[x], x, k);
    }
}

template <bool kWrite>
Status feed_all(const store::CompressedStore &sd, int32_t height, uint32_t width, bool cw,
                Cursor *cursors, const RunSink<kWrite> &sink, SpanProgress &progress) {
    rows::RunSpan before{};  // an all-0 row in front of the first
    for (int32_t k = 0; k < height; ++k) {
        const rows::RunSpan row = store::stored_runs(sd, cw ? height - 1 - k : k);
        feed_row(before, row, width, static_cast<uint32_t>(k), cursors, sink);
        before = row;
        Status s = progress.step();
        if (s != Z_SUCCESS) return s;
    }
    for (uint32_t x = 0; x < width; ++x) sink.close(cursors[x], x, static_cast<uint32_t>(height));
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
        cursors[x] = {0, 0};
    }
    s = feed_all(sd, src.Height, width, clockwise, cursors.get(), RunSink<true>{out.get()},
                 progress);
    if (s != Z_SUCCESS) return s;
    (void)store::heap_trim(dd.heap);
    dst.Size = store::heap_size(dd.heap);
    return Z_SUCCESS;
}

}  // namespace z::geometry
