// Palette choice of colour-resolution conversion for targets of 8 bits or fewer.
//
//   entries    read_palette_handle, the filler colour
//   optimized  choose_optimized_palette: fixed entries kept, free entries computed
//   choice     choose_palette: the flag table
//
// An optimized palette's match table numbers the computed colours from 0, while the dithering
// engine reads a cell as a position in its candidate list (the target entries not excluded by
// their Reserved bits). When fixed entries come first or are excluded the two differ, so the
// table is renumbered once here; with free entries from 0 and no exclusion it is left alone.
#include <cstring>

#include "color/palette_tables.h"
#include "orvakit/color.h"
#include "orvakit/platform.h"
#include "platform/settings.h"
#include "reduce/color_res.h"
#include "reduce/dither_tables.h"
#include "reduce/match_table.h"
#include "reduce/optimized_palette.h"

namespace z::reduce {
namespace {

constexpr PaletteEntry kFreeEntry{0, 0, 0, Z_PALETTE_ENTRY_FREE};

constexpr bool is_free(const PaletteEntry &e) {
    return (e.Reserved & 3) == Z_PALETTE_ENTRY_FREE;
}

// The single-bitmap or list computation of up to *colors colours.
Status compute_colours(BitmapHandle *source, BitmapList list, PaletteEntry *out, uint32_t *colors,
                       uint32_t **table, uint32_t *computed, bool dominant) {
    if (list != 0) return list_optimized_palette(list, out, colors, table, computed);
    return optimized_palette(source, out, colors, table, computed, dominant);
}

// Cells name computed colour k + 1; make them name the candidate position of entry free[k].
void renumber_table(uint32_t *table, const uint32_t *free, uint32_t n, const PaletteEntry *p,
                    uint32_t colors) {
    uint32_t position[256];
    uint32_t next = 0;
    bool identity = true;
    for (uint32_t i = 0; i < colors; ++i) {
        position[i] = (p[i].Reserved & 3) == 0 ? next++ : 0xFFFFFFFFu;
        identity = identity && position[i] == i;
    }
    for (uint32_t k = 0; k < n; ++k) identity = identity && free[k] == k;
    if (identity) return;
    for (uint32_t c = 0; c < kMatchCells; ++c) {
        const uint32_t v = table[c];
        if (v == 0 || v > n) continue;
        const uint32_t index = free[v - 1];
        table[c] = index < colors && position[index] != 0xFFFFFFFFu ? position[index] + 1 : 0;
    }
}

void fill_filler(PaletteChoice &c) {
    PaletteEntry filler{127, 127, 127, 0};
    for (uint32_t i = 0; i < c.colors; ++i) {
        const PaletteEntry &e = c.entries[i];
        const uint32_t any = e.Blue | e.Green | e.Red;
        if (any != 0 && any != 255) {
            filler = PaletteEntry{e.Blue, e.Green, e.Red, 0};
            break;
        }
    }
    for (uint32_t i = c.colors; i < 256; ++i) c.entries[i] = filler;
}

}  // namespace

PaletteChoice::~PaletteChoice() {
    if (owns_table) Z_Free(match_table);
}

uint32_t read_palette_handle(PaletteHandle handle, uint32_t colors, PaletteEntry *out) {
    const uint32_t want = colors < 256 ? colors : 256;
    const uint32_t got = Z_GetPaletteEntries(handle, 0, want, out);
    for (uint32_t i = 0; i < got; ++i) {
        if (out[i].Reserved == 1 || out[i].Reserved == 4) out[i].Reserved = 0;
    }
    for (uint32_t i = got; i < want; ++i) out[i] = kFreeEntry;
    return got;
}

Status choose_optimized_palette(BitmapHandle *source, BitmapList list, int32_t target_bpp,
                                uint32_t flags, const PaletteEntry *caller,
                                PaletteEntry *caller_array, uint32_t colors, bool want_table,
                                PaletteChoice *out) {
    // The platform reserves no system colours here, so Z_COLORRES_IDENTITY_PALETTE places none.
    for (uint32_t i = 0; i < colors; ++i) {
        out->entries[i] = caller != nullptr && !is_free(caller[i]) ? caller[i] : kFreeEntry;
    }
    uint32_t free[256];
    uint32_t n = 0;
    for (uint32_t i = 0; i < colors; ++i) {
        if (is_free(out->entries[i])) free[n++] = i;
    }
    const bool contiguous = n == 0 || free[n - 1] - free[0] + 1 == n;
    out->colors = colors;
    out->dither = source == nullptr ||
                  !(target_bpp >= source->BitsPerPixel && n > source->Colors && contiguous);
    if (n > 0) {
        PaletteEntry computed[256] = {};
        uint32_t m = n, was_computed = 0;
        uint32_t *table = nullptr;
        const bool ask = want_table && contiguous && !(flags & Z_COLORRES_NO_MATCH_TABLE);
        const Status s = compute_colours(source, list, computed, &m, ask ? &table : nullptr,
                                         &was_computed, (flags & Z_COLORRES_DOMINANT_COLORS) != 0);
        if (s != Z_SUCCESS) return s;
        for (uint32_t k = 0; k < n; ++k) {
            out->entries[free[k]] = computed[k];
            if (caller_array != nullptr) caller_array[free[k]] = computed[k];
        }
        if (!was_computed && m <= n) {
            out->colors -= n - m;
            if (contiguous) out->dither = false;
        }
        if (table != nullptr) {
            out->match_table = table;
            out->owns_table = true;
            renumber_table(table, free, n, out->entries, out->colors);
        }
    }
    return Z_SUCCESS;
}

Status choose_palette(BitmapHandle *source, int32_t bpp, uint32_t flags, PaletteEntry *palette,
                      PaletteHandle handle, uint32_t colors, PaletteChoice *out) {
    uint32_t f = flags & ~(Z_COLORRES_ORDER_BGR | Z_COLORRES_ORDER_GRAY);
    PaletteEntry from_handle[256];
    const PaletteEntry *user = palette;
    if (handle != nullptr) {
        f = (f & ~Z_COLORRES_PALETTE_HANDLE) | Z_COLORRES_USER_PALETTE;
        if (read_palette_handle(handle, colors, from_handle) == 0) return Z_ERR_INVALID_PARAMETER;
        user = from_handle;
    }
    out->colors = colors;
    out->dither = true;
    Status s = Z_SUCCESS;
    switch (f & 0x3FF) {
        case 0x000:
        case 0x002:
        case 0x008:
        case 0x00A:
        case 0x200:
        case 0x202:
        case 0x208:
        case 0x20A:
            s = choose_optimized_palette(source, 0, bpp, f, user, palette, colors, true, out);
            break;
        case 0x010:
        case 0x030:
            if (user == nullptr) return Z_ERR_INVALID_PARAMETER;
            std::memcpy(out->entries, user, size_t{colors} * 4);
            if (f & Z_COLORRES_USER_MATCH_TABLE) {
                out->match_table = static_cast<uint32_t *>(platform::user_match_table());
            }
            break;
        case 0x040:
            if (bpp != 8) return Z_ERR_INVALID_PARAMETER;
            std::memcpy(out->entries, kColorCubePalette.data(), sizeof out->entries);
            break;
        case 0x041:
        case 0x001:
            if (bpp == 8 && (f & Z_COLORRES_CUBE_PALETTE)) {
                std::memcpy(out->entries, kColorCubePalette.data(), sizeof out->entries);
            } else {
                std::memcpy(out->entries, color::fixed_palette(bpp), (size_t{1} << bpp) * 4);
            }
            break;
        default:
            return Z_ERR_INVALID_PARAMETER;
    }
    if (s == Z_SUCCESS) fill_filler(*out);
    return s;
}

}  // namespace z::reduce
