// The synthetic text page the 1-bit benchmarks share: 4960 x 7016 pixels (A4 at 600 dpi), white
// margins, lines of glyph-like short black runs, fixed seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

constexpr uint32_t kPageWidth = 4960;
constexpr uint32_t kPageHeight = 7016;
constexpr uint32_t kPageStride = (kPageWidth + 31) / 32 * 4;  // padded row bytes

// Text lines of 70 rows pitch, glyphs 24..40 pixels wide and 44 rows tall, each glyph row one to
// three strokes of 3..9 pixels; words of 2..9 glyphs separated by 30-pixel spaces. Rows are
// kPageStride bytes apart, pixel 0 in bit 7.
inline std::vector<uint8_t> make_text_page() {
    std::vector<uint8_t> bits(size_t{kPageStride} * kPageHeight, 0);
    auto set_black = [&](uint32_t y, uint32_t x0, uint32_t len) {
        for (uint32_t x = x0; x < x0 + len && x < kPageWidth; ++x) {
            bits[size_t{y} * kPageStride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        }
    };
    std::mt19937 rng(20240607);
    const uint32_t margin = 400;
    for (uint32_t top = margin; top + 60 < kPageHeight - margin; top += 70) {
        uint32_t x = margin;
        while (x + 60 < kPageWidth - margin) {
            const uint32_t glyphs = 2 + rng() % 8;
            for (uint32_t g = 0; g < glyphs && x + 40 < kPageWidth - margin; ++g) {
                const uint32_t w = 24 + rng() % 17;
                const uint32_t shape = rng();
                for (uint32_t dy = 0; dy < 44; ++dy) {
                    const uint32_t strokes = 1 + (shape >> (dy % 16)) % 3;
                    for (uint32_t s = 0; s < strokes; ++s) {
                        const uint32_t off = (shape * (s + 1) + dy * 7) % (w - 9);
                        set_black(top + dy, x + off, 3 + (shape >> (s * 4)) % 7);
                    }
                }
                x += w + 4;
            }
            x += 30;
        }
    }
    return bits;
}

}  // namespace bench
