// Optimized palettes of one bitmap and of a bitmap list.
//
//   exact colours   the bitmap's own palette, the counted colours of other bitmaps, the union
//                   of a list's palettes
//   computed        histogram over the pixels, then the builder of median_cut.cpp
//   export          Z_CreateBitmapListOptPal
#include "reduce/optimized_palette.h"

#include <algorithm>
#include <cstring>

#include "color/channel_math.h"
#include "color/gray_params.h"
#include "interop/bitmap_list.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"
#include "orvakit/reduce.h"
#include "platform/progress.h"
#include "reduce/median_cut.h"
#include "reduce/palette_histogram.h"
#include "store/record.h"

namespace z::reduce {
namespace {

constexpr uint32_t kMaxColors = 256;
// Dominant colours may take entries until this many remain for the median cut.
constexpr uint32_t kKeepForCut = 64;
constexpr uint32_t kKeepForCutDominant = 2;

bool same_rgb(const PaletteEntry &a, const PaletteEntry &b) {
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

// ---- Exact colours ------------------------------------------------------------------------------

// Colour counting reports the windowed value of a gray sample; a window narrower than 8 bits is
// stretched to the 8-bit level every other reader of the pixel sees (v * 255 / mask).
void stretch_narrow_gray(const BitmapHandle &bm, PaletteEntry *entries, uint32_t count) {
    const int32_t bpp = bm.BitsPerPixel;
    const bool gray = bpp == 12 || (bpp == 16 && bm.Order == Z_ORDER_GRAY);
    const bool lut = bm.Lut != nullptr && (bm.Flags & Z_FLAG_USE_LUT) != 0;
    if (!gray || lut) return;
    const color::GrayWindow w = color::gray_params(bpp, 8, bm.LowBit, bm.HighBit);
    if (w.mask >= 255) return;
    for (uint32_t i = 0; i < count; ++i) {
        const auto level = static_cast<uint8_t>(color::scale_to_8(entries[i].Red, w.mask));
        entries[i] = PaletteEntry{level, level, level, 0};
    }
}

// The bitmap's distinct colours when it holds at most n, counted over the whole bitmap (its
// region set aside) with the status callback suspended. False when there are more, or when
// they cannot be counted.
bool exact_colors(BitmapHandle *bm, PaletteEntry *palette, uint32_t n, uint32_t *out_count) {
    platform::SuspendStatus quiet;
    RegionRecord *const region = bm->Region;
    bm->Region = nullptr;
    uint32_t count = n;
    const Status s = Z_GetBitmapColorCountExt(bm, &count, palette);
    bm->Region = region;
    if (s != Z_SUCCESS || count > n) return false;
    stretch_narrow_gray(*bm, palette, count);
    *out_count = count;
    return true;
}

// The union of the palettes of every item (RGB compared, item and entry order, new colours
// appended) when every item has a palette depth and the union has at most n colours.
Status palette_union(BitmapList list, uint32_t items, uint32_t n, PaletteEntry *out,
                     uint32_t *out_count, bool *out_fits) {
    *out_fits = false;
    uint32_t count = 0;
    for (uint32_t i = 0; i < items; ++i) {
        BitmapHandle item;
        Status s = interop::get_list_item(list, i, &item, Z_BITMAPHANDLE_SIZE);
        if (s != Z_SUCCESS) return s;
        if (!store::is_allocated(item)) return Z_ERR_NO_BITMAP;
        if (item.BitsPerPixel < 1 || item.BitsPerPixel > 8) return Z_SUCCESS;
        PaletteEntry entries[kMaxColors];
        const uint32_t got =
            Z_GetBitmapPaletteEntries(&item, 0, std::min(item.Colors, kMaxColors), entries);
        for (uint32_t e = 0; e < got; ++e) {
            PaletteEntry *end = out + count;
            auto known = [&](const PaletteEntry &u) { return same_rgb(u, entries[e]); };
            if (std::find_if(out, end, known) != end) continue;
            if (count == n) return Z_SUCCESS;
            out[count++] = entries[e];
        }
    }
    *out_count = count;
    *out_fits = true;
    return Z_SUCCESS;
}

// ---- Computed palettes --------------------------------------------------------------------------

Status histogram_of_list(BitmapList list, uint32_t items, KeyHistogram &hist) {
    for (uint32_t i = 0; i < items; ++i) {
        BitmapHandle item;
        Status s = interop::get_list_item(list, i, &item, Z_BITMAPHANDLE_SIZE);
        if (s != Z_SUCCESS) return s;
        if (!store::is_allocated(item)) return Z_ERR_NO_BITMAP;
        s = add_to_histogram(&item, hist);
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

Status several_bitmaps(BitmapList list, uint32_t items, PaletteEntry *palette, uint32_t *colors,
                       uint32_t **out_match_table) {
    const uint32_t n = *colors;
    PaletteEntry united[kMaxColors];
    uint32_t count = 0;
    bool fits = false;
    Status s = palette_union(list, items, n, united, &count, &fits);
    if (s != Z_SUCCESS) return s;
    if (fits) {
        std::memset(palette, 0, kMaxColors * sizeof(PaletteEntry));
        std::copy(united, united + count, palette);
        sort_palette(palette, count, nullptr);
        *colors = count;
        return Z_SUCCESS;
    }
    KeyHistogram hist;
    if (!hist.ok()) return Z_ERR_NO_MEMORY;
    s = histogram_of_list(list, items, hist);
    if (s != Z_SUCCESS) return s;
    build_palette(hist, n, kKeepForCut, palette, out_match_table);
    return Z_SUCCESS;
}

}  // namespace

Status optimized_palette(BitmapHandle *bitmap, PaletteEntry *palette, uint32_t *colors,
                         uint32_t **out_match_table, uint32_t *out_computed, bool dominant) {
    if (out_match_table != nullptr) *out_match_table = nullptr;
    if (out_computed != nullptr) *out_computed = 0;
    if (bitmap == nullptr || !store::is_allocated(*bitmap)) return Z_ERR_NO_BITMAP;
    if (palette == nullptr || colors == nullptr || out_computed == nullptr) {
        return Z_ERR_INVALID_PARAMETER;
    }
    const uint32_t n = *colors;
    if (n == 0 || n > kMaxColors) return Z_ERR_INVALID_PARAMETER;

    const int32_t bpp = bitmap->BitsPerPixel;
    if (bpp >= 1 && bpp <= 8 && bitmap->Colors <= n) {
        std::memset(palette, 0, size_t{n} * sizeof(PaletteEntry));
        Z_GetBitmapPaletteEntries(bitmap, 0, bitmap->Colors, palette);
        *colors = bitmap->Colors;
        return Z_SUCCESS;
    }
    std::memset(palette, 0, size_t{n} * sizeof(PaletteEntry));
    uint32_t exact = 0;
    if (exact_colors(bitmap, palette, n, &exact)) {
        sort_palette(palette, exact, nullptr);
        *colors = exact;
        return Z_SUCCESS;
    }

    KeyHistogram hist;
    if (!hist.ok()) return Z_ERR_NO_MEMORY;
    const Status s = add_to_histogram(bitmap, hist);
    if (s != Z_SUCCESS) return s;
    build_palette(hist, n, dominant ? kKeepForCutDominant : kKeepForCut, palette, out_match_table);
    *out_computed = 1;
    return Z_SUCCESS;
}

Status list_optimized_palette(BitmapList list, PaletteEntry *palette, uint32_t *colors,
                              uint32_t **out_match_table, uint32_t *out_computed) {
    if (out_match_table != nullptr) *out_match_table = nullptr;
    if (palette == nullptr || colors == nullptr || out_computed == nullptr) {
        return Z_ERR_INVALID_PARAMETER;
    }
    uint32_t items = 0;
    Status s = interop::list_count(list, &items);
    if (s != Z_SUCCESS) return s;
    if (items == 0) return Z_ERR_NO_BITMAP;
    if (*colors == 0 || *colors > kMaxColors) return Z_ERR_INVALID_PARAMETER;
    if (items == 1) {
        BitmapHandle item;
        s = interop::get_list_item(list, 0, &item, Z_BITMAPHANDLE_SIZE);
        if (s != Z_SUCCESS) return s;
        return optimized_palette(&item, palette, colors, out_match_table, out_computed, false);
    }
    *out_computed = 1;
    return several_bitmaps(list, items, palette, colors, out_match_table);
}

}  // namespace z::reduce

extern "C" {

Z_API Z_STATUS Z_CreateBitmapListOptPal(BitmapList list, PaletteEntry *palette, uint32_t *colors,
                                        uint32_t **match_table, uint32_t *flag) {
    return z::guard_status([&] {
        return z::reduce::list_optimized_palette(list, palette, colors, match_table, flag);
    });
}

}  // extern "C"
