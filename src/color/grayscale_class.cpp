// Z_IsGrayScaleBitmap: whether a bitmap is gray, and in which arrangement.
#include <vector>

#include "color/gray_params.h"
#include "color/grayscale.h"
#include "color/palettes.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"

namespace z::color {
namespace {

bool is_gray_entry(const PaletteEntry &e) {
    return e.Red == e.Green && e.Green == e.Blue;
}

// Palette bitmaps: the class of their palette; a gray palette that does not cover every index
// is classed 3 (its ramp is incomplete).
int32_t palette_class(const BitmapHandle &bm) {
    // Without a readable palette (none, or a Colors no palette can hold) the answer is 0; the
    // entries are read only once that is known.
    if (bm.BitsPerPixel > 8 || bm.Palette == nullptr || bm.Colors == 0 ||
        bm.Colors > kMaxPaletteEntries) {
        return Z_PALETTE_NOT_GRAY;
    }
    std::vector<PaletteEntry> entries(bm.Colors);
    if (Z_GetBitmapColors(&bm, 0, bm.Colors, entries.data()) != Z_SUCCESS) {
        return Z_PALETTE_NOT_GRAY;
    }
    const int32_t cls = Z_IsGrayScalePalette(entries.data(), bm.Colors);
    const uint32_t full = 1u << (bm.BitsPerPixel > 0 ? bm.BitsPerPixel : 0);
    if (bm.Colors == full || cls <= Z_PALETTE_NOT_GRAY) return cls < 0 ? Z_PALETTE_NOT_GRAY : cls;
    return Z_PALETTE_GRAY_UNEVEN;
}

// Order 2 with a table in use: the entries the window can reach must be gray; the reference
// entry (the middle one for signed data, where zero sits in the middle) says how it is ordered.
// Entries past the end of the table are not read; an empty table is no table.
int32_t lut_class(const BitmapHandle &bm) {
    const uint32_t length = bm.LutLength;
    if (length == 0) return Z_PALETTE_GRAY_FROM_BLACK;
    const GrayWindow w = gray_params(bm.BitsPerPixel, bm.BitsPerPixel, bm.LowBit, bm.HighBit);
    const uint64_t reach = w.count <= 0    ? 1
                           : w.count >= 32 ? uint64_t{1} << 32
                                           : uint64_t{1} << w.count;
    const uint64_t checked = reach < length ? reach : length;
    for (uint64_t i = 0; i < checked; ++i) {
        if (!is_gray_entry(bm.Lut[i])) return Z_PALETTE_NOT_GRAY;
    }
    const PaletteEntry &ref = bm.Lut[(bm.Flags & Z_FLAG_SIGNED) ? length / 2 : 0];
    if (ref.Red == 0) return Z_PALETTE_GRAY_FROM_BLACK;
    if (ref.Red == 255) return Z_PALETTE_GRAY_FROM_WHITE;
    return Z_PALETTE_GRAY_UNEVEN;
}

}  // namespace

int32_t gray_class_of_bitmap(const BitmapHandle *bm) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (bm->Order != Z_ORDER_GRAY) return palette_class(*bm);
    if (bm->Lut == nullptr || !(bm->Flags & Z_FLAG_USE_LUT)) return Z_PALETTE_GRAY_FROM_BLACK;
    return lut_class(*bm);
}

}  // namespace z::color

extern "C" {

Z_API int32_t Z_IsGrayScaleBitmap(const BitmapHandle *bitmap) {
    // An unreadable palette answers 0, and so does a palette too large to copy.
    return z::guarded<int32_t>(Z_PALETTE_NOT_GRAY, Z_PALETTE_NOT_GRAY,
                               [&] { return z::color::gray_class_of_bitmap(bitmap); });
}

}  // extern "C"
