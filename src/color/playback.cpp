// Colour values between bitmaps: Z_TranslateBitmapColor and Z_CopyPlaybackParms.
#include "orvakit/color.h"
#include "orvakit/pixels.h"
#include "platform/status.h"

namespace z::color {
namespace {

// Translates a colour value from one bitmap's terms to another's and copies playback settings
// using that translation. A value is read by its top byte as a gray tag, a palette index tag or
// otherwise plain RGB; gray may be reduced to RGB and then continues through the later cases. The
// result is an index for destinations of 8 bits or less, and for deeper ones RGB, a gray value or
// a lookup table index. The source bitmap matters only for index values, whose palette entry has
// to be read first.
constexpr uint32_t kPlaybackFlags = Z_FLAG_PLAYBACK_1 | Z_FLAG_PLAYBACK_2;

inline uint32_t top_byte(Z_COLOR c) { return c >> 24; }

// Red goes in the low byte: Red 0x12, Green 0x34, Blue 0x56 gives 0x563412, with a zero top byte
// that marks plain RGB.
inline Z_COLOR rgb_of(const PaletteEntry &e) {
    return static_cast<Z_COLOR>(e.Red) | (static_cast<Z_COLOR>(e.Green) << 8) |
           (static_cast<Z_COLOR>(e.Blue) << 16);
}

// The mask keeps a negative result from overwriting the tag in the top byte: -1 becomes index
// 0xFFFF.
inline Z_COLOR index_color(int32_t nearest) {
    return Z_COLOR_INDEX | (static_cast<uint32_t>(nearest) & 0xFFFFu);
}

bool read_entry(const BitmapHandle *bm, uint32_t index, PaletteEntry *out) {
    return bm != nullptr && bm->BitsPerPixel <= 8 &&
           Z_GetBitmapColors(bm, static_cast<int32_t>(index), 1, out) == Z_SUCCESS;
}

}  // namespace

Z_COLOR translate_color(const BitmapHandle *dst, const BitmapHandle *src, Z_COLOR color) {
    if (dst == nullptr) return color;
    const bool dst_palette = dst->BitsPerPixel <= 8;
    if (top_byte(color) == (Z_COLOR_GRAY16 >> 24)) {
        const uint32_t g = (color >> 8) & 0xFF;
        if (dst->Order == Z_ORDER_GRAY && !dst_palette) {  // palette depths are never gray
            if (dst->Lut != nullptr && (dst->Flags & Z_FLAG_USE_LUT)) {
                // A full table of 65536 entries is searched as 65535, so its last entry is left
                // out of the search.
                const uint32_t n = dst->LutLength == 65536 ? 65535 : dst->LutLength;
                return index_color(static_cast<int32_t>(Z_FindPaletteIndex(dst->Lut, n, g, g, g)));
            }
            return color;
        }
        // The gray byte is repeated in all three channels, so 0x80 becomes 0x808080; the cleared
        // top byte makes the rest of the function treat it as RGB.
        color = g * 0x010101u;
    }
    if (top_byte(color) == (Z_COLOR_INDEX >> 24)) {
        const uint32_t index = color & 0xFF;
        PaletteEntry entry;
        if (read_entry(src, index, &entry)) {
            if (!dst_palette) return rgb_of(entry);
            PaletteEntry own;
            // An index whose colour is the same in both palettes is kept, since a nearest search
            // could land on a duplicate entry elsewhere.
            if (read_entry(dst, index, &own) && own.Red == entry.Red &&
                own.Green == entry.Green && own.Blue == entry.Blue) {
                return color;
            }
            return index_color(Z_GetNearestPaletteIndex(dst, rgb_of(entry)));
        }
        // With no readable source palette the index has no colour, so black stands in for it.
        return dst_palette ? index_color(Z_GetNearestPaletteIndex(dst, 0)) : 0;
    }
    if (!dst_palette) return color;
    return index_color(Z_GetNearestPaletteIndex(dst, color));
}

Status copy_playback(BitmapHandle *dst, const BitmapHandle *src) {
    if (dst == nullptr || src == nullptr) return Z_ERR_INVALID_PARAMETER;
    // Just the two playback bits are replaced; the destination's other flags survive. The four
    // values below are copied as they are, while the two colours need translating to the
    // destination's format.
    dst->Flags = (dst->Flags & ~kPlaybackFlags) | (src->Flags & kPlaybackFlags);
    dst->PlaybackValue1 = src->PlaybackValue1;
    dst->PlaybackValue2 = src->PlaybackValue2;
    dst->PlaybackValue3 = src->PlaybackValue3;
    dst->PlaybackValue4 = src->PlaybackValue4;
    const Z_COLOR c1 = translate_color(dst, src, src->PlaybackColor1);
    const Z_COLOR c2 = translate_color(dst, src, src->PlaybackColor2);
    dst->PlaybackColor1 = c1;
    dst->PlaybackColor2 = c2;
    return Z_SUCCESS;
}

}  // namespace z::color

extern "C" {

Z_API Z_COLOR Z_TranslateBitmapColor(const BitmapHandle *dst, const BitmapHandle *src,
                                     Z_COLOR color) {
    return z::guarded<Z_COLOR>(color, color,
                               [&] { return z::color::translate_color(dst, src, color); });
}

Z_API Z_STATUS Z_CopyPlaybackParms(BitmapHandle *dst, const BitmapHandle *src) {
    return z::guard_status([&] { return z::color::copy_playback(dst, src); });
}

}  // extern "C"
