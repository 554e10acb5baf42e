// Palette blocks: stand-alone copies, gray ramps, the fixed palettes, and the two calls that give
// a bitmap without a palette its first one.
//
//   blocks        new_palette_block, fill_gray_ramp
//   fixed         Z_IntGetFixedPalette, Z_GetFixedPalette, Z_CreateFixedPalette
//   stand-alone   Z_CreateNewPalette, Z_CreateGrayPalette
//   bitmap        Z_CreateBitmapGrayPalette, Z_CreateBitmapFixedPalette
//
// Every block is a Z_OsAlloc block released with Z_OsFree by its owner.
#include <cstring>

#include "color/palette_tables.h"
#include "color/palettes.h"
#include "orvakit/color.h"
#include "orvakit/platform.h"

namespace z::color {

PaletteEntry *new_palette_block(uint64_t count) {
    const uint64_t bytes = count * sizeof(PaletteEntry);
    if (count == 0 || bytes > UINT32_MAX) return nullptr;
    return static_cast<PaletteEntry *>(Z_OsAlloc(static_cast<uint32_t>(bytes)));
}

void fill_gray_ramp(PaletteEntry *dest, uint64_t count) {
    // 64-bit products: ramps of more than 2^24 entries would overflow 255 * i in 32 bits.
    for (uint64_t i = 0; i < count; ++i) {
        const auto v = static_cast<uint8_t>((255u * i) / (count - 1u));
        dest[i] = PaletteEntry{v, v, v, 0};
    }
}

PaletteEntry *copy_palette(const PaletteEntry *entries, uint32_t count) {
    PaletteEntry *block = new_palette_block(count);
    if (block) std::memcpy(block, entries, count * sizeof(PaletteEntry));
    return block;
}

}  // namespace z::color

using namespace z::color;

extern "C" {

const PaletteEntry *Z_IntGetFixedPalette(int32_t bits) {
    return fixed_palette(bits);
}

Z_STATUS Z_GetFixedPalette(PaletteEntry *dest, uint32_t bits) {
    if (!dest || bits > 8) return Z_ERR_INVALID_PARAMETER;
    if (bits == 0) {
        std::memcpy(dest, kGray256.data(), sizeof(kGray256));
    } else {
        std::memcpy(dest, fixed_palette(static_cast<int32_t>(bits)),
                    (size_t{1} << bits) * sizeof(PaletteEntry));
    }
    return Z_SUCCESS;
}

PaletteEntry *Z_CreateFixedPalette(uint32_t bits) {
    if (bits > 8) return nullptr;
    if (bits == 0) bits = 1;
    return copy_palette(fixed_palette(static_cast<int32_t>(bits)), 1u << bits);
}

PaletteEntry *Z_CreateNewPalette(const PaletteEntry *entries, uint32_t count) {
    if (!entries || count == 0 || count > 256) return nullptr;
    return copy_palette(entries, count);
}

PaletteEntry *Z_CreateGrayPalette(uint32_t bits) {
    bits = bits == 0 ? 8 : (bits & 31u);
    // A one-entry "ramp" (bits a non-zero multiple of 32) has no defined levels: refused.
    if (bits == 0) return nullptr;
    const uint64_t count = uint64_t{1} << bits;
    PaletteEntry *block = new_palette_block(count);
    if (block) fill_gray_ramp(block, count);
    return block;
}

Z_STATUS Z_CreateBitmapGrayPalette(BitmapHandle *bitmap) {
    if (!bitmap) return Z_ERR_INVALID_PARAMETER;
    if (bitmap->BitsPerPixel < 1 || bitmap->BitsPerPixel > 8) return Z_ERR_INVALID_BPP;
    bitmap->Colors = 1u << bitmap->BitsPerPixel;
    bitmap->Palette = new_palette_block(bitmap->Colors);
    if (!bitmap->Palette) return Z_ERR_NO_MEMORY;
    fill_gray_ramp(bitmap->Palette, bitmap->Colors);
    return Z_SUCCESS;
}

int32_t Z_CreateBitmapFixedPalette(BitmapHandle *bitmap) {
    if (!bitmap) return Z_ERR_INVALID_PARAMETER;
    const uint32_t colors = bitmap->Colors;
    if (colors < 2 || colors > 256 || (colors & (colors - 1)) != 0) return 0;
    const int32_t bits = __builtin_ctz(colors);
    bitmap->Palette = copy_palette(fixed_palette(bits), colors);
    return bitmap->Palette ? 1 : Z_ERR_NO_MEMORY;
}

}  // extern "C"
