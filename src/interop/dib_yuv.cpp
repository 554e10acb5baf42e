// YUV four-character codes: each code's sample layout decoded to 24-bit blue, green, red rows
// with one of the two forms of the BT.601 equations (divisions truncate toward zero, results are
// clamped to 0..255).
//
// Chroma siting: a pixel takes the chroma sample of the group it falls in (no interpolation).
// YUV frames are stored top-down; the first image line becomes the last stored row, so the bitmap
// shows upright with its bottom-left view perspective. The transparency bit of "Y41T" is ignored.
#include <cstring>

#include "interop/dib_format.h"
#include "orvakit/rows.h"

namespace z::interop {
namespace {

uint8_t clamp8(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

struct Planes {
    const uint8_t *y;
    const uint8_t *u;
    const uint8_t *v;
    uint32_t chroma_stride;
    int32_t sub;  // chroma subsampling in both directions
};

Planes planes_of(const DibInfo &d, const uint8_t *data) {
    const uint64_t w = static_cast<uint64_t>(d.width);
    const uint64_t luma = w * static_cast<uint64_t>(d.rows);
    const int32_t sub = d.yuv.layout == YuvLayout::Yvu9 ? 4 : 2;
    const uint64_t stride = w / sub;
    const uint64_t chroma = stride * ((static_cast<uint64_t>(d.rows) + sub - 1) / sub);
    const uint8_t *first = data + luma;
    const uint8_t *second = first + chroma;
    const bool u_first = d.yuv.layout == YuvLayout::I420;
    return Planes{data, u_first ? first : second, u_first ? second : first,
                  static_cast<uint32_t>(stride), sub};
}

// Y, U and V of pixel x in a packed line.
void packed_sample(YuvLayout layout, const uint8_t *line, int32_t x, int32_t *y, int32_t *u,
                   int32_t *v) {
    switch (layout) {
        case YuvLayout::Yuy2: {
            const uint8_t *g = line + 4 * (x / 2);
            *y = g[(x & 1) * 2], *u = g[1], *v = g[3];
            return;
        }
        case YuvLayout::Uyvy: {
            const uint8_t *g = line + 4 * (x / 2);
            *y = g[1 + (x & 1) * 2], *u = g[0], *v = g[2];
            return;
        }
        case YuvLayout::Yvyu: {
            const uint8_t *g = line + 4 * (x / 2);
            *y = g[(x & 1) * 2], *u = g[3], *v = g[1];
            return;
        }
        case YuvLayout::Y41p: {
            // U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7
            static constexpr uint8_t kLuma[8] = {1, 3, 5, 7, 8, 9, 10, 11};
            const uint8_t *g = line + 12 * (x / 8);
            const int32_t i = x & 7;
            *y = g[kLuma[i]];
            *u = g[i < 4 ? 0 : 4];
            *v = g[i < 4 ? 2 : 6];
            return;
        }
        case YuvLayout::Y211: {
            // Y0 U Y2 V: luma at every second pixel, chroma at every fourth
            const uint8_t *g = line + 4 * (x / 4);
            *y = g[(x & 2) ? 2 : 0], *u = g[1], *v = g[3];
            return;
        }
        default:
            *y = *u = *v = 0;
    }
}

uint64_t packed_line_bytes(const DibInfo &d) {
    const uint64_t w = static_cast<uint64_t>(d.width);
    switch (d.yuv.layout) {
        case YuvLayout::Y41p:
            return w / 8 * 12;
        case YuvLayout::Y211:
            return w;
        default:
            return 2 * w;
    }
}

bool is_planar(YuvLayout l) {
    return l == YuvLayout::Yvu9 || l == YuvLayout::I420 || l == YuvLayout::Yv12;
}

}  // namespace

void yuv_to_bgr_video(int32_t y, int32_t u, int32_t v, uint8_t out[3]) {
    const int32_t c = 1164 * (y - 16);
    out[2] = clamp8((c + 1596 * (v - 128)) / 1000);
    out[1] = clamp8((c - 391 * (u - 128) - 813 * (v - 128)) / 1000);
    out[0] = clamp8((c + 2018 * (u - 128)) / 1000);
}

void yuv_to_bgr_full(int32_t y, int32_t u, int32_t v, uint8_t out[3]) {
    out[2] = clamp8(y + (1402 * (v - 128) + 500) / 1000);
    out[1] = clamp8(y + (-344 * (u - 128) - 714 * (v - 128) + 500) / 1000);
    out[0] = clamp8(y + (1772 * (u - 128) + 500) / 1000);
}

Status decode_yuv(const DibInfo &d, const uint8_t *data, BitmapHandle &bm, uint8_t *row) {
    auto convert = d.yuv.full_range ? yuv_to_bgr_full : yuv_to_bgr_video;
    const bool planar = is_planar(d.yuv.layout);
    const Planes pl = planar ? planes_of(d, data) : Planes{};
    const uint64_t line_bytes = planar ? 0 : packed_line_bytes(d);
    std::memset(row, 0, bm.BytesPerLine);
    for (int32_t line = 0; line < d.rows; ++line) {
        for (int32_t x = 0; x < d.width; ++x) {
            int32_t y, u, v;
            if (planar) {
                const uint64_t c = uint64_t(line / pl.sub) * pl.chroma_stride + x / pl.sub;
                y = pl.y[uint64_t(line) * uint64_t(d.width) + x];
                u = pl.u[c];
                v = pl.v[c];
            } else {
                packed_sample(d.yuv.layout, data + uint64_t(line) * line_bytes, x, &y, &u, &v);
            }
            convert(y, u, v, row + 3 * x);
        }
        const int32_t r = Z_PutBitmapRow(&bm, row, d.rows - 1 - line, bm.BytesPerLine);
        if (r < 0) return r;
    }
    return Z_SUCCESS;
}

}  // namespace z::interop
