// The nearest-pixel method of the whole-bitmap resize: destination pixel (x, y) takes source
// pixel (x * Ws / Wd, y * Hs / Hd), on the raw pixels of any depth. A source row is read and
// resized across only when the source row index advances.
#include <cstring>
#include <vector>

#include "geometry/linear_rows.h"
#include "geometry/resize_methods.h"
#include "geometry/scanline_resize.h"
#include "platform/progress.h"
#include "rows/row_access.h"

namespace z::geometry {
namespace {

// Whole-byte pixels through a table of source offsets made once for all rows.
template <size_t Bytes>
void gather_row(const uint8_t *in, const std::vector<uint32_t> &offsets, uint8_t *out) {
    for (size_t x = 0; x < offsets.size(); ++x) {
        uint8_t px[Bytes];
        std::memcpy(px, in + offsets[x], Bytes);
        std::memcpy(out + x * Bytes, px, Bytes);
    }
}

// 24 bits: four-byte moves, each pixel's fourth byte overwritten by the next pixel's, while the
// fourth byte lies inside the source row (`row_bytes`) and the destination pixel is not the last.
void gather_row24(const uint8_t *in, const std::vector<uint32_t> &offsets, uint32_t row_bytes,
                  uint8_t *out) {
    const size_t n = offsets.size();
    size_t x = 0;
    for (; x + 1 < n && offsets[x] + 4 <= row_bytes; ++x) {
        uint32_t px;
        std::memcpy(&px, in + offsets[x], 4);
        std::memcpy(out + x * 3, &px, 4);
    }
    for (; x < n; ++x) std::memcpy(out + x * 3, in + offsets[x], 3);
}

void gather(int32_t bpp, const uint8_t *in, const std::vector<uint32_t> &offsets,
            uint32_t row_bytes, uint8_t *out) {
    switch (bpp) {
        case 8:
            return gather_row<1>(in, offsets, out);
        case 16:
            return gather_row<2>(in, offsets, out);
        case 24:
            return gather_row24(in, offsets, row_bytes, out);
        case 32:
            return gather_row<4>(in, offsets, out);
        case 48:
            return gather_row<6>(in, offsets, out);
        default:
            return gather_row<8>(in, offsets, out);
    }
}

}  // namespace

Status resize_nearest(BitmapHandle &src, BitmapHandle &dst, bool flip) {
    const int32_t ws = src.Width, hs = src.Height, wd = dst.Width, hd = dst.Height;
    std::vector<uint8_t> in(src.BytesPerLine), out(dst.BytesPerLine);
    platform::Progress progress(hd);
    if (Status s = progress.start(); s != Z_SUCCESS) return s;
    const int32_t qy = hs / hd, ry = hs % hd;
    int32_t k = 0, acc = 0, held = -1;
    // Rows of one memory block are read and written where they lie.
    const uint8_t *src_rows = linear_rows(src);
    uint8_t *dst_rows = linear_rows(dst);
    const bool whole_bytes = src.BitsPerPixel >= 8 && src.BitsPerPixel != 12;
    std::vector<uint32_t> offsets;
    if (whole_bytes && src_rows != nullptr && dst_rows != nullptr && wd != ws) {
        offsets.resize(static_cast<size_t>(wd));
        const uint32_t px = static_cast<uint32_t>(src.BitsPerPixel / 8);
        for (int32_t x = 0; x < wd; ++x) {
            offsets[static_cast<size_t>(x)] = static_cast<uint32_t>(int64_t{x} * ws / wd) * px;
        }
    }
    for (int32_t y = 0; y < hd && src_rows != nullptr && dst_rows != nullptr; ++y) {
        const int32_t row = flip ? hd - 1 - y : y;
        uint8_t *out_row = dst_rows + static_cast<size_t>(row) * dst.BytesPerLine;
        const uint8_t *in_row = src_rows + static_cast<size_t>(k) * src.BytesPerLine;
        if (k == held) {
            const int32_t prev = flip ? row + 1 : row - 1;
            std::memcpy(out_row, dst_rows + static_cast<size_t>(prev) * dst.BytesPerLine,
                        dst.BytesPerLine);
        } else if (wd == ws) {
            std::memcpy(out_row, in_row, dst.BytesPerLine);
        } else if (!offsets.empty()) {
            gather(src.BitsPerPixel, in_row, offsets, src.BytesPerLine, out_row);
        } else {
            resized_scan_line({src.BitsPerPixel, dst.BytesPerLine, 0, ws / wd, 0, ws % wd, in_row,
                               out_row, wd, wd, wd > ws});
        }
        held = k;
        if (Status s = progress.row_done(); s != Z_SUCCESS) return s;
        k += qy;
        acc += ry;
        if (acc >= hd) {
            acc -= hd;
            ++k;
        }
        if (y == hd - 1) return Z_SUCCESS;
    }
    for (int32_t y = 0; y < hd; ++y) {
        if (k != held) {
            const int32_t got = rows::get_row(&src, in.data(), k, 0, src.BytesPerLine, false);
            if (got < 0) return got;
            if (static_cast<uint32_t>(got) != src.BytesPerLine) return Z_ERR_FILE_READ;
            if (wd == ws) {
                std::memcpy(out.data(), in.data(), dst.BytesPerLine);
            } else {
                resized_scan_line({src.BitsPerPixel, dst.BytesPerLine, 0, ws / wd, 0, ws % wd,
                                   in.data(), out.data(), wd, wd, wd > ws});
            }
            held = k;
        }
        const int32_t row = flip ? hd - 1 - y : y;
        const int32_t put = rows::put_row(&dst, out.data(), row, 0, dst.BytesPerLine, false);
        if (put < 0) return put;
        if (static_cast<uint32_t>(put) != dst.BytesPerLine) return Z_ERR_FILE_WRITE;
        if (Status s = progress.row_done(); s != Z_SUCCESS) return s;
        k += qy;
        acc += ry;
        if (acc >= hd) {
            acc -= hd;
            ++k;
        }
    }
    return Z_SUCCESS;
}

}  // namespace z::geometry
