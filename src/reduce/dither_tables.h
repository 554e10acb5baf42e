// Constant tables of the dithering engine: the two 8x8 threshold matrices, the 6x6x6 colour cube
// palette, and the colour brackets that pick a fixed palette and its formula.
#pragma once

#include <array>
#include <cstdint>

#include "orvakit/types.h"

namespace z::reduce {

// Dispersed-dot matrix. Not exactly four times the classic Bayer matrix: 236, 244, 232, 248 and
// 240 stand where 240, 248, 236, 252 and 244 would.
inline constexpr uint8_t kOrderedMatrix[8][8] = {
    {0, 128, 32, 160, 8, 136, 40, 168},   {192, 64, 224, 96, 200, 72, 232, 104},
    {48, 176, 16, 144, 56, 184, 24, 152}, {236, 112, 208, 80, 244, 120, 216, 88},
    {12, 140, 44, 172, 4, 132, 36, 164},  {204, 76, 232, 108, 196, 68, 228, 100},
    {60, 188, 28, 156, 52, 180, 20, 148}, {248, 124, 220, 92, 240, 116, 212, 84},
};

inline constexpr uint8_t kClusteredMatrix[8][8] = {
    {112, 40, 72, 104, 144, 176, 208, 136}, {88, 8, 16, 48, 192, 232, 240, 168},
    {56, 24, 0, 80, 160, 224, 248, 200},    {96, 64, 32, 120, 128, 216, 184, 152},
    {148, 180, 212, 140, 116, 44, 76, 108}, {196, 236, 244, 172, 92, 12, 20, 52},
    {164, 228, 252, 204, 60, 28, 4, 84},    {132, 220, 188, 156, 100, 68, 36, 124},
};

// Entry i < 216: blue (i mod 6) * 51, green ((i div 6) mod 6) * 51, red (i div 36) * 51; the
// last 40 entries are black.
inline constexpr std::array<PaletteEntry, 256> kColorCubePalette = [] {
    std::array<PaletteEntry, 256> p{};
    for (uint32_t i = 0; i < 216; ++i) {
        p[i] = PaletteEntry{static_cast<uint8_t>((i % 6) * 51),
                            static_cast<uint8_t>(((i / 6) % 6) * 51),
                            static_cast<uint8_t>((i / 36) * 51), 0};
    }
    return p;
}();

static_assert(kColorCubePalette[215].Red == 255 && kColorCubePalette[215].Blue == 255);
static_assert(kColorCubePalette[7].Green == 51 && kColorCubePalette[7].Blue == 51);

// Bits of the bracket a colour count falls in (1..2: 1, 3..4: 2, ... 129..256: 8); 0 for a count
// of 0 or above 256.
constexpr uint32_t colour_bracket_bits(uint32_t colors) {
    if (colors == 0 || colors > 256) return 0;
    uint32_t bits = 1;
    while ((1u << bits) < colors) ++bits;
    return bits;
}

static_assert(colour_bracket_bits(2) == 1 && colour_bracket_bits(3) == 2 &&
              colour_bracket_bits(129) == 8 && colour_bracket_bits(257) == 0);

}  // namespace z::reduce
