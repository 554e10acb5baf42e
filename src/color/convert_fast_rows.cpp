// Scalar row kernels of the conversion fast paths, each with its vector part in front when the
// processor has one (convert_fast_simd.cpp).
//
//   swaps        swap_rb_24, swap_rb_32
//   24 <-> 32    convert_bgr24_to_bgra32, convert_bgra32_to_bgr24
//   gray         convert_bgr24_to_gray8, convert_bgra32_to_gray8
//   24 <-> 48    convert_bgr24_to_bgr48, convert_bgr48_to_bgr24
//   1-5-5-5      convert_x555_to_bgr24, convert_bgr24_to_x555
//   palettes     convert_index_to_bgr24, convert_index_to_bgra32
#include <cstring>
#include <utility>

#include "color/channel_math.h"
#include "color/convert_fast_rows.h"
#include "color/packed.h"
#include "platform/cpu.h"

namespace z::color {
namespace {

// Rows carry no alignment promise, so words go through memcpy; a cast to uint32_t* would break
// alignment and aliasing rules. On a little-endian host byte 0 lands in the low 8 bits.
inline uint32_t load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(uint8_t *p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Red and blue of a little-endian B, G, R(, A) word exchanged.
inline uint32_t swap_rb_word(uint32_t v) {
    // Bytes 1 and 3 (green and alpha) stay put while bytes 0 and 2 trade places: 0x44332211
    // becomes 0x44112233.
    return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

}  // namespace

void swap_rb_24(uint8_t *row, int32_t width) {
    // The vector part returns how many leading pixels it finished, and the scalar loop resumes
    // there. For width 12 it returns 10, leaving pixels 10 and 11.
    int32_t i = simd::have_avx2() ? simd::swap_rb_24(row, width) : 0;
    for (uint8_t *p = row + size_t(i) * 3; i < width; ++i, p += 3) std::swap(p[0], p[2]);
}

void swap_rb_32(uint8_t *row, int32_t width) {
    for (int32_t i = 0; i < width; ++i)
        store32(row + size_t(i) * 4, swap_rb_word(load32(row + size_t(i) * 4)));
}

void convert_bgr24_to_bgra32(uint8_t *row, int32_t width, bool swap, uint8_t alpha) {
    // The last pixels first, byte by byte: a word read there could pass the end of the row.
    const int32_t tail = width < 4 ? width : 4;
    const uint32_t a = uint32_t{alpha} << 24;
    // All three source bytes are read before the store, because for pixels 0 to 2 the four bytes
    // written overlap the three read.
    auto one = [&](int32_t i) {
        const uint8_t *s = row + size_t(i) * 3;
        const uint32_t v = s[0] | (uint32_t{s[1]} << 8) | (uint32_t{s[2]} << 16);
        store32(row + size_t(i) * 4, (swap ? swap_rb_word(v) : v) | a);
    };
    for (int32_t i = width - 1; i >= width - tail; --i) one(i);
    // The vector part ends at width - tail because its 16-byte loads read 4 bytes past their last
    // pixel; the tail keeps those bytes inside the row. For width 20, pixels 19 to 16 go first,
    // then one vector step covers 15 to 0 and returns 0.
    const int32_t low =
        simd::have_avx2() ? simd::bgr24_to_bgra32(row, width - tail, swap, alpha) : width - tail;
    for (int32_t i = low - 1; i >= 0; --i) one(i);
}

void convert_bgra32_to_bgr24(uint8_t *row, int32_t width, bool swap) {
    // The last vector step spills 4 bytes past its pixels. Its bound leaves at least two pixels to
    // this loop, whose 6 bytes cover the spill.
    int32_t i = simd::have_avx2() ? simd::bgra32_to_bgr24(row, width, swap) : 0;
    for (; i < width; ++i) {
        const uint32_t v = load32(row + size_t(i) * 4);
        const uint32_t c = swap ? swap_rb_word(v) : v;
        uint8_t *d = row + size_t(i) * 3;
        d[0] = uint8_t(c);
        d[1] = uint8_t(c >> 8);
        d[2] = uint8_t(c >> 16);
    }
}

void convert_bgr24_to_gray8(const uint8_t *src, uint8_t *dst, int32_t width, bool red_first) {
    const int r = red_first ? 0 : 2, b = 2 - r;
    int32_t i = simd::have_avx2() ? simd::bgr24_to_gray8(src, dst, width, red_first) : 0;
    for (; i < width; ++i) {
        const uint8_t *s = src + size_t(i) * 3;
        // This has to agree with the vector formula, (2R + 5G + B + 4) >> 3, or the gray would
        // shift where the two parts meet.
        dst[i] = gray8(s[r], s[1], s[b]);
    }
}

void convert_bgr24_to_gray8(uint8_t *row, int32_t width, bool red_first) {
    // One row can serve as both sides: pixel i writes byte i, while the next unread source byte is
    // 3i + 3.
    convert_bgr24_to_gray8(row, row, width, red_first);
}

void convert_bgra32_to_gray8(uint8_t *row, int32_t width, bool red_first) {
    const int r = red_first ? 0 : 2, b = 2 - r;
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t *s = row + size_t(i) * 4;
        row[i] = gray8(s[r], s[1], s[b]);
    }
}

void convert_bgr24_to_bgr48(uint8_t *row, int32_t width, bool swap) {
    int32_t low = width;
    // The vector part has no swapped form, so a swap runs wholly through the scalar loop.
    if (!swap && simd::have_avx2()) low = simd::bgr24_to_bgr48(row, width);
    for (int32_t i = low - 1; i >= 0; --i) {
        const uint8_t *s = row + size_t(i) * 3;
        // The channels are copied out first, since at pixel 0 the six bytes written cover the
        // three read.
        const uint8_t c0 = s[swap ? 2 : 0], c1 = s[1], c2 = s[swap ? 0 : 2];
        uint8_t *d = row + size_t(i) * 6;
        // Storing the byte twice gives c * 257 in either byte order: 0x80 becomes 0x8080.
        d[0] = d[1] = c0;
        d[2] = d[3] = c1;
        d[4] = d[5] = c2;
    }
}

void convert_bgr48_to_bgr24(uint8_t *row, int32_t width, bool swap) {
    int32_t i = !swap && simd::have_avx2() ? simd::bgr48_to_bgr24(row, width) : 0;
    for (; i < width; ++i) {
        const uint8_t *s = row + size_t(i) * 6;
        // Offsets 1, 3 and 5 are the high bytes of the little-endian channels. Low bytes are
        // dropped without rounding, so 0x12FF gives 0x12.
        const uint8_t c0 = s[swap ? 5 : 1], c1 = s[3], c2 = s[swap ? 1 : 5];
        uint8_t *d = row + size_t(i) * 3;
        d[0] = c0;
        d[1] = c1;
        d[2] = c2;
    }
}

void convert_x555_to_bgr24(uint8_t *row, int32_t width, bool src_red_first, bool dst_red_first) {
    const int32_t red_shift = src_red_first ? 0 : 10, blue_shift = 10 - red_shift;
    const int r = dst_red_first ? 0 : 2, b = 2 - r;
    const int32_t low =
        simd::have_avx2() ? simd::x555_to_bgr24(row, width, src_red_first, dst_red_first) : width;
    // Going down is what makes this work in place: pixel i writes from byte 3i up, and the words
    // still unread end at byte 2i - 1.
    for (int32_t i = low - 1; i >= 0; --i) {
        const uint32_t w = read_le16(row + size_t(i) * 2);
        uint8_t *d = row + size_t(i) * 3;
        // Bit 15 is ignored, as the destination has no alpha. With red_shift 10, 0x7C00 yields red
        // 31, widened to 255, and zero green and blue.
        const uint8_t red = widen_5_to_8((w >> red_shift) & 31),
                      green = widen_5_to_8((w >> 5) & 31),
                      blue = widen_5_to_8((w >> blue_shift) & 31);
        d[r] = red;
        d[1] = green;
        d[b] = blue;
    }
}

void convert_bgr24_to_x555(uint8_t *row, int32_t width, bool src_red_first, bool dst_red_first) {
    const int r = src_red_first ? 0 : 2, b = 2 - r;
    const int32_t red_shift = dst_red_first ? 0 : 10, blue_shift = 10 - red_shift;
    int32_t i =
        simd::have_avx2() ? simd::bgr24_to_x555(row, width, src_red_first, dst_red_first) : 0;
    for (; i < width; ++i) {
        const uint8_t *s = row + size_t(i) * 3;
        const uint32_t v = (narrow_8_to_5(s[r]) << red_shift) | (narrow_8_to_5(s[1]) << 5) |
                           (narrow_8_to_5(s[b]) << blue_shift);
        write_le16(row + size_t(i) * 2, v);
    }
}

void convert_index_to_bgr24(uint8_t *row, int32_t width, int32_t bits, const uint32_t *table) {
    auto put = [&](int32_t i, uint32_t c) {
        uint8_t *d = row + size_t(i) * 3;
        d[0] = uint8_t(c);
        d[1] = uint8_t(c >> 8);
        d[2] = uint8_t(c >> 16);
    };
    if (bits != 8) {
        // Several pixels share an index byte, yet it survives until its last reader: every pixel
        // after 0 writes at byte 3 or higher, above the indexes still to be read, and pixel 0 is
        // looked up before it is written.
        for (int32_t i = width - 1; i >= 0; --i) {
            put(i, table[read_bits(row, uint32_t(i), uint32_t(bits))]);
        }
        return;
    }
    // The pixels after the last group of four first; then groups from the top: four indexes read
    // as one word, twelve bytes written as three words that never reach past the group.
    const int32_t groups = width / 4;
    for (int32_t i = width - 1; i >= groups * 4; --i) put(i, table[row[i]]);
    int32_t g = groups;
    // Both vector parts step by multiples of 4 from a multiple of 4, so the division is exact. For
    // width 23, pixels 22 to 20 are done above, either part stops at pixel 4, and g becomes 1: one
    // group left.
    if (platform::use_avx512()) {
        g = simd::index8_to_bgr24_avx512(row, groups * 4, table) / 4;
    } else if (simd::have_avx2()) {
        g = simd::index8_to_bgr24(row, groups * 4, table) / 4;
    }
    for (--g; g >= 0; --g) {
        // All four indexes must be in k before the stores, because group 0 overwrites its own
        // index bytes.
        const uint32_t k = load32(row + size_t(g) * 4);
        const uint32_t c0 = table[k & 0xFF], c1 = table[(k >> 8) & 0xFF],
                       c2 = table[(k >> 16) & 0xFF], c3 = table[k >> 24];
        uint8_t *d = row + size_t(g) * 12;
        // The masks and shifts drop the fourth byte of each table word, which may hold alpha. The
        // 12 bytes split as c0 plus the first byte of c1, the rest of c1 plus two bytes of c2,
        // then the last of c2 plus c3.
        store32(d, (c0 & 0xFFFFFF) | (c1 << 24));
        store32(d + 4, ((c1 >> 8) & 0xFFFF) | (c2 << 16));
        store32(d + 8, ((c2 >> 16) & 0xFF) | (c3 << 8));
    }
}

void convert_index_to_bgra32(uint8_t *row, int32_t width, int32_t bits, const uint32_t *table) {
    if (bits == 8) {
        int32_t low = width;
        if (platform::use_avx512()) {
            low = simd::index8_to_bgra32_avx512(row, width, table);
        } else if (simd::have_avx2()) {
            low = simd::index8_to_bgra32(row, width, table);
        }
        // Pixel i writes bytes 4i to 4i + 3, and the unread indexes lie below byte i, so only the
        // downward order keeps them intact.
        for (int32_t i = low - 1; i >= 0; --i) store32(row + size_t(i) * 4, table[row[i]]);
        return;
    }
    for (int32_t i = width - 1; i >= 0; --i) {
        store32(row + size_t(i) * 4, table[read_bits(row, uint32_t(i), uint32_t(bits))]);
    }
}

}  // namespace z::color
