// Row access: validates each request once and hands it to the storage kind's back end.
//
// Contents:
//   no storage       kNoStorageRows (every entry Z_ERR_NO_MEMORY)
//   validation       check_target, check_span, check_segments
//   operations       get_row, put_row, put_row_segments, pixel_byte_count, read_pixel_bytes,
//                    row_address
#include "rows/row_access.h"

#include "store/backend.h"
#include "store/record.h"

namespace z::rows {
namespace {

using store::RowBackend;
using store::RowSpan;
using store::SegmentRequest;

// ---- Validation ---------------------------------------------------------------------------------

// Null record or buffer, wrong StructSize.
Status check_target(const BitmapHandle *bm, const void *buffer) {
    // The null test has to come first because the size test reads StructSize through the pointer.
    if (bm == nullptr || buffer == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    return Z_SUCCESS;
}

// Row and column inside the picture and a depth whose byte positions are defined.
bool inside(const BitmapHandle &bm, int32_t row, int32_t col) {
    // The upper bounds are exclusive, so a picture with Height 0 or Width 0 fails for every
    // position. The depth is tested here too because callers go on to compute byte positions from
    // BitsPerPixel.
    return row >= 0 && row < bm.Height && col >= 0 && col < bm.Width &&
           store::valid_bpp(bm.BitsPerPixel);
}

// The product is formed in 64 bits, since a large column times its depth can exceed 32 bits before
// the division. The result rounds down to the byte holding the pixel's first bit: column 10 at 3
// bits starts at bit 30, which is in byte 3.
uint32_t byte_of_column(const BitmapHandle &bm, int32_t col) {
    return static_cast<uint32_t>(uint64_t(col) * static_cast<uint32_t>(bm.BitsPerPixel) / 8);
}

// `count` bytes from the byte holding `col` of `row` must end inside the last row.
Status check_span(const BitmapHandle &bm, int32_t row, int32_t col, uint32_t count, RowSpan *out) {
    // Testing the position first keeps row and col non-negative for the unsigned arithmetic that
    // follows. The count limit matters because get_row and put_row report byte counts through an
    // int32_t, which also carries status codes.
    if (!inside(bm, row, col) || count > INT32_MAX) return Z_ERR_INVALID_PARAMETER;
    const uint32_t byte_col = byte_of_column(bm, col);
    // The end is measured from the start of the picture, so a span may run over a row boundary but
    // not past the last row. With 4 rows of 100 bytes, row 2, byte 20 and count 150 end at 370 and
    // pass; row 3, byte 20 and count 81 end at 401 and are refused.
    const uint64_t end = uint64_t(row) * bm.BytesPerLine + byte_col + count;
    if (end > uint64_t(bm.BytesPerLine) * static_cast<uint32_t>(bm.Height)) {
        return Z_ERR_INVALID_PARAMETER;
    }
    *out = RowSpan{row, col, byte_col, count, false};
    return Z_SUCCESS;
}

// The caller must have passed inside() for this col, otherwise the subtraction of col from Width
// could wrap. All pairs are checked before the back end sees the request, so a bad last pair
// cannot leave earlier ones written.
Status check_segments(const BitmapHandle &bm, int32_t col, const uint32_t *segments,
                      uint32_t pair_count) {
    if (!segment_col_aligned(bm.BitsPerPixel, col)) return Z_ERR_INVALID_PARAMETER;
    const uint64_t room = static_cast<uint64_t>(bm.Width) - static_cast<uint64_t>(col);
    for (uint32_t i = 0; i < pair_count; ++i) {
        const uint32_t s = segments[2 * i];
        const uint32_t e = segments[2 * i + 1];
        // Empty pairs (s == e) pass, and e may equal room because it is exclusive. With Width 100
        // and col 90, room is 10: the pair 4, 10 covers columns 94 to 99, while 4, 11 is refused.
        if (s > e || e > room) return Z_ERR_INVALID_PARAMETER;
    }
    return Z_SUCCESS;
}

// ---- No storage ---------------------------------------------------------------------------------

int32_t read_none(BitmapHandle &, const RowSpan &, uint8_t *) {
    return Z_ERR_NO_MEMORY;
}
int32_t write_none(BitmapHandle &, const RowSpan &, const uint8_t *) {
    return Z_ERR_NO_MEMORY;
}
Status address_none(BitmapHandle &, int32_t, bool, uint8_t **) {
    return Z_ERR_NO_MEMORY;
}
Status segments_none(BitmapHandle &, const SegmentRequest &) {
    return Z_ERR_NO_MEMORY;
}
Status pixel_none(BitmapHandle &, int32_t, int32_t, uint32_t, uint32_t, uint8_t *) {
    return Z_ERR_NO_MEMORY;
}

}  // namespace
}  // namespace z::rows

namespace z::store {
// The initialisers are positional and must follow the field order of RowBackend. No entry is null,
// so row_address() gets Z_ERR_NO_MEMORY from address_none and does not take its null-entry path.
const RowBackend kNoStorageRows = {
    rows::read_none, rows::write_none, rows::address_none, rows::segments_none, rows::pixel_none,
};
}  // namespace z::store

namespace z::rows {

// ---- Operations ---------------------------------------------------------------------------------

int32_t get_row(BitmapHandle *bm, void *buffer, int32_t row, int32_t col, uint32_t count,
                bool column) {
    // This must come before check_span, which receives the bitmap by reference and reads its
    // fields.
    Status s = check_target(bm, buffer);
    if (s != Z_SUCCESS) return s;
    RowSpan span;
    s = check_span(*bm, row, col, count, &span);
    if (s != Z_SUCCESS) return s;
    // check_span fills the span with column set to false, so the caller's flag has to be stored
    // afterwards.
    span.column = column;
    return store::row_backend(*bm).read(*bm, span, static_cast<uint8_t *>(buffer));
}

int32_t put_row(BitmapHandle *bm, const void *buffer, int32_t row, int32_t col, uint32_t count,
                bool column) {
    Status s = check_target(bm, buffer);
    if (s != Z_SUCCESS) return s;
    RowSpan span;
    s = check_span(*bm, row, col, count, &span);
    if (s != Z_SUCCESS) return s;
    span.column = column;
    // A count of 0 passes the checks and still reaches the back end.
    return store::row_backend(*bm).write(*bm, span, static_cast<const uint8_t *>(buffer));
}

Status put_row_segments(BitmapHandle *bm, const void *buffer, int32_t row, int32_t col,
                        const uint32_t *segments, uint32_t entries, uint32_t preserve_alpha) {
    if (segments == nullptr) return Z_ERR_INVALID_PARAMETER;
    Status s = check_target(bm, buffer);
    if (s != Z_SUCCESS) return s;
    // Must precede check_segments, which relies on col lying inside the picture.
    if (!inside(*bm, row, col)) return Z_ERR_INVALID_PARAMETER;
    // Integer division drops an unpaired last value: 5 entries make 2 pairs, and a single entry
    // makes none.
    const uint32_t pairs = entries / 2;
    s = check_segments(*bm, col, segments, pairs);
    if (s != Z_SUCCESS) return s;
    // The byte column and the merge rule are worked out once here, so the back end need not derive
    // them for each segment.
    const SegmentRequest req{row,
                             col,
                             byte_of_column(*bm, col),
                             static_cast<const uint8_t *>(buffer),
                             segments,
                             pairs,
                             preserve_alpha != 0,
                             segment_layout(bm->BitsPerPixel, bm->Order, preserve_alpha != 0)};
    return store::row_backend(*bm).put_segments(*bm, req);
}

uint32_t pixel_byte_count(int32_t bpp, int32_t col) {
    switch (bpp) {
        case 3:
        case 5:
        case 6:
        case 7: {
            // Bit offset of the pixel within its first byte. At 3 bits, column 2 starts at bit 6
            // and needs bits 6 to 8, so it takes two bytes; column 1 uses bits 3 to 5 and takes
            // one.
            const uint32_t bit =
                static_cast<uint32_t>(uint64_t(col) * static_cast<uint32_t>(bpp) % 8);
            return bit + static_cast<uint32_t>(bpp) > 8 ? 2 : 1;
        }
        case 12:
        case 16:
            return 2;
        case 24:
            return 3;
        case 32:
            return 4;
        case 48:
            return 6;
        case 64:
            return 8;
        default:
            return 1;
    }
}

Status read_pixel_bytes(BitmapHandle *bm, void *dest, int32_t row, int32_t col) {
    Status s = check_target(bm, dest);
    if (s != Z_SUCCESS) return s;
    if (!inside(*bm, row, col)) return Z_ERR_INVALID_PARAMETER;
    // The byte column and byte count come from the same col and depth, so together they cover the
    // whole pixel. At 12 bits, column 5 starts in the middle of byte 7 and occupies bytes 7 and 8.
    return store::row_backend(*bm).read_pixel(*bm, row, col, byte_of_column(*bm, col),
                                              pixel_byte_count(bm->BitsPerPixel, col),
                                              static_cast<uint8_t *>(dest));
}

Status row_address(BitmapHandle *bm, int32_t row, bool for_write, uint8_t **out_row) {
    if (out_row == nullptr) return Z_ERR_INVALID_PARAMETER;
    *out_row = nullptr;
    // There is no pixel buffer here, so the already tested out_row fills that argument and the
    // call serves to check the record.
    Status s = check_target(bm, out_row);
    if (s != Z_SUCCESS) return s;
    if (!inside(*bm, row, 0)) return Z_ERR_INVALID_PARAMETER;
    const RowBackend &backend = store::row_backend(*bm);
    // A back end with no addressable rows leaves this entry null. The output was cleared earlier,
    // so the caller finds a null address on this and the later failures in this function.
    if (backend.row_address == nullptr) return Z_ERR_INVALID_PARAMETER;
    return backend.row_address(*bm, row, for_write, out_row);
}

}  // namespace z::rows
