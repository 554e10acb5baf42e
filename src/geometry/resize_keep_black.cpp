// The keep-black method of the whole-bitmap resize for 1-bit pictures: each destination pixel
// counts the black source pixels of its box, and is black when the count reaches a threshold
// that grows with the box (1 up to a box side of 2, then side - 1 up to 4, then the side), so
// thin dark strokes survive a reduction that plain sampling or averaging would break up.
// Source rows are read as run lists (compressed storage hands them out without expanding) and
// counted run by run.
#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/resize_methods.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"
#include "orvakit/geometry.h"
#include "orvakit/platform.h"
#include "orvakit/runs.h"
#include "platform/progress.h"
#include "rows/rle_codec.h"
#include "rows/row_access.h"

namespace z::geometry {
namespace {

int32_t threshold(int32_t ws, int32_t hs, int32_t wd, int32_t hd) {
    const uint32_t bx = std::max(1, ws / wd), by = std::max(1, hs / hd);
    const uint32_t s = Z_SQRT(bx * by);
    return s <= 2 ? 1 : s <= 4 ? static_cast<int32_t>(s - 1) : static_cast<int32_t>(s);
}

// Adds the black runs of one encoded row to the destination column counters.
class Counter {
public:
    Counter(int32_t ws, int32_t wd, uint32_t black) : ws_(ws), wd_(wd), black_(black), count_(wd) {}

    void clear() { std::fill(count_.begin(), count_.end(), 0); }

    void add_row(const uint8_t *encoded) {
        uint32_t runs;
        std::memcpy(&runs, encoded, 4);
        int64_t x = 0;
        for (uint32_t i = 0; i < runs && x < ws_; ++i) {
            uint16_t len;
            std::memcpy(&len, encoded + 4 + 2 * i, 2);
            const int64_t end = std::min<int64_t>(x + len, ws_);
            if ((i & 1u) == black_ && end > x) add_run(x, end);
            x = end;
        }
    }

    const std::vector<int32_t> &counts() const { return count_; }

private:
    void add_run(int64_t a, int64_t e) {
        if (wd_ >= ws_) {
            // Destination column x looks at source column x * ws / wd.
            const int64_t x0 = (a * wd_ + ws_ - 1) / ws_, x1 = (e * wd_ + ws_ - 1) / ws_;
            for (int64_t x = x0; x < x1; ++x) ++count_[x];
            return;
        }
        // Destination column x gathers x * ws / wd .. (x + 1) * ws / wd - 1.
        const int64_t xa = ((a + 1) * wd_ - 1) / ws_, xe = (e * wd_ - 1) / ws_;
        for (int64_t x = xa; x <= xe; ++x) {
            const int64_t lo = std::max(a, x * ws_ / wd_);
            const int64_t hi = std::min(e, (x + 1) * ws_ / wd_);
            if (hi > lo) count_[x] += static_cast<int32_t>(hi - lo);
        }
    }

    int64_t ws_, wd_;
    uint32_t black_;  // run parity of black runs: 0-runs are even
    std::vector<int32_t> count_;
};

}  // namespace

Status resize_keep_black(BitmapHandle &src, BitmapHandle &dst) {
    const int32_t ws = src.Width, hs = src.Height, wd = dst.Width, hd = dst.Height;
    const int32_t t = threshold(ws, hs, wd, hd);
    const uint32_t black = Z_IsGrayScaleBitmap(&src) == Z_PALETTE_GRAY_FROM_WHITE ? 1 : 0;
    const bool src_bottom = src.ViewPerspective == Z_VIEW_BOTTOM_LEFT;
    const bool dst_bottom = dst.ViewPerspective == Z_VIEW_BOTTOM_LEFT;
    std::vector<uint8_t> encoded(rows::max_encoded_row_bytes(static_cast<uint32_t>(ws)) + 8);
    std::vector<uint8_t> work(src.BytesPerLine), out(dst.BytesPerLine);
    Counter counter(ws, wd, black == 1 ? 1u : 0u);
    platform::Progress progress(hd);
    if (Status s = progress.start(); s != Z_SUCCESS) return s;
    int64_t previous = -1;
    for (int32_t y = 0; y < hd; ++y) {
        const int64_t first = int64_t{y} * hs / hd;
        if (first != previous) {
            const int64_t rows = std::max<int64_t>(1, (int64_t{y} + 1) * hs / hd - first);
            counter.clear();
            for (int64_t j = 0; j < rows; ++j) {
                const int32_t r = static_cast<int32_t>(std::min<int64_t>(first + j, hs - 1));
                const int32_t stored = src_bottom ? hs - 1 - r : r;
                const Status s =
                    Z_GetBitmapRowCompressed(&src, work.data(), encoded.data(), stored, 1);
                if (s != Z_SUCCESS) return s;
                counter.add_row(encoded.data());
            }
            // Black pixels take the black value, the others its opposite.
            std::memset(out.data(), black ? 0x00 : 0xFF, out.size());
            const std::vector<int32_t> &c = counter.counts();
            for (int32_t x = 0; x < wd; ++x) {
                if (c[x] < t) continue;
                const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
                if (black) {
                    out[x >> 3] |= bit;
                } else {
                    out[x >> 3] &= static_cast<uint8_t>(~bit);
                }
            }
            // Pad bits past the last pixel stay 0.
            if (wd & 7) out[wd >> 3] &= static_cast<uint8_t>(0xFF00u >> (wd & 7));
            std::fill(out.begin() + (wd + 7) / 8, out.end(), uint8_t{0});
            previous = first;
        }
        const int32_t row = dst_bottom ? hd - 1 - y : y;
        const int32_t put = rows::put_row(&dst, out.data(), row, 0, dst.BytesPerLine, false);
        if (put < 0) return put;
        if (static_cast<uint32_t>(put) != dst.BytesPerLine) return Z_ERR_FILE_WRITE;
        if (Status s = progress.row_done(); s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace z::geometry
