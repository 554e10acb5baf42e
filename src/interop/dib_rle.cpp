// BI_RLE8 and BI_RLE4 decoding.
//
// The stream is read through a bounded cursor: running out of bytes before the end-of-bitmap
// escape (or before the last row is finished) is Z_ERR_CORRUPT_DATA. Runs, literals and deltas
// that pass the end of a row or of the image are clipped: the pixels are consumed, never written.
// Only rows the stream touches are written; the rest keep the zeros of fresh storage, so a large
// image with little data costs only its data.
#include <cstring>

#include "interop/dib_format.h"
#include "orvakit/rows.h"

namespace z::interop {
namespace {

struct Cursor {
    const uint8_t *p;
    uint64_t left;
    bool next(uint8_t *out) {
        if (left == 0) return false;
        *out = *p++;
        --left;
        return true;
    }
};

class RleRows {
public:
    RleRows(const DibInfo &info, BitmapHandle &bm, uint8_t *buffer)
        : info_(info), bm_(bm), buffer_(buffer), four_(info.kind == DibKind::Rle4) {
        std::memset(buffer_, 0, bm_.BytesPerLine);
    }

    bool done() const { return row_ >= info_.rows; }

    void put(uint8_t value) {
        if (x_ < info_.width && row_ < info_.rows) {
            if (four_) {
                uint8_t &b = buffer_[x_ >> 1];
                b = (x_ & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F))
                             : static_cast<uint8_t>((b & 0x0F) | (value << 4));
            } else {
                buffer_[x_] = value;
            }
            dirty_ = true;
        }
        ++x_;
    }

    // Moves down `rows` rows (writing the current one if it holds pixels) and right `dx` pixels.
    Status move(int64_t rows, int64_t dx) {
        if (rows > 0) {
            if (Status s = flush(); s != Z_SUCCESS) return s;
            row_ += rows;
        }
        x_ += dx;
        return Z_SUCCESS;
    }

    Status end_of_line() {
        Status s = move(1, 0);
        x_ = 0;
        return s;
    }

    Status flush() {
        if (!dirty_) return Z_SUCCESS;
        const int32_t r =
            Z_PutBitmapRow(&bm_, buffer_, static_cast<int32_t>(row_), bm_.BytesPerLine);
        if (r < 0) return r;
        std::memset(buffer_, 0, bm_.BytesPerLine);
        dirty_ = false;
        return Z_SUCCESS;
    }

private:
    const DibInfo &info_;
    BitmapHandle &bm_;
    uint8_t *buffer_;
    bool four_;
    bool dirty_ = false;
    int64_t row_ = 0;
    int64_t x_ = 0;
};

// n pixels of one byte: RLE8 the byte, RLE4 its two nibbles alternately.
void put_run(RleRows &out, bool four, uint32_t n, uint8_t b) {
    for (uint32_t i = 0; i < n; ++i) {
        out.put(four ? static_cast<uint8_t>((i & 1) ? b & 0x0F : b >> 4) : b);
    }
}

// n literal pixels, then the fill byte that keeps the stream on a 16-bit boundary.
bool put_literal(RleRows &out, Cursor &in, bool four, uint32_t n) {
    const uint32_t bytes = four ? (n + 1) / 2 : n;
    for (uint32_t i = 0; i < bytes; ++i) {
        uint8_t b;
        if (!in.next(&b)) return false;
        if (four) {
            out.put(b >> 4);
            if (2 * i + 1 < n) out.put(b & 0x0F);
        } else {
            out.put(b);
        }
    }
    uint8_t fill;
    return (bytes & 1) == 0 || in.next(&fill);
}

}  // namespace

Status decode_rle(const DibInfo &info, const uint8_t *data, uint64_t length, BitmapHandle &bm,
                  uint8_t *row_buffer) {
    const bool four = info.kind == DibKind::Rle4;
    RleRows out(info, bm, row_buffer);
    Cursor in{data, data != nullptr ? length : 0};
    while (!out.done()) {
        uint8_t count, value;
        if (!in.next(&count) || !in.next(&value)) return Z_ERR_CORRUPT_DATA;
        Status s = Z_SUCCESS;
        if (count > 0) {
            put_run(out, four, count, value);
        } else if (value == 0) {
            s = out.end_of_line();
        } else if (value == 1) {
            return out.flush();
        } else if (value == 2) {
            uint8_t dx, dy;
            if (!in.next(&dx) || !in.next(&dy)) return Z_ERR_CORRUPT_DATA;
            s = out.move(dy, dx);
        } else if (!put_literal(out, in, four, value)) {
            return Z_ERR_CORRUPT_DATA;
        }
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace z::interop
