// The quarter turn of codec-compressed strips, 16 source columns at a time.
//
// Each vertical strip of 16 columns is read from every source row into a small packed buffer,
// turned, and written as up to 16 whole destination rows with one transfer, which fills exactly
// one destination strip; only that strip and the source strip being read are ever decoded.
// Clockwise, strips go from column 0 rightwards; counterclockwise from the last (possibly narrow)
// strip leftwards, so that destination rows are always written from row 0 down.
#include <algorithm>
#include <memory>
#include <new>

#include "geometry/scratch.h"
#include "geometry/turn.h"
#include "geometry/turn_rows.h"
#include "platform/checked.h"
#include "rows/row_access.h"
#include "store/backends.h"
#include "store/scoped_lock.h"

namespace z::geometry {
namespace {

constexpr int32_t kStripColumns = 16;

}  // namespace

Status turn_codec_strips(BitmapHandle &src, BitmapHandle &dst, bool clockwise,
                         SpanProgress &progress) {
    store::ScopedLock lock_src(&src);
    store::ScopedLock lock_dst(&dst);
    const int32_t w = src.Width;
    const int32_t h = src.Height;
    const int32_t bpp = src.BitsPerPixel;
    const size_t in_stride = row_bytes(kStripColumns, bpp);
    std::unique_ptr<uint8_t[]> in = make_scratch(uint64_t{in_stride} * static_cast<uint32_t>(h));
    std::unique_ptr<uint8_t[]> out = make_scratch(uint64_t{dst.BytesPerLine} * kStripColumns);
    if (in == nullptr || out == nullptr) return Z_ERR_NO_MEMORY;

    const int32_t strips = (w + kStripColumns - 1) / kStripColumns;
    int32_t dest_row = 0;
    for (int32_t k = 0; k < strips; ++k) {
        const int32_t s = clockwise ? k : strips - 1 - k;
        const int32_t col = s * kStripColumns;
        const int32_t cols = std::min(kStripColumns, w - col);
        const size_t stride = row_bytes(cols, bpp);
        const auto piece =
            static_cast<uint32_t>((uint64_t(cols) * static_cast<uint32_t>(bpp) + 7) / 8);
        for (int32_t y = 0; y < h; ++y) {
            if (rows::get_row(&src, in.get() + static_cast<size_t>(y) * stride, y, col, piece,
                              true) != static_cast<int32_t>(piece)) {
                return Z_ERR_NO_MEMORY;
            }
        }
        Status st = rotate_buffer_90(in.get(), out.get(), clockwise, cols, h, bpp);
        if (st != Z_SUCCESS) return st;
        const uint32_t bytes = dst.BytesPerLine * static_cast<uint32_t>(cols);
        if (rows::put_row(&dst, out.get(), dest_row, 0, bytes, false) !=
            static_cast<int32_t>(bytes)) {
            return Z_ERR_NO_MEMORY;
        }
        dest_row += cols;
        st = progress.step();
        if (st != Z_SUCCESS) return st;
    }
    return store::flush_codec(dst);
}

}  // namespace z::geometry
