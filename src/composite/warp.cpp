// Z_CombineBitmapWarp: paints a source rectangle into a convex quadrilateral of a destination.
//
// Every destination pixel of the quadrilateral's bounding box is mapped back through the inverse
// projective map; pixels landing inside the source rectangle take the source pixel there
// (nearest), or a bilinear mix of its four neighbours in which neighbours outside the rectangle
// are the destination pixel itself, so edges blend into the destination. The source rectangle is
// read once into memory; each destination row is read, changed and written back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "color/packed.h"
#include "composite/warp_map.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"
#include "orvakit/composite.h"
#include "orvakit/geometry.h"
#include "orvakit/rows.h"
#include "platform/progress.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::composite {
namespace {

// A pixel of any depth as raw bits (bytes of 8-bit and wider depths in storage order).
uint64_t get_pixel(const uint8_t *row, uint32_t col, int32_t bpp) {
    if (bpp == 12) return color::read_gray12(row, col);
    if (bpp < 8) return color::read_bits(row, col, static_cast<uint32_t>(bpp));
    uint64_t v = 0;
    std::memcpy(&v, row + size_t{col} * (bpp / 8), bpp / 8);
    return v;
}

void put_pixel(uint8_t *row, uint32_t col, int32_t bpp, uint64_t v) {
    if (bpp == 12) return color::write_gray12(row, col, static_cast<uint32_t>(v));
    if (bpp < 8)
        return color::write_bits(row, col, static_cast<uint32_t>(bpp), static_cast<uint32_t>(v));
    std::memcpy(row + size_t{col} * (bpp / 8), &v, bpp / 8);
}

// How a pixel splits into interpolated channels.
struct ChannelLayout {
    int count;      // channels
    int width;      // bits per channel
    int stride;     // bits between channels
    uint64_t keep;  // bits taken from the destination pixel (bit 15 of 16-bit colour)
};

ChannelLayout layout_of(int32_t bpp, bool gray16) {
    switch (bpp) {
        case 1:
            return {1, 1, 1, 0};
        case 8:
            return {1, 8, 8, 0};
        case 12:
            return {1, 12, 12, 0};
        case 16:
            return gray16 ? ChannelLayout{1, 16, 16, 0} : ChannelLayout{3, 5, 5, 0x8000};
        case 24:
            return {3, 8, 8, 0};
        case 32:
            return {4, 8, 8, 0};
        case 48:
            return {3, 16, 16, 0};
        default:
            return {4, 16, 16, 0};
    }
}

// (1 - dx)(1 - dy) q1 + dx (1 - dy) q2 + (1 - dx) dy q3 + dx dy q4 per channel, truncated toward
// zero; one-bit pixels are set when the weighted sum reaches 0.5.
uint64_t blend(const ChannelLayout &l, const uint64_t q[4], double dx, double dy, uint64_t dest) {
    uint64_t out = dest & l.keep;
    const uint64_t mask = (uint64_t{1} << l.width) - 1;
    for (int c = 0; c < l.count; ++c) {
        const int shift = c * l.stride;
        const double v1 = static_cast<double>((q[0] >> shift) & mask);
        const double v2 = static_cast<double>((q[1] >> shift) & mask);
        const double v3 = static_cast<double>((q[2] >> shift) & mask);
        const double v4 = static_cast<double>((q[3] >> shift) & mask);
        double sum =
            (1 - dx) * (1 - dy) * v1 + dx * (1 - dy) * v2 + (1 - dx) * dy * v3 + dx * dy * v4;
        if (l.width == 1) sum = std::floor(sum + 0.5);
        out |= (static_cast<uint64_t>(sum) & mask) << shift;
    }
    return out;
}

struct Warp {
    BitmapHandle *dst, *src;
    WarpInverse inverse;
    int32_t left, top, width, height;  // the source rectangle, stored
    int32_t x0, x1, y0, y1;            // the destination bounding box, inclusive
    bool bilinear;
    std::vector<uint8_t> source;  // the rectangle's rows
    uint32_t source_stride;
};

// Reorders the points so that they name the source's stored corners (top-left, top-right,
// bottom-right, bottom-left in storage order).
void reorder_for_perspective(int32_t view, int32_t p[8]) {
    auto swap = [p](int a, int b) {
        std::swap(p[2 * a], p[2 * b]);
        std::swap(p[2 * a + 1], p[2 * b + 1]);
    };
    switch (view) {
        case 2:
            swap(0, 1), swap(2, 3);
            break;
        case 3:
            swap(0, 2), swap(1, 3);
            break;
        case 4:
            swap(0, 3), swap(1, 2);
            break;
        case 5:
            swap(1, 3);
            break;
        case 6:
            swap(0, 1), swap(2, 3), swap(1, 3);
            break;
        case 7:
            swap(0, 2);
            break;
        case 8:
            swap(0, 1), swap(2, 3), swap(0, 2);
            break;
        default:
            break;
    }
}

// Palettes match when both give as many entries for the source's Colors, with equal blue, green
// and red in each.
Status same_palettes(const BitmapHandle *dst, const BitmapHandle *src) {
    const uint32_t colors = std::min<uint32_t>(src->Colors, 256);
    std::vector<PaletteEntry> a(std::max<uint32_t>(colors, 1)), b(a.size());
    const uint32_t na = Z_GetBitmapPaletteEntries(src, 0, colors, a.data());
    const uint32_t nb = Z_GetBitmapPaletteEntries(dst, 0, colors, b.data());
    if (na != nb) return Z_ERR_INVALID_PARAMETER;
    for (uint32_t i = 0; i < na; ++i) {
        if (a[i].Blue != b[i].Blue || a[i].Green != b[i].Green || a[i].Red != b[i].Red) {
            return Z_ERR_INVALID_PARAMETER;
        }
    }
    return Z_SUCCESS;
}

Status check(BitmapHandle *dst, const int32_t *points, BitmapHandle *src, uint32_t flags) {
    if (dst == nullptr || !store::is_allocated(*dst) || src == nullptr ||
        !store::is_allocated(*src)) {
        return Z_ERR_NO_BITMAP;
    }
    if (dst->StructSize != Z_BITMAPHANDLE_SIZE || src->StructSize != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    if (flags > 1023 || points == nullptr || !strictly_convex(points))
        return Z_ERR_INVALID_PARAMETER;
    if (dst->BitsPerPixel != src->BitsPerPixel) return Z_ERR_INVALID_BPP;
    if (dst->BitsPerPixel <= 8) return same_palettes(dst, src);
    if (dst->BitsPerPixel == 16 && (dst->Order == Z_ORDER_GRAY) != (src->Order == Z_ORDER_GRAY)) {
        return Z_ERR_INVALID_PARAMETER;
    }
    return Z_SUCCESS;
}

// Points and the source rectangle in stored coordinates, the map, the bounding box.
Status set_up(Warp &w, const int32_t *given, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
              uint32_t flags) {
    int32_t p[8];
    std::copy(given, given + 8, p);
    reorder_for_perspective(w.src->ViewPerspective, p);
    for (int i = 0; i < 4; ++i) {
        const Status s = Z_PointToBitmap(w.dst, Z_VIEW_TOP_LEFT, &p[2 * i], &p[2 * i + 1]);
        if (s != Z_SUCCESS) return s;
    }
    int32_t ax = sx, ay = sy;
    int32_t bx =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{sx} + sw - 1, INT32_MIN, INT32_MAX));
    int32_t by =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{sy} + sh - 1, INT32_MIN, INT32_MAX));
    Status s = Z_PointToBitmap(w.src, Z_VIEW_TOP_LEFT, &ax, &ay);
    if (s == Z_SUCCESS) s = Z_PointToBitmap(w.src, Z_VIEW_TOP_LEFT, &bx, &by);
    if (s != Z_SUCCESS) return s;
    const int64_t left = std::min(ax, bx), top = std::min(ay, by);
    const int64_t width = std::abs(int64_t{ax} - bx) + 1, height = std::abs(int64_t{ay} - by) + 1;
    if (sw < 1 || sh < 1 || left < 0 || top < 0 || left + width > w.src->Width ||
        top + height > w.src->Height) {
        return Z_ERR_INVALID_PARAMETER;
    }
    w.left = static_cast<int32_t>(left), w.top = static_cast<int32_t>(top);
    w.width = static_cast<int32_t>(width), w.height = static_cast<int32_t>(height);
    for (int i = 0; i < 4; ++i) {
        if (p[2 * i] < 0 || p[2 * i] >= w.dst->Width || p[2 * i + 1] < 0 ||
            p[2 * i + 1] >= w.dst->Height) {
            return Z_ERR_INVALID_PARAMETER;
        }
    }
    if (!warp_inverse(p, &w.inverse)) return Z_ERR_INVALID_PARAMETER;
    w.x0 = std::min({p[0], p[2], p[4], p[6]}), w.x1 = std::max({p[0], p[2], p[4], p[6]});
    w.y0 = std::min({p[1], p[3], p[5], p[7]}), w.y1 = std::max({p[1], p[3], p[5], p[7]});

    const int32_t bpp = w.src->BitsPerPixel;
    const bool gray = w.src->Order == Z_ORDER_GRAY;
    w.bilinear = (flags & 1) != 0 && (bpp == 1 || bpp == 8 || bpp >= 12);
    if (gray && w.src->Lut != nullptr) w.bilinear = false;
    if (bpp == 8 && Z_IsGrayScaleBitmap(w.src) != 1) w.bilinear = false;
    return Z_SUCCESS;
}

Status load_source(Warp &w) {
    w.source_stride = w.src->BytesPerLine;
    w.source.resize(size_t{w.source_stride} * static_cast<uint32_t>(w.height));
    for (int32_t r = 0; r < w.height; ++r) {
        const int32_t got = Z_GetBitmapRow(w.src, w.source.data() + size_t{w.source_stride} * r,
                                           w.top + r, w.source_stride);
        if (got < 0) return got;
    }
    return Z_SUCCESS;
}

uint64_t source_pixel(const Warp &w, int64_t x, int64_t y) {
    return get_pixel(w.source.data() + size_t{w.source_stride} * static_cast<size_t>(y - w.top),
                     static_cast<uint32_t>(x), w.src->BitsPerPixel);
}

// floor() for finite values well inside the 64-bit range, without a library call.
inline double floor_fast(double v) {
    const double t = static_cast<double>(static_cast<int64_t>(v));
    return t > v ? t - 1 : t;
}

// The per-pixel map, with the row's term computed once: (k1 x + k2 y) + k3 keeps the formula's
// order of operations, so the results are the same bits as evaluating it whole.
struct RowMap {
    double ky[3];
    const WarpInverse &m;
    RowMap(const WarpInverse &inv, double y) : m(inv) {
        ky[0] = inv.k[1] * y, ky[1] = inv.k[4] * y, ky[2] = inv.k[7] * y;
    }
    void at(double x, double *u, double *v) const {
        const double w = m.k[6] * x + ky[2] + m.k[8];
        *u = (m.k[0] * x + ky[0] + m.k[2]) / w;
        *v = (m.k[3] * x + ky[1] + m.k[5]) / w;
    }
};

// Pixels of whole channels (8-bit gray, 24, 32 bits: bytes; 48, 64 bits: 16-bit words), with the
// pixel size known at compile time.
template <class T, int N>
void warp_row_channels(const Warp &w, int32_t y, uint8_t *row) {
    constexpr size_t kBytes = sizeof(T) * N;
    const RowMap map(w.inverse, y);
    const double wm1 = w.width - 1, hm1 = w.height - 1;
    const int64_t L = w.left, T0 = w.top, W = w.width, H = w.height;
    auto src = [&](int64_t sx, int64_t sy) {
        return w.source.data() + size_t{w.source_stride} * static_cast<size_t>(sy - T0) +
               static_cast<size_t>(sx) * kBytes;
    };
    for (int32_t x = w.x0; x <= w.x1; ++x) {
        double u, v;
        map.at(x, &u, &v);
        uint8_t *out = row + size_t{static_cast<uint32_t>(x)} * kBytes;
        if (!w.bilinear) {
            // floor(a) + L lies in L .. L + W - 1 exactly when 0 <= a < W (false for NaN).
            const double a = u * wm1 + 0.5, b = v * hm1 + 0.5;
            if (!(a >= 0 && a < W && b >= 0 && b < H)) continue;
            std::memcpy(out, src(static_cast<int64_t>(a) + L, static_cast<int64_t>(b) + T0),
                        kBytes);
            continue;
        }
        const double fx = u * wm1 + L, fy = v * hm1 + T0;
        if (!(fx > L - 1 && fx < L + W && fy > T0 - 1 && fy < T0 + H)) continue;
        const double ix = floor_fast(fx), iy = floor_fast(fy);
        const double dx = fx - ix, dy = fy - iy;
        const int64_t cx = static_cast<int64_t>(ix), cy = static_cast<int64_t>(iy);
        T here[N], q[4][N];
        std::memcpy(here, out, kBytes);
        for (int k = 0; k < 4; ++k) {
            const int64_t qx = cx + (k & 1), qy = cy + (k >> 1);
            const bool inside = qx >= L && qx < L + W && qy >= T0 && qy < T0 + H;
            std::memcpy(q[k], inside ? src(qx, qy) : out, kBytes);
        }
        const double w1 = (1 - dx) * (1 - dy), w2 = dx * (1 - dy), w3 = (1 - dx) * dy, w4 = dx * dy;
        T result[N];
        for (int c = 0; c < N; ++c) {
            const double sum = w1 * q[0][c] + w2 * q[1][c] + w3 * q[2][c] + w4 * q[3][c];
            result[c] = static_cast<T>(static_cast<uint32_t>(sum));
        }
        std::memcpy(out, result, kBytes);
    }
}

// Every other depth: pixels as raw bits, channels by layout.
void warp_row_packed(const Warp &w, int32_t y, uint8_t *row, const ChannelLayout &layout) {
    const int32_t bpp = w.dst->BitsPerPixel;
    const RowMap map(w.inverse, y);
    const double wm1 = w.width - 1, hm1 = w.height - 1;
    const int64_t L = w.left, T = w.top, W = w.width, H = w.height;
    for (int32_t x = w.x0; x <= w.x1; ++x) {
        double u, v;
        map.at(x, &u, &v);
        if (!w.bilinear) {
            const double a = u * wm1 + 0.5, b = v * hm1 + 0.5;
            if (!(a >= 0 && a < W && b >= 0 && b < H)) continue;
            put_pixel(row, static_cast<uint32_t>(x), bpp,
                      source_pixel(w, static_cast<int64_t>(a) + L, static_cast<int64_t>(b) + T));
            continue;
        }
        const double fx = u * wm1 + L, fy = v * hm1 + T;
        if (!(fx > L - 1 && fx < L + W && fy > T - 1 && fy < T + H)) continue;
        const double ix = floor_fast(fx), iy = floor_fast(fy);
        const int64_t cx = static_cast<int64_t>(ix), cy = static_cast<int64_t>(iy);
        const uint64_t here = get_pixel(row, static_cast<uint32_t>(x), bpp);
        uint64_t q[4];
        for (int k = 0; k < 4; ++k) {
            const int64_t qx = cx + (k & 1), qy = cy + (k >> 1);
            q[k] =
                (qx >= L && qx < L + W && qy >= T && qy < T + H) ? source_pixel(w, qx, qy) : here;
        }
        put_pixel(row, static_cast<uint32_t>(x), bpp, blend(layout, q, fx - ix, fy - iy, here));
    }
}

void warp_row(const Warp &w, int32_t y, uint8_t *row, const ChannelLayout &layout) {
    const bool gray16 = w.dst->Order == Z_ORDER_GRAY;
    switch (w.dst->BitsPerPixel) {
        case 8:
            return warp_row_channels<uint8_t, 1>(w, y, row);
        case 24:
            return warp_row_channels<uint8_t, 3>(w, y, row);
        case 32:
            return warp_row_channels<uint8_t, 4>(w, y, row);
        case 48:
            return warp_row_channels<uint16_t, 3>(w, y, row);
        case 64:
            return warp_row_channels<uint16_t, 4>(w, y, row);
        case 16:
            if (gray16) return warp_row_channels<uint16_t, 1>(w, y, row);
            return warp_row_packed(w, y, row, layout);
        default:
            return warp_row_packed(w, y, row, layout);
    }
}

Status run(Warp &w) {
    Status s = load_source(w);
    if (s != Z_SUCCESS) return s;
    std::vector<uint8_t> row(w.dst->BytesPerLine);
    const ChannelLayout layout = layout_of(w.dst->BitsPerPixel, w.dst->Order == Z_ORDER_GRAY);
    store::ScopedLock lock_dst(w.dst);
    platform::Progress progress(w.y1 - w.y0 + 1);
    s = progress.start();
    for (int32_t y = w.y0; s == Z_SUCCESS && y <= w.y1; ++y) {
        int32_t moved = Z_GetBitmapRow(w.dst, row.data(), y, w.dst->BytesPerLine);
        if (moved < 0) return moved;
        warp_row(w, y, row.data(), layout);
        moved = Z_PutBitmapRow(w.dst, row.data(), y, w.dst->BytesPerLine);
        if (moved < 0) return moved;
        s = progress.row_done();
    }
    return s;
}

}  // namespace

Status combine_bitmap_warp(BitmapHandle *dst, const int32_t *points, BitmapHandle *src, int32_t sx,
                           int32_t sy, int32_t sw, int32_t sh, uint32_t flags) {
    Status s = check(dst, points, src, flags);
    if (s != Z_SUCCESS) return s;
    Warp w{};
    w.dst = dst;
    w.src = src;
    s = set_up(w, points, sx, sy, sw, sh, flags);
    if (s != Z_SUCCESS) return s;
    return run(w);
}

}  // namespace z::composite

extern "C" {

Z_API Z_STATUS Z_CombineBitmapWarp(BitmapHandle *destination, const int32_t *points,
                                   BitmapHandle *source, int32_t source_x, int32_t source_y,
                                   int32_t source_width, int32_t source_height, uint32_t flags) {
    return z::guard_status([&] {
        return z::composite::combine_bitmap_warp(destination, points, source, source_x, source_y,
                                                 source_width, source_height, flags);
    });
}

}  // extern "C"
