// Quarter and half turns of packed blocks in plain buffers.
//
// Contents:
//   byte depths     turn_tiles (square tiles per pixel size)
//   1 and 4 bits    kSpreadNibble, gather_1bpp, turn_1bpp, turn_4bpp
//   other depths    turn_fields (per pixel, 2, 3, 5, 6, 7 and 12 bits)
//   entry points    turn_scratch_bytes, turn_block, rotate_buffer_90, rotate_buffer_180
#include "geometry/turn_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "color/packed.h"
#include "geometry/mirror_line.h"
#include "geometry/scratch.h"
#include "platform/checked.h"

namespace z::geometry {
namespace {

// ---- Byte depths ------------------------------------------------------------------------------

// Tiles of kTile destination columns by kTileX destination rows: a tile's source rows and
// destination rows stay in the first-level cache while it is turned, and each destination row
// piece covers whole cache lines but for its ends (64 columns: 3 lines at 24 bits; 32 columns
// measured 1.5x slower on a 4000 x 3000 picture, wider tiles no faster). Tiles go along destination
// rows from column 0 on, and each destination row piece is written forwards; 3- and 6-byte pixels
// are moved with one 4- or 8-byte load and store, the extra bytes landing on the next pixel, which
// is written after it (the last pixel of a destination row, and any pixel at the end of a source
// row, are copied exactly, so nothing outside the pixels is read or written).
template <size_t B>
struct Move {
    static constexpr size_t kWide = B == 3 ? 4 : B == 6 ? 8 : B;
    static void exact(uint8_t *d, const uint8_t *s) { std::memcpy(d, s, B); }
    static void wide(uint8_t *d, const uint8_t *s) {
        uint8_t v[kWide];
        std::memcpy(v, s, kWide);
        std::memcpy(d, v, kWide);
    }
};

template <size_t B, bool kClockwise>
void turn_tiles(const uint8_t *src, size_t sstride, uint8_t *dst, size_t dstride, uint32_t w,
                uint32_t h) {
    constexpr uint32_t kTile = 64;
    constexpr uint32_t kTileX = B <= 2 ? 64 : 32;
    const ptrdiff_t step =
        kClockwise ? -static_cast<ptrdiff_t>(sstride) : static_cast<ptrdiff_t>(sstride);
    for (uint32_t c0 = 0; c0 < h; c0 += kTile) {
        const uint32_t c1 = std::min(h, c0 + kTile);
        const uint32_t first_row = kClockwise ? h - 1 - c0 : c0;
        const uint32_t n = c1 - c0;
        const uint32_t wide_n = n - (c1 == h ? 1 : 0);
        for (uint32_t x0 = 0; x0 < w; x0 += kTileX) {
            const uint32_t x1 = std::min(w, x0 + kTileX);
            for (uint32_t x = x0; x < x1; ++x) {
                const uint8_t *s = src + size_t{first_row} * sstride + size_t{x} * B;
                uint8_t *d = dst + size_t{kClockwise ? x : w - 1 - x} * dstride + size_t{c0} * B;
                uint32_t i = 0;
                if (Move<B>::kWide != B && x + 1 == w) {
                    // The last pixel of a source row: a wide load would read past it.
                } else {
                    for (; i < wide_n; ++i, s += step, d += B) Move<B>::wide(d, s);
                }
                for (; i < n; ++i, s += step, d += B) Move<B>::exact(d, s);
            }
        }
    }
}

template <size_t B>
void turn_bytes(const uint8_t *src, size_t sstride, uint8_t *dst, size_t dstride, uint32_t w,
                uint32_t h, bool cw) {
    if (cw) {
        turn_tiles<B, true>(src, sstride, dst, dstride, w, h);
    } else {
        turn_tiles<B, false>(src, sstride, dst, dstride, w, h);
    }
}

// ---- 1 and 4 bits -----------------------------------------------------------------------------

// Nibble n (pixel 0 in bit 3) spread over four bytes, byte k holding 1 when pixel k is set; shifted
// by 7 - t it sets the bit of gathered row t in the four columns' bytes.
constexpr std::array<uint32_t, 16> make_spread() {
    std::array<uint32_t, 16> t{};
    for (uint32_t n = 0; n < 16; ++n) {
        for (uint32_t k = 0; k < 4; ++k) {
            if (n & (8u >> k)) t[n] |= 1u << (8 * k);
        }
    }
    return t;
}
constexpr std::array<uint32_t, 16> kSpreadNibble = make_spread();

inline void or_u32(uint8_t *p, uint32_t v) {
    uint32_t x;
    std::memcpy(&x, p, 4);
    x |= v;
    std::memcpy(p, &x, 4);
}

// Destination byte m of every destination row gathers the source rows of destination columns
// 8m .. 8m + 7 (1 bit) or 2m, 2m + 1 (4 bits): clockwise source rows h - 1 - j, counterclockwise
// rows j. Returns the source row of destination column j, or -1 past the block.
inline int64_t source_row_of(uint64_t j, uint32_t h, bool cw) {
    if (j >= h) return -1;
    return cw ? int64_t{h} - 1 - static_cast<int64_t>(j) : static_cast<int64_t>(j);
}

// Writes the gathered bytes (group-major, `groups` groups of `gw` bytes) as bytes m0 .. m0 +
// groups - 1 of every destination row.
void write_gathered(const uint8_t *g, size_t gw, uint32_t groups, uint8_t *dst, size_t dstride,
                    uint32_t w, uint64_t m0, bool cw) {
    for (uint32_t x = 0; x < w; ++x) {
        uint8_t *d = dst + size_t{cw ? x : w - 1 - x} * dstride + m0;
        for (uint32_t k = 0; k < groups; ++k) d[k] = g[k * gw + x];
    }
}

// Eight groups of eight rows (64 destination columns) per pass.
void turn_1bpp(const uint8_t *src, size_t sstride, uint8_t *dst, size_t dstride, uint32_t w,
               uint32_t h, bool cw, uint8_t *g) {
    const size_t gw = (size_t{w} + 7) / 8 * 8;
    const size_t src_bytes = (size_t{w} + 7) / 8;
    const uint64_t dst_bytes = (uint64_t{h} + 7) / 8;
    for (uint64_t m0 = 0; m0 < dst_bytes; m0 += 8) {
        const auto groups = static_cast<uint32_t>(std::min<uint64_t>(8, dst_bytes - m0));
        std::memset(g, 0, gw * groups);
        for (uint32_t k = 0; k < groups; ++k) {
            uint8_t *gk = g + k * gw;
            for (uint32_t t = 0; t < 8; ++t) {
                const int64_t row = source_row_of((m0 + k) * 8 + t, h, cw);
                if (row < 0) break;
                const uint8_t *s = src + static_cast<size_t>(row) * sstride;
                const uint32_t shift = 7 - t;
                for (size_t i = 0; i < src_bytes; ++i) {
                    const uint8_t v = s[i];
                    if (v == 0) continue;
                    or_u32(gk + 8 * i, kSpreadNibble[v >> 4] << shift);
                    or_u32(gk + 8 * i + 4, kSpreadNibble[v & 15] << shift);
                }
            }
        }
        write_gathered(g, gw, groups, dst, dstride, w, m0, cw);
    }
}

// Sixteen groups of two rows (32 destination columns) per pass; the first row of a group is the
// high nibble.
void turn_4bpp(const uint8_t *src, size_t sstride, uint8_t *dst, size_t dstride, uint32_t w,
               uint32_t h, bool cw, uint8_t *g) {
    const size_t gw = (size_t{w} + 1) / 2 * 2;
    const size_t src_bytes = (size_t{w} + 1) / 2;
    const uint64_t dst_bytes = (uint64_t{h} + 1) / 2;
    for (uint64_t m0 = 0; m0 < dst_bytes; m0 += 16) {
        const auto groups = static_cast<uint32_t>(std::min<uint64_t>(16, dst_bytes - m0));
        std::memset(g, 0, gw * groups);
        for (uint32_t k = 0; k < groups; ++k) {
            uint8_t *gk = g + k * gw;
            for (uint32_t t = 0; t < 2; ++t) {
                const int64_t row = source_row_of((m0 + k) * 2 + t, h, cw);
                if (row < 0) break;
                const uint8_t *s = src + static_cast<size_t>(row) * sstride;
                if (t == 0) {
                    for (size_t i = 0; i < src_bytes; ++i) {
                        gk[2 * i] = static_cast<uint8_t>(s[i] & 0xF0);
                        gk[2 * i + 1] = static_cast<uint8_t>(s[i] << 4);
                    }
                } else {
                    for (size_t i = 0; i < src_bytes; ++i) {
                        gk[2 * i] |= static_cast<uint8_t>(s[i] >> 4);
                        gk[2 * i + 1] |= static_cast<uint8_t>(s[i] & 0x0F);
                    }
                }
            }
        }
        write_gathered(g, gw, groups, dst, dstride, w, m0, cw);
    }
}

// ---- Other depths -----------------------------------------------------------------------------

void turn_fields(const uint8_t *src, size_t sstride, uint8_t *dst, size_t dstride, uint32_t w,
                 uint32_t h, int32_t bpp, bool cw) {
    const bool gray12 = bpp == 12;
    const auto b = static_cast<uint32_t>(bpp);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t *s = src + size_t{y} * sstride;
        const uint32_t col = cw ? h - 1 - y : y;
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t *d = dst + size_t{cw ? x : w - 1 - x} * dstride;
            if (gray12) {
                color::write_gray12(d, col, color::read_gray12(s, x));
            } else {
                color::write_bits(d, col, b, color::read_bits(s, x, b));
            }
        }
    }
}

}  // namespace

// ---- Entry points -------------------------------------------------------------------------------

uint64_t turn_scratch_bytes(uint32_t width, int32_t bpp) {
    if (bpp == 1) return (uint64_t{width} + 7) / 8 * 8 * 8;
    if (bpp == 4) return (uint64_t{width} + 1) / 2 * 2 * 16;
    return 0;
}

void turn_block(const uint8_t *src, size_t src_stride, uint8_t *dst, size_t dst_stride,
                uint32_t width, uint32_t height, int32_t bpp, bool clockwise, uint8_t *scratch) {
    if (width == 0 || height == 0) return;
    switch (bpp) {
        case 1:
            return turn_1bpp(src, src_stride, dst, dst_stride, width, height, clockwise, scratch);
        case 4:
            return turn_4bpp(src, src_stride, dst, dst_stride, width, height, clockwise, scratch);
        case 8:
            return turn_bytes<1>(src, src_stride, dst, dst_stride, width, height, clockwise);
        case 16:
            return turn_bytes<2>(src, src_stride, dst, dst_stride, width, height, clockwise);
        case 24:
            return turn_bytes<3>(src, src_stride, dst, dst_stride, width, height, clockwise);
        case 32:
            return turn_bytes<4>(src, src_stride, dst, dst_stride, width, height, clockwise);
        case 48:
            return turn_bytes<6>(src, src_stride, dst, dst_stride, width, height, clockwise);
        case 64:
            return turn_bytes<8>(src, src_stride, dst, dst_stride, width, height, clockwise);
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
        case 12:
            return turn_fields(src, src_stride, dst, dst_stride, width, height, bpp, clockwise);
        default:
            return;
    }
}

namespace {

// Row lengths of both buffers, false when a buffer could not be addressed.
bool buffer_strides(int32_t width, int32_t height, int32_t bpp, size_t *out_src, size_t *out_dst) {
    const uint64_t s = row_bytes64(width, bpp);
    const uint64_t d = row_bytes64(height, bpp);
    uint64_t total = 0;
    if (!checked_mul<uint64_t>(s, static_cast<uint64_t>(height), &total) || total > SIZE_MAX / 2 ||
        !checked_mul<uint64_t>(d, static_cast<uint64_t>(width), &total) || total > SIZE_MAX / 2) {
        return false;
    }
    *out_src = static_cast<size_t>(s);
    *out_dst = static_cast<size_t>(d);
    return true;
}

}  // namespace

Status rotate_buffer_90(const uint8_t *src, uint8_t *dst, bool clockwise, int32_t width,
                        int32_t height, int32_t bpp) {
    if (width < 0 || height < 0 || !turnable_bpp(bpp)) return Z_ERR_INVALID_PARAMETER;
    size_t sstride = 0, dstride = 0;
    if (!buffer_strides(width, height, bpp, &sstride, &dstride)) return Z_ERR_INVALID_PARAMETER;
    if (width == 0 || height == 0) return Z_SUCCESS;
    const uint64_t scratch_bytes = turn_scratch_bytes(static_cast<uint32_t>(width), bpp);
    std::unique_ptr<uint8_t[]> scratch;
    if (scratch_bytes != 0) {
        scratch = make_scratch(scratch_bytes);
        if (scratch == nullptr) return Z_ERR_NO_MEMORY;
    }
    turn_block(src, sstride, dst, dstride, static_cast<uint32_t>(width),
               static_cast<uint32_t>(height), bpp, clockwise, scratch.get());
    return Z_SUCCESS;
}

Status rotate_buffer_180(const uint8_t *src, uint8_t *dst, int32_t width, int32_t height,
                         int32_t bpp) {
    if (width < 0 || height < 0 || !turnable_bpp(bpp)) return Z_ERR_INVALID_PARAMETER;
    size_t stride = 0, unused = 0;
    if (!buffer_strides(width, height, bpp, &stride, &unused)) return Z_ERR_INVALID_PARAMETER;
    if (height == 0 || width == 0) return Z_SUCCESS;
    const auto h = static_cast<size_t>(height);
    if (src == dst) {
        for (size_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
            std::swap_ranges(dst + top * stride, dst + (top + 1) * stride, dst + bottom * stride);
            mirror_line(dst + top * stride, width, bpp);
            mirror_line(dst + bottom * stride, width, bpp);
        }
        if (h % 2 == 1) mirror_line(dst + (h / 2) * stride, width, bpp);
        return Z_SUCCESS;
    }
    for (size_t r = 0; r < h; ++r) {
        uint8_t *line = dst + (h - 1 - r) * stride;
        std::memcpy(line, src + r * stride, stride);
        mirror_line(line, width, bpp);
    }
    return Z_SUCCESS;
}

}  // namespace z::geometry
