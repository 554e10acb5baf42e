// Rows of 1-bit bitmaps as run lists: Z_GetBitmapRowCompressed, Z_GetBitmapRowColCompressed,
// Z_PutBitmapRowCompressed, Z_PutBitmapRowColCompressed.
//
// Compressed storage moves the runs without expanding them (store/rle_store.h). Every other
// storage kind goes through the packed row operations (rows/row_access.h) and the row codec, with
// a work buffer of one packed row: the caller's, or one allocated for the call.
//
// Contents:
//   state        WorkRow, fill_bits
//   checks       check_reader, check_writer, rows_from
//   readers      get_rows_compressed, get_row_col_compressed
//   writers      put_rows_compressed, put_row_col_compressed
//   exports
//
// Column writes on packed storage merge exactly the pixels col .. col + count - 1 into the bytes
// that hold them (read, merge, write back), so that every storage kind ends up with the same
// pixels as compressed storage, which splices at the exact column.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "orvakit/runs.h"
#include "rows/rle_codec.h"
#include "rows/row_access.h"
#include "store/record.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"

namespace z::rows {
namespace {

// ---- State --------------------------------------------------------------------------------------

// One packed row of scratch: the caller's work buffer, or one allocated for the call.
class WorkRow {
public:
    WorkRow(void *caller, uint32_t bytes) : bytes_(bytes), data_(static_cast<uint8_t *>(caller)) {}

    // Z_ERR_NO_MEMORY when a buffer had to be allocated and could not be.
    Status ready() {
        if (data_ != nullptr) return Z_SUCCESS;
        owned_.reset(new (std::nothrow) uint8_t[bytes_ == 0 ? 1 : bytes_]);
        data_ = owned_.get();
        return data_ != nullptr ? Z_SUCCESS : Z_ERR_NO_MEMORY;
    }
    uint8_t *data() const { return data_; }
    uint32_t bytes() const { return bytes_; }

private:
    uint32_t bytes_;
    uint8_t *data_;
    std::unique_ptr<uint8_t[]> owned_;
};

// Sets (value 1) or clears pixels from .. to - 1 of a packed row.
void fill_bits(uint8_t *row, uint64_t from, uint64_t to, uint32_t value) {
    if (from >= to) return;
    const uint64_t first = from >> 3;
    const uint64_t last = (to - 1) >> 3;
    const auto head = static_cast<uint8_t>(0xFFu >> (from & 7u));
    const auto tail = static_cast<uint8_t>(0xFFu << (7u - ((to - 1) & 7u)));
    auto merge = [&](uint64_t byte, uint8_t mask) {
        row[byte] = value ? static_cast<uint8_t>(row[byte] | mask)
                          : static_cast<uint8_t>(row[byte] & ~mask);
    };
    if (first == last) {
        merge(first, head & tail);
        return;
    }
    merge(first, head);
    if (last > first + 1) {
        std::memset(row + first + 1, value ? 0xFF : 0x00, static_cast<size_t>(last - first - 1));
    }
    merge(last, tail);
}

// ---- Checks -------------------------------------------------------------------------------------

bool is_compressed(const BitmapHandle &bm) {
    return (bm.Flags & Z_FLAG_COMPRESSED) != 0;
}

// What every export requires once the pointers are known to be non-null: storage, 1 bit per pixel.
Status check_common(const BitmapHandle &bm) {
    if (!store::is_allocated(bm) || (is_compressed(bm) && bm.Data == nullptr)) {
        return Z_ERR_NO_BITMAP;
    }
    if (bm.BitsPerPixel != 1) return Z_ERR_INVALID_BPP;
    return Z_SUCCESS;
}

Status check_reader(const BitmapHandle *bm, const void *dest) {
    if (bm == nullptr || dest == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    return check_common(*bm);
}

// The writers take the record's size on trust, as documented.
Status check_writer(const BitmapHandle *bm, const void *src) {
    if (bm == nullptr || src == nullptr) return Z_ERR_INVALID_PARAMETER;
    return check_common(*bm);
}

// Rows row .. row + count - 1 cut to the picture; `row` may be Height (nothing to do).
Status rows_from(const BitmapHandle &bm, int32_t row, int32_t row_count, int32_t *out_rows) {
    *out_rows = 0;
    if (row < 0 || row > bm.Height || row_count < 0) return Z_ERR_INVALID_PARAMETER;
    *out_rows = std::min(row_count, bm.Height - row);
    return Z_SUCCESS;
}

// A single-row request: row inside, column inside, a count the result can hold.
Status check_cell(const BitmapHandle &bm, int32_t row, int32_t col, uint32_t pixel_count) {
    if (row < 0 || row >= bm.Height || col < 0 || col >= bm.Width) return Z_ERR_INVALID_PARAMETER;
    if (pixel_count > INT32_MAX) return Z_ERR_INVALID_PARAMETER;
    return Z_SUCCESS;
}

inline void put_count(uint8_t *dest, uint32_t count) {
    std::memcpy(dest, &count, 4);
}

// ---- Readers ------------------------------------------------------------------------------------

Status get_rows_compressed(BitmapHandle *bm, void *work, void *dest, int32_t row,
                           int32_t row_count) {
    Status s = check_reader(bm, dest);
    if (s != Z_SUCCESS) return s;
    int32_t rows = 0;
    s = rows_from(*bm, row, row_count, &rows);
    if (s != Z_SUCCESS || rows == 0) return s;
    auto *out = static_cast<uint8_t *>(dest);
    const auto width = static_cast<uint32_t>(bm->Width);

    if (is_compressed(*bm)) {
        const store::CompressedStore &d = store::compressed_store(*bm);
        for (int32_t r = row; r < row + rows; ++r) out += store::copy_out_row(d, r, width, out);
        return Z_SUCCESS;
    }
    WorkRow buffer(work, bm->BytesPerLine);
    s = buffer.ready();
    if (s != Z_SUCCESS) return s;
    for (int32_t r = row; r < row + rows; ++r) {
        const int32_t n = get_row(bm, buffer.data(), r, 0, buffer.bytes(), true);
        if (n < 0) return n;
        const uint32_t count = encode_row_to(buffer.data(), 0, width, out + 4);
        put_count(out, count);
        out += 4 + 2 * size_t{count};
    }
    return Z_SUCCESS;
}

int32_t get_row_col_compressed(BitmapHandle *bm, void *work, void *dest, int32_t row, int32_t col,
                               uint32_t pixel_count) {
    Status s = check_reader(bm, dest);
    if (s != Z_SUCCESS) return s;
    s = check_cell(*bm, row, col, pixel_count);
    if (s != Z_SUCCESS) return s;
    const bool compressed = is_compressed(*bm);
    WorkRow buffer(work, bm->BytesPerLine);
    if (!compressed) {
        s = buffer.ready();
        if (s != Z_SUCCESS) return s;
    }
    auto *out = static_cast<uint8_t *>(dest);
    const auto width = static_cast<uint32_t>(bm->Width);
    uint32_t left = pixel_count;
    auto c = static_cast<uint32_t>(col);
    // Each row gives its own encoded row; the request goes on from the next row's first pixel.
    for (int32_t r = row; left != 0 && r < bm->Height; ++r, c = 0) {
        const uint32_t n = std::min(left, width - c);
        uint32_t count;
        if (compressed) {
            const RunSpan runs = store::stored_runs(store::compressed_store(*bm), r);
            count = cut_runs(runs, c, n, out + 4, static_cast<uint32_t>(max_run_count(n)));
        } else {
            const uint32_t bytes = ((c & 7u) + n + 7) / 8;
            const int32_t got = get_row(bm, buffer.data(), r, static_cast<int32_t>(c), bytes, true);
            if (got < 0) return got;
            count = encode_row_to(buffer.data(), c & 7u, n, out + 4);
        }
        put_count(out, count);
        out += 4 + 2 * size_t{count};
        left -= n;
    }
    return static_cast<int32_t>(pixel_count - left);
}

// ---- Writers ------------------------------------------------------------------------------------

Status put_rows_compressed(BitmapHandle *bm, void *work, const void *src, int32_t row,
                           int32_t row_count) {
    Status s = check_writer(bm, src);
    if (s != Z_SUCCESS || row_count == 0) return s;
    int32_t rows = 0;
    s = rows_from(*bm, row, row_count, &rows);
    if (s != Z_SUCCESS || rows == 0) return s;
    const auto *in = static_cast<const uint8_t *>(src);

    if (is_compressed(*bm)) {
        // The caller's runs become the rows unchanged, whatever they add up to.
        store::CompressedStore &d = store::compressed_store(*bm);
        for (int32_t r = row; r < row + rows && s == Z_SUCCESS; ++r) {
            const RunSpan runs = encoded_row_runs(in);
            s = store::store_row_runs(d, r, runs.data, runs.count);
            in += encoded_row_bytes(in);
        }
        bm->Size = store::heap_size(d.heap);
        return s;
    }
    WorkRow buffer(work, bm->BytesPerLine);
    s = buffer.ready();
    if (s != Z_SUCCESS) return s;
    const auto width = static_cast<uint32_t>(bm->Width);
    const uint32_t used = (width + 7) / 8;
    for (int32_t r = row; r < row + rows; ++r) {
        const RunSpan runs = encoded_row_runs(in);
        decode_row_from(runs.data, runs.count, 0, width, buffer.data());
        std::memset(buffer.data() + used, 0, buffer.bytes() - used);
        const int32_t n = put_row(bm, buffer.data(), r, 0, buffer.bytes(), true);
        if (n != static_cast<int32_t>(buffer.bytes())) return n < 1 ? n : Z_ERR_FILE_WRITE;
        in += encoded_row_bytes(in);
    }
    return Z_SUCCESS;
}

int32_t put_row_col_compressed(BitmapHandle *bm, void *work, const void *src, int32_t row,
                               int32_t col, uint32_t pixel_count) {
    Status s = check_writer(bm, src);
    if (s != Z_SUCCESS) return s;
    s = check_cell(*bm, row, col, pixel_count);
    if (s != Z_SUCCESS) return s;
    const auto width = static_cast<uint32_t>(bm->Width);
    const auto c = static_cast<uint32_t>(col);
    // Pixels past the end of the row are not stored.
    const uint32_t n = std::min(pixel_count, width - c);
    if (n == 0) return 0;
    const RunSpan insert = encoded_row_runs(src);

    if (is_compressed(*bm)) {
        store::CompressedStore &d = store::compressed_store(*bm);
        s = c == 0 && pixel_count == width
                ? store::store_row_runs(d, row, insert.data, insert.count)
                : store::splice_row_runs(d, row, width, c, insert, n);
        bm->Size = store::heap_size(d.heap);
        return s == Z_SUCCESS ? static_cast<int32_t>(n) : s;
    }
    WorkRow buffer(work, bm->BytesPerLine);
    s = buffer.ready();
    if (s != Z_SUCCESS) return s;
    const uint32_t lead = c & 7u;
    const uint32_t bytes = (lead + n + 7) / 8;
    const int32_t got = get_row(bm, buffer.data(), row, col, bytes, true);
    if (got < 0) return got;
    // Merge the runs into the bytes read: pixel p of the runs is bit lead + p of the buffer;
    // pixels the runs do not reach are 0-pixels.
    uint64_t pos = 0;
    uint32_t value = 0;
    for (uint32_t i = 0; i < insert.count && pos < n; ++i, value ^= 1u) {
        const uint64_t end = std::min<uint64_t>(pos + insert[i], n);
        fill_bits(buffer.data(), lead + pos, lead + end, value);
        pos = end;
    }
    fill_bits(buffer.data(), lead + pos, uint64_t{lead} + n, 0);
    const int32_t put = put_row(bm, buffer.data(), row, col, bytes, true);
    if (put < 0) return put;
    return static_cast<int32_t>(n);
}

}  // namespace
}  // namespace z::rows

extern "C" {

Z_API Z_STATUS Z_GetBitmapRowCompressed(BitmapHandle *bitmap, void *work_buffer, void *dest,
                                        int32_t row, int32_t row_count) {
    return z::guard_status(
        [&] { return z::rows::get_rows_compressed(bitmap, work_buffer, dest, row, row_count); });
}

Z_API int32_t Z_GetBitmapRowColCompressed(BitmapHandle *bitmap, void *work_buffer, void *dest,
                                          int32_t row, int32_t col, uint32_t pixel_count) {
    return z::guard_status([&] {
        return z::rows::get_row_col_compressed(bitmap, work_buffer, dest, row, col, pixel_count);
    });
}

Z_API Z_STATUS Z_PutBitmapRowCompressed(BitmapHandle *bitmap, void *work_buffer, const void *src,
                                        int32_t row, int32_t row_count) {
    return z::guard_status(
        [&] { return z::rows::put_rows_compressed(bitmap, work_buffer, src, row, row_count); });
}

Z_API int32_t Z_PutBitmapRowColCompressed(BitmapHandle *bitmap, void *work_buffer, const void *src,
                                          int32_t row, int32_t col, uint32_t pixel_count) {
    return z::guard_status([&] {
        return z::rows::put_row_col_compressed(bitmap, work_buffer, src, row, col, pixel_count);
    });
}

}  // extern "C"
