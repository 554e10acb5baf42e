// Row back end of the memory kinds: conventional storage, movable blocks and caller-supplied
// storage. All three hold the picture at Data, row r at r * BytesPerLine; Data is null for an
// unlocked movable block or caller storage not attached yet (Z_ERR_NO_BITMAP).
#include <cstring>

#include "store/backend.h"

namespace z::store {
namespace {

// Address of byte `byte_col` of `row`, or null when no storage is reachable or the `count` bytes
// from there would leave the Size bytes the storage holds.
uint8_t *at(BitmapHandle &bm, int32_t row, uint32_t byte_col, uint64_t count) {
    if (bm.Data == nullptr) return nullptr;
    const uint64_t offset = uint64_t{linear_row_offset(bm, row)} + byte_col;
    if (offset + count > bm.Size) return nullptr;
    return static_cast<uint8_t *>(bm.Data) + offset;
}

// Null Data is the documented Z_ERR_NO_BITMAP; a Size smaller than the picture (a record edited
// by hand) is refused as a parameter error.
Status missing(const BitmapHandle &bm) {
    return bm.Data == nullptr ? Z_ERR_NO_BITMAP : Z_ERR_INVALID_PARAMETER;
}

int32_t read_memory(BitmapHandle &bm, const RowSpan &span, uint8_t *dst) {
    const uint8_t *p = at(bm, span.row, span.byte_col, span.count);
    if (p == nullptr) return missing(bm);
    std::memmove(dst, p, span.count);  // `dst` may lie in the bitmap's own memory
    return static_cast<int32_t>(span.count);
}

int32_t write_memory(BitmapHandle &bm, const RowSpan &span, const uint8_t *src) {
    uint8_t *p = at(bm, span.row, span.byte_col, span.count);
    if (p == nullptr) return missing(bm);
    std::memmove(p, src, span.count);  // `src` may lie in the bitmap's own memory
    return static_cast<int32_t>(span.count);
}

Status row_address_memory(BitmapHandle &bm, int32_t row, bool, uint8_t **out_row) {
    *out_row = at(bm, row, 0, bm.BytesPerLine);
    return *out_row != nullptr ? Z_SUCCESS : missing(bm);
}

Status put_segments_memory(BitmapHandle &bm, const SegmentRequest &req) {
    uint8_t *row = at(bm, req.row, 0, bm.BytesPerLine);
    if (row == nullptr) return missing(bm);
    rows::merge_segments_memory(req.layout, row, req.col_byte, req.buffer, req.segments,
                                req.pair_count);
    return Z_SUCCESS;
}

Status read_pixel_memory(BitmapHandle &bm, int32_t row, int32_t, uint32_t byte_col, uint32_t bytes,
                         uint8_t *dest) {
    const uint8_t *p = at(bm, row, byte_col, bytes);
    if (p == nullptr) return missing(bm);
    std::memcpy(dest, p, bytes);
    return Z_SUCCESS;
}

}  // namespace

const RowBackend kMemoryRows = {
    read_memory, write_memory, row_address_memory, put_segments_memory, read_pixel_memory,
};

}  // namespace z::store
