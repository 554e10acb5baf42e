// Every source layout into every other (deep gray pairs aside, see convert_cases_test.cpp) on
// seeded random rows, against the conversion rules restated pixel by pixel: decoding, channel
// widening and narrowing, gray levels, alpha rules, bit 15, order-5 transforms and nearest-colour
// indexes.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "convert_test_support.h"

using convert_test::Layout;

namespace {

// Depth and order pairs. Depth 0 is gray bytes, order 2 marks gray at 12 and 16 bits, and order 5
// means the channels have gone through a matrix.
const Layout kLayouts[] = {
    {1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 0},  {7, 0},  {8, 0},  {0, 0},  {12, 2},
    {16, 2}, {16, 0}, {16, 1}, {24, 0}, {24, 1}, {24, 5}, {32, 0}, {32, 1}, {48, 0},
    {48, 1}, {48, 5}, {64, 0}, {64, 1},
};

// Reads back what put_pixel writes, returning the raw value without interpreting it. Depths 1 to 7
// are an MSB-first stream in which a pixel may cross bytes: pixel 2 at 3 bits takes bits 6, 7 and
// 8.
uint64_t get_pixel(const std::vector<uint8_t> &row, int32_t bits, size_t i) {
    if (bits >= 1 && bits <= 7) {
        uint64_t v = 0;
        for (int32_t k = 0; k < bits; ++k) {
            const size_t bit = i * bits + k;
            v = (v << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return v;
    }
    if (bits == 12) {
        const uint8_t *p = &row[(i / 2) * 3];
        // Two pixels share three bytes. From 0x34 0x52 0x67 the even pixel is 0x234 and the odd
        // one 0x675.
        return i % 2 == 0 ? p[0] | ((p[1] & 0x0Fu) << 8) : (p[1] >> 4) | (uint32_t{p[2]} << 4);
    }
    const size_t bytes = size_t(convert_test::stored_bits(bits) / 8);
    uint64_t v = 0;
    for (size_t k = 0; k < bytes; ++k) v |= uint64_t{row[i * bytes + k]} << (8 * k);
    return v;
}

// The weights add up to 8 and the 4 rounds to nearest, so gray input keeps its level: white gives
// (8 * 255 + 4) >> 3 = 255. Pure red gives (510 + 4) >> 3 = 64. It works on 8-bit and 16-bit
// channels alike.
uint32_t gray(uint32_t r, uint32_t g, uint32_t b) {
    return (2 * r + 5 * g + b + 4) >> 3;
}

int64_t clamp(int64_t v, int64_t max) {
    return v < 0 ? 0 : v > max ? max : v;
}

// A decoded source pixel: 16-bit channels (8-bit sources times 257) and what it says about alpha.
struct Pixel {
    uint32_t r, g, b;  // 16-bit
    // kNone is zero, so a value-initialised Pixel has no alpha of its own, and only then does the
    // fill setting decide.
    enum { kNone, kAlpha8, kAlpha16, kBit15 } alpha;
    uint32_t a;                 // alpha byte, alpha word, or bit 15 (0/1)
    bool gray_level;            // a plain gray source (gray bytes, 12/16-bit gray)
    // Matters for 12-bit and 16-bit gray destinations, where encode weighs the full 16-bit
    // channels instead of their top bytes.
    bool deep_channels;         // 48/64-bit source: 16-bit channels are significant
    const PaletteEntry *entry;  // palette source
};

// Needs the destination as well, because it decides how many bits of a gray sample are kept and
// whether an order-5 source goes through the inverse matrix.
Pixel decode(const Layout &s, const Layout &d, uint64_t v) {
    Pixel p{};
    auto set8 = [&](uint32_t r, uint32_t g, uint32_t b) {
        // Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and encode's shift by 8
        // returns exactly the original.
        p.r = r * 257;
        p.g = g * 257;
        p.b = b * 257;
    };
    const bool dst48 = d.bits == 48 || d.bits == 64;
    if (s.bits >= 1 && s.bits <= 8) {
        p.entry = &Z_IntGetFixedPalette(s.bits)[v];
        set8(p.entry->Red, p.entry->Green, p.entry->Blue);
    } else if (s.bits == 0) {
        set8(uint32_t(v), uint32_t(v), uint32_t(v));
        p.gray_level = true;
    } else if (s.bits == 12 || (s.bits == 16 && s.order == 2)) {
        // No window: 48/64-bit destinations take the sample at 16 bits, all others its top 8.
        const uint32_t mask = dst48 ? (1u << (s.bits < 16 ? s.bits : 16)) - 1 : 255;
        const uint32_t shift = dst48 ? 0 : s.bits - 8;
        const uint32_t w = uint32_t(v >> shift) & mask;
        if (dst48) {
            // Stretches 12 bits to the full 16-bit range: 0xABC is 2748, and 2748 * 65535 / 4095
            // gives 43978, or 0xABCA. For an 8-bit destination the same sample is just 0xAB.
            const uint32_t c = mask == 65535 ? w : w * 65535 / mask;
            p.r = p.g = p.b = c;
        } else {
            set8(w, w, w);
        }
        p.gray_level = true;
    } else if (s.bits == 16) {
        // The top bits are repeated at the bottom so that 31 reaches 255 and not 248. 16 becomes
        // 132, and shifting right by 3 gives 16 again.
        auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
        const uint32_t lo = five(v & 31), mid = five((v >> 5) & 31), hi = five((v >> 10) & 31);
        if (s.order == 0) {
            set8(lo, mid, hi);
        } else {
            set8(hi, mid, lo);
        }
        p.alpha = Pixel::kBit15;
        p.a = uint32_t(v >> 15) & 1;
    } else {
        const bool wide = s.bits == 48 || s.bits == 64;
        const int32_t cb = wide ? 16 : 8;
        const uint64_t m = (uint64_t{1} << cb) - 1;
        int64_t c0 = int64_t(v & m), c1 = int64_t((v >> cb) & m), c2 = int64_t((v >> 2 * cb) & m);
        if (s.order == 5 && d.order != 5) {
            const int64_t max = int64_t(m);
            // Each row needs all three old channels, so results go to new variables first. Sums
            // can be negative, hence the signed type and the clamp. This row's weights add up to
            // 8191, so 16-bit white gives 65527 here, while 8-bit white still rounds to 255.
            const int64_t n0 = clamp((9467 * c0 - 1151 * c1 - 125 * c2 + 4095) / 8192, max);
            const int64_t n1 = clamp((-305 * c0 + 10232 * c1 - 1735 * c2 + 4095) / 8192, max);
            const int64_t n2 = clamp((-2156 * c0 - 6498 * c1 + 16846 * c2 + 4095) / 8192, max);
            c0 = n0;
            c1 = n1;
            c2 = n2;
        }
        const int64_t red = s.order == 0 ? c0 : c2, blue = s.order == 0 ? c2 : c0;
        if (wide) {
            p.r = uint32_t(red);
            p.g = uint32_t(c1);
            p.b = uint32_t(blue);
            p.deep_channels = true;
        } else {
            set8(uint32_t(red), uint32_t(c1), uint32_t(blue));
        }
        if (s.bits == 32) {
            p.alpha = Pixel::kAlpha8;
            p.a = uint32_t(v >> 24) & 0xFF;
        } else if (s.bits == 64) {
            p.alpha = Pixel::kAlpha16;
            p.a = uint32_t(v >> 48) & 0xFFFF;
        }
    }
    return p;
}

uint64_t encode(const Layout &d, const Pixel &p, bool fill) {
    // Narrowing drops the low byte without rounding: 0x12FF becomes 0x12.
    const uint32_t r8 = p.r >> 8, g8 = p.g >> 8, b8 = p.b >> 8;
    if (d.bits >= 1 && d.bits <= 8) {
        const PaletteEntry *pal = Z_IntGetFixedPalette(d.bits);
        const uint32_t n = 1u << d.bits;
        // The expected index comes from the library's own search, so this test checks which colour
        // is looked up, not the search itself.
        if (p.entry) return Z_FindPaletteIndex(pal, n, p.entry->Red, p.entry->Green, p.entry->Blue);
        if (p.gray_level) return Z_FindPaletteIndex(pal, n, r8, r8, r8);
        return Z_FindPaletteIndex(pal, n, r8, g8, b8);
    }
    if (d.bits == 0) return gray(r8, g8, b8);
    if (d.bits == 12 || (d.bits == 16 && d.order == 2)) {
        // Deep sources are weighed at 16 bits and then cut, a shift by 4 for 12-bit gray. The
        // others are weighed at 8 bits and stretched: level 128 becomes 128 * 4095 / 255 = 2055.
        if (p.deep_channels) return gray(p.r, p.g, p.b) >> (16 - d.bits);
        const uint32_t g = gray(r8, g8, b8);
        return g * ((1u << d.bits) - 1) / 255;
    }
    // The fill setting is only the starting value. A source that carries alpha or bit 15 replaces
    // it below, even with zero.
    uint32_t a8 = fill ? 0xFF : 0, a16 = fill ? 0xFFFF : 0;
    if (p.alpha == Pixel::kAlpha8) {
        a8 = p.a;
        a16 = p.a * 257;
    } else if (p.alpha == Pixel::kAlpha16) {
        a8 = p.a >> 8;
        a16 = p.a;
    } else if (p.alpha == Pixel::kBit15) {
        a8 = p.a ? 0xFF : 0;
        a16 = p.a ? 0xFFFF : 0;
    }
    if (d.bits == 16) {
        const uint32_t lo = (d.order == 0 ? r8 : b8) >> 3, hi = (d.order == 0 ? b8 : r8) >> 3;
        // Alpha 128 sets the bit and 127 does not. Alpha from a 64-bit source and the fill setting
        // leave it clear.
        const bool bit15 = (p.alpha == Pixel::kAlpha8 && p.a > 127) ||
                           (p.alpha == Pixel::kBit15 && p.a);
        return lo | ((g8 >> 3) << 5) | (hi << 10) | (bit15 ? 0x8000u : 0u);
    }
    const bool wide = d.bits == 48 || d.bits == 64;
    const int32_t cb = wide ? 16 : 8;
    int64_t c0 = wide ? p.b : b8, c1 = wide ? p.g : g8, c2 = wide ? p.r : r8;
    if (d.order == 0) std::swap(c0, c2);
    if (d.order == 5) {
        const int64_t max = wide ? 65535 : 255;
        // Sums cannot be negative here, but they can overshoot: this row adds up to 8193, so
        // 16-bit white gives 65543. Without the clamp the excess would spill into the next channel
        // when the words are joined.
        const int64_t n0 = clamp((7151 * c0 + 897 * c1 + 145 * c2 + 4095) >> 13, max);
        const int64_t n1 = clamp((394 * c0 + 7067 * c1 + 731 * c2 + 4095) >> 13, max);
        const int64_t n2 = clamp((1067 * c0 + 2841 * c1 + 4284 * c2 + 4095) >> 13, max);
        c0 = n0;
        c1 = n1;
        c2 = n2;
    }
    uint64_t out = uint64_t(c0) | uint64_t(c1) << cb | uint64_t(c2) << 2 * cb;
    if (d.bits == 32) out |= uint64_t{a8} << 24;
    if (d.bits == 64) out |= uint64_t{a16} << 48;
    return out;
}

// Such pairs are left out because decode would keep only the top 8 bits of the sample, while the
// 12 to 16 to 12 round trip needs all of them.
bool deep_gray(const Layout &l) {
    return l.bits == 12 || (l.bits == 16 && l.order == 2);
}

// Order 5 can be produced only from 24-bit and 48-bit sources. The matrix test checks the error
// for the other sources, so here they are just skipped.
bool refused(const Layout &s, const Layout &d) {
    return d.order == 5 && s.bits != 24 && s.bits != 48;
}

TEST(ConvertReference, RandomRowsEveryPair) {
    uint32_t seed = 7;
    for (const Layout &s : kLayouts) {
        for (const Layout &d : kLayouts) {
            if ((deep_gray(s) && deep_gray(d)) || refused(s, d)) continue;
            // Order 5 on both sides passes the values unchanged: only from a plain source.
            if (s.order == 5 && d.order == 5) continue;
            for (const int32_t width : {1, 5, 300}) {
                std::mt19937 rng(++seed);
                std::vector<uint8_t> row = convert_test::make_row(width, s.bits, d.bits);
                const size_t src_bytes = (size_t(width) * convert_test::stored_bits(s.bits) + 7) / 8;
                for (size_t i = 0; i < src_bytes; ++i) row[i] = uint8_t(rng());
                // Each pair that runs uses three seeds, one per width, so it meets all three
                // settings: no flag at width 1, fill at 5 and opaque at 300.
                const uint32_t flags =
                    (seed % 3 == 0 ? Z_CONVERT_ALPHA_FILL : 0) |
                    (seed % 3 == 1 ? Z_CONVERT_ALPHA_OPAQUE : 0);
                // Pixels are read from the untouched row and written to this copy, so wider output
                // cannot overwrite pixels still to be read. Pad bits and bytes beyond the output
                // keep their old values, and the conversion must leave them alone too.
                std::vector<uint8_t> expected = row;
                for (int32_t i = 0; i < width; ++i) {
                    const Pixel p = decode(s, d, get_pixel(row, s.bits, size_t(i)));
                    // Both flags count as fill, so they are expected to give the same alpha.
                    convert_test::put_pixel(expected, d.bits, size_t(i), encode(d, p, flags != 0));
                }
                ASSERT_EQ(Z_ConvertBufferExt(row.data(), width, s.bits, d.bits, s.order, d.order,
                                             nullptr, nullptr, flags, -1, -1),
                          Z_SUCCESS);
                ASSERT_EQ(row, expected)
                    << convert_test::name(s) << " -> " << convert_test::name(d) << " width "
                    << width << " flags " << flags << "\n got      " << convert_test::hex(row)
                    << "\n expected " << convert_test::hex(expected);
            }
        }
    }
}

}  // namespace
