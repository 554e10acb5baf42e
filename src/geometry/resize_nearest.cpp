// The nearest-pixel method of the whole-bitmap resize: destination pixel (x, y) takes source
// pixel (x * Ws / Wd, y * Hs / Hd), on the raw pixels of any depth. A source row is read and
// resized across only when the source row index advances.
#include <cstring>
#include <vector>

#include "geometry/resize_methods.h"
#include "geometry/scanline_resize.h"
#include "platform/progress.h"
#include "rows/row_access.h"

namespace z::geometry {

Status resize_nearest(BitmapHandle &src, BitmapHandle &dst, bool flip) {
    const int32_t ws = src.Width, hs = src.Height, wd = dst.Width, hd = dst.Height;
    std::vector<uint8_t> in(src.BytesPerLine), out(dst.BytesPerLine);
    platform::Progress progress(hd);
    if (Status s = progress.start(); s != Z_SUCCESS) return s;
    const int32_t qy = hs / hd, ry = hs % hd;
    int32_t k = 0, acc = 0, held = -1;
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
