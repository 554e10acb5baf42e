// Z_FindPaletteIndex: the nearest-colour search behind every reduction to a palette.
//
// A plain linear scan by squared RGB distance with an early stop on an exact match, two
// constant-time shortcuts for black and white at the ends of the palette, and a tie rule that
// prefers an entry whose channel ordering matches the wanted colour. A tree or cache would change
// nothing about the answer but cost set-up per palette; callers that convert many pixels from
// few source values build an index table instead (BuildPaletteMap).
#include "color/nearest.h"

#include "orvakit/color.h"

namespace z::color {
namespace {

// Bit 2: red < blue. Bit 1: green below both red and blue. Bit 0: green above both.
constexpr uint32_t component_class(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t lo = r < b ? r : b;
    const uint32_t hi = r < b ? b : r;
    return (r < b ? 4u : 0u) | (g < lo ? 2u : 0u) | (g > hi ? 1u : 0u);
}

constexpr bool is_rgb(const PaletteEntry &e, uint8_t v) {
    return e.Red == v && e.Green == v && e.Blue == v;
}

bool entry_class_matches(const PaletteEntry &e, uint32_t wanted_class) {
    return component_class(e.Red, e.Green, e.Blue) == wanted_class;
}

}  // namespace

uint32_t scan_palette(const PaletteEntry *entries, uint32_t count, uint32_t red, uint32_t green,
                      uint32_t blue) {
    const uint32_t wanted_class = component_class(red, green, blue);
    uint32_t best = 0xFFFFFFFFu;
    uint32_t best_distance = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i) {
        const PaletteEntry &e = entries[i];
        // Unsigned differences square to the same value as signed ones, without overflow traps
        // for components outside 0..255.
        const uint32_t dr = e.Red - red, dg = e.Green - green, db = e.Blue - blue;
        const uint32_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
            if (distance == 0) break;
        } else if (distance == best_distance && entry_class_matches(e, wanted_class)) {
            best = i;
        }
    }
    return best;
}

uint32_t find_palette_index(const PaletteEntry *entries, uint32_t count, uint32_t red,
                            uint32_t green, uint32_t blue) {
    if (count == 0) return 0xFFFFFFFFu;
    const uint32_t last = count - 1;
    if ((red | green | blue) == 0) {
        if (is_rgb(entries[0], 0)) return 0;
        if (is_rgb(entries[last], 0)) return last;
    } else if (red == 255 && green == 255 && blue == 255) {
        if (is_rgb(entries[last], 255)) return last;
        if (is_rgb(entries[0], 255)) return 0;
    }
    // The vector scan needs components in range (its distances are 16-bit differences) and
    // enough entries to pay for its set-up.
    if (count >= 16 && (red | green | blue) <= 255 && simd::have_avx2_nearest()) {
        return simd::nearest_index(entries, count, red, green, blue, entry_class_matches,
                                   component_class(red, green, blue));
    }
    return scan_palette(entries, count, red, green, blue);
}

}  // namespace z::color

extern "C" uint32_t Z_FindPaletteIndex(const PaletteEntry *entries, uint32_t count, uint32_t red,
                                       uint32_t green, uint32_t blue) {
    if (!entries) return 0;
    return z::color::find_palette_index(entries, count, red, green, blue);
}
