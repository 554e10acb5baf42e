// The keep-black method of the whole-bitmap resize for 1-bit pictures: each destination pixel
// counts the black source pixels of its box, and is black when the count reaches a threshold
// that grows with the box (1 up to a box side of 2, then side - 1 up to 4, then the side), so
// thin dark strokes survive a reduction that plain sampling or averaging would break up.
// Source rows are read as run lists (compressed storage hands them out without expanding) and
// counted run by run.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "geometry/linear_rows.h"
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

// Whole blocks: the width shrinks by bx in {2, 4, 8} and the height by an integer by, with
// bx * by < 256. Each source byte adds the black counts of its 8 / bx pixel groups in 8-bit lanes
// of one word (a table per byte value), so a destination row costs one table look-up per source
// byte of its rows.
bool whole_blocks(int32_t ws, int32_t hs, int32_t wd, int32_t hd, int32_t *bx, int32_t *by) {
    if (wd >= ws || hd > hs || ws % wd != 0 || hs % hd != 0) return false;
    *bx = ws / wd;
    *by = hs / hd;
    return (*bx == 2 || *bx == 4 || *bx == 8) && *bx * *by < 256;
}

// Destination pixels from the lane counts (G lanes per word): the black value where a count
// reaches t, the other value elsewhere; pad bits stay 0.
template <int G>
void pack_counts(const uint32_t *acc, int32_t wd, int32_t t, uint32_t black, uint8_t *out) {
    const auto th = static_cast<uint32_t>(t);
    const uint32_t flip = black ? 0u : 1u;
    for (int32_t x0 = 0; x0 < wd; x0 += 8) {
        uint32_t byte = 0;
        const int32_t n = std::min(8, wd - x0);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t x = x0 + k;
            const uint32_t count = (acc[x / G] >> (8 * (x % G))) & 0xFFu;
            byte |= (uint32_t{count >= th} ^ flip) << (7 - k);
        }
        out[x0 >> 3] = static_cast<uint8_t>(byte);
    }
}

// Blocks four columns wide: each 64-bit word of a row (8 bytes, 16 groups) gives its nibble
// counts by the bit-parallel population count, spread to 8-bit lanes: `hi` holds the count of
// each byte's first four pixels, `lo` of its last four. Counts stay below 128 (4 * by < 128).
void add_row_counts4(const uint8_t *row, size_t bytes, bool invert, uint64_t *hi, uint64_t *lo) {
    constexpr uint64_t k55 = 0x5555555555555555ull, k33 = 0x3333333333333333ull;
    constexpr uint64_t k0f = 0x0F0F0F0F0F0F0F0Full;
    auto add = [&](size_t w, uint64_t v) {
        if (invert) v = ~v;
        v = v - ((v >> 1) & k55);
        v = (v & k33) + ((v >> 2) & k33);
        lo[w] += v & k0f;
        hi[w] += (v >> 4) & k0f;
    };
    const size_t whole = bytes / 8;
    for (size_t w = 0; w < whole; ++w) {
        uint64_t v;
        std::memcpy(&v, row + w * 8, 8);
        add(w, v);
    }
    if (bytes % 8 != 0) {
        uint64_t v = 0;
        std::memcpy(&v, row + whole * 8, bytes % 8);
        add(whole, v);
    }
}

// Destination pixels from the lane counts of add_row_counts4: byte b of word w holds the
// counts of destination pixels 16 w + 2 b (hi) and 16 w + 2 b + 1 (lo).
void pack_counts4(const uint64_t *hi, const uint64_t *lo, int32_t wd, int32_t t, uint32_t black,
                  uint8_t *out) {
    constexpr uint64_t k80 = 0x8080808080808080ull, k01 = 0x0101010101010101ull;
    // Bit k of a nibble pair (hi | lo << 4) to its place in an output byte: hi k, then lo k.
    static const auto interleave = [] {
        std::array<uint8_t, 256> table{};
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t byte = 0;
            for (uint32_t k = 0; k < 4; ++k) {
                byte |= ((v >> k) & 1u) << (7 - 2 * k);
                byte |= ((v >> (4 + k)) & 1u) << (6 - 2 * k);
            }
            table[v] = static_cast<uint8_t>(byte);
        }
        return table;
    }();
    const uint64_t bias = k01 * static_cast<uint64_t>(128 - t);
    const uint64_t flip = black ? 0 : k80;
    const size_t words = (static_cast<size_t>(wd) + 15) / 16;
    const size_t out_bytes = (static_cast<size_t>(wd) + 7) / 8;
    for (size_t w = 0; w < words; ++w) {
        // Bit 7 of each lane: count >= t (the black value), flipped when black is 0; then the
        // eight lane bits gathered into one byte (lane b to bit b; the products do not overlap).
        const uint64_t mh = ((hi[w] + bias) & k80) ^ flip, ml = ((lo[w] + bias) & k80) ^ flip;
        const auto gh = static_cast<uint32_t>(((mh >> 7) * 0x0102040810204080ull) >> 56);
        const auto gl = static_cast<uint32_t>(((ml >> 7) * 0x0102040810204080ull) >> 56);
        const size_t at = w * 2;
        out[at] = interleave[(gh & 0x0Fu) | ((gl & 0x0Fu) << 4)];
        if (at + 1 < out_bytes) out[at + 1] = interleave[(gh >> 4) | (gl & 0xF0u)];
    }
    // Pad bits past the last pixel stay 0.
    if (wd & 7) out[wd >> 3] &= static_cast<uint8_t>(0xFF00u >> (wd & 7));
}

Status keep_black_blocks(BitmapHandle &src, BitmapHandle &dst, int32_t bx, int32_t by, int32_t t,
                         uint32_t black, platform::Progress &progress) {
    const int32_t hs = src.Height, wd = dst.Width, hd = dst.Height;
    const int32_t groups = 8 / bx;
    uint32_t table[256];
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t b = black ? v : ~v & 0xFFu;
        uint32_t lanes = 0;
        for (int32_t g = 0; g < groups; ++g) {
            const uint32_t bits = (b >> (8 - bx * (g + 1))) & ((1u << bx) - 1u);
            lanes |= static_cast<uint32_t>(std::popcount(bits)) << (8 * g);
        }
        table[v] = lanes;
    }
    const bool src_bottom = src.ViewPerspective == Z_VIEW_BOTTOM_LEFT;
    const bool dst_bottom = dst.ViewPerspective == Z_VIEW_BOTTOM_LEFT;
    const size_t bytes = (static_cast<size_t>(src.Width) + 7) / 8;
    const uint8_t *rows_in = linear_rows(src);
    std::vector<uint8_t> in(src.BytesPerLine), out(dst.BytesPerLine);
    std::vector<uint32_t> acc(bytes);
    const bool swar = bx == 4 && 4 * by < 128;
    std::vector<uint64_t> hi((bytes + 7) / 8), lo((bytes + 7) / 8);
    for (int32_t y = 0; y < hd; ++y) {
        std::fill(acc.begin(), acc.end(), 0u);
        std::fill(hi.begin(), hi.end(), 0u);
        std::fill(lo.begin(), lo.end(), 0u);
        for (int32_t j = 0; j < by; ++j) {
            const int32_t r = y * by + j;
            const int32_t stored = src_bottom ? hs - 1 - r : r;
            const uint8_t *row = nullptr;
            if (rows_in != nullptr) {
                row = rows_in + static_cast<size_t>(stored) * src.BytesPerLine;
            } else {
                const int32_t got =
                    rows::get_row(&src, in.data(), stored, 0, src.BytesPerLine, false);
                if (got < 0) return got;
                if (static_cast<uint32_t>(got) != src.BytesPerLine) return Z_ERR_FILE_READ;
                row = in.data();
            }
            if (swar) {
                add_row_counts4(row, bytes, black == 0, hi.data(), lo.data());
            } else {
                for (size_t i = 0; i < bytes; ++i) acc[i] += table[row[i]];
            }
        }
        std::fill(out.begin(), out.end(), uint8_t{0});
        if (swar) {
            pack_counts4(hi.data(), lo.data(), wd, t, black, out.data());
        } else {
            switch (groups) {
                case 1:
                    pack_counts<1>(acc.data(), wd, t, black, out.data());
                    break;
                case 2:
                    pack_counts<2>(acc.data(), wd, t, black, out.data());
                    break;
                default:
                    pack_counts<4>(acc.data(), wd, t, black, out.data());
                    break;
            }
        }
        const int32_t row = dst_bottom ? hd - 1 - y : y;
        const int32_t put = rows::put_row(&dst, out.data(), row, 0, dst.BytesPerLine, false);
        if (put < 0) return put;
        if (static_cast<uint32_t>(put) != dst.BytesPerLine) return Z_ERR_FILE_WRITE;
        if (Status s = progress.row_done(); s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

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
    if (int32_t bx, by; whole_blocks(ws, hs, wd, hd, &bx, &by)) {
        return keep_black_blocks(src, dst, bx, by, t, black, progress);
    }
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
