// Z_IsGrayScalePalette: is a palette gray, and is it an even ramp from black or from white?
#include "orvakit/color.h"

namespace z::color {
namespace {

bool all_gray(const PaletteEntry *entries, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].Red != entries[i].Green || entries[i].Red != entries[i].Blue) return false;
    }
    return true;
}

}  // namespace

int32_t gray_palette_class(const PaletteEntry *entries, uint32_t count) {
    // An empty palette holds no gray ramp; callers that skip work for gray palettes must not
    // skip it here.
    if (count == 0) return Z_PALETTE_NOT_GRAY;
    if (!all_gray(entries, count)) return Z_PALETTE_NOT_GRAY;
    const uint8_t first = entries[0].Red;
    if (count < 2) {
        return first == 0     ? Z_PALETTE_GRAY_FROM_BLACK
               : first == 255 ? Z_PALETTE_GRAY_FROM_WHITE
                              : Z_PALETTE_GRAY_UNEVEN;
    }
    // The expected level is kept in 8 bits and wraps, so only palettes whose count - 1 divides
    // 255 can match all the way.
    const uint32_t step = 255u / (count - 1);
    const bool rising = first == 0;
    uint8_t expected = rising ? 0 : 255;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].Red != expected) return Z_PALETTE_GRAY_UNEVEN;
        expected = static_cast<uint8_t>(rising ? expected + step : expected - step);
    }
    return rising ? Z_PALETTE_GRAY_FROM_BLACK : Z_PALETTE_GRAY_FROM_WHITE;
}

}  // namespace z::color

extern "C" int32_t Z_IsGrayScalePalette(const PaletteEntry *entries, uint32_t count) {
    if (!entries) return Z_ERR_INVALID_PARAMETER;
    return z::color::gray_palette_class(entries, count);
}
