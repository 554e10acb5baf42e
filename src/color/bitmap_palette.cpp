// Reading, writing and replacing the palette a bitmap owns.
//
//   helpers   check_record, replace_palette
//   read      Z_GetBitmapPaletteEntries, Z_GetBitmapColors, Z_CompareBitmapToPalette
//   write     Z_PutBitmapColors, Z_SetBitmapNewPalette, Z_CopyBitmapPalette, Z_SetBitmapPalette
//   objects   Z_DupBitmapPalette, Z_GetNearestPaletteIndex
//
// Replacements make the new block before releasing the old one, so a palette may be replaced by
// (a copy of) itself, and a record sharing its palette with another (a bit-for-bit copy) never
// frees the block the other still uses when it is given that same palette.
#include <algorithm>
#include <cstring>

#include "color/palette_objects.h"
#include "color/palettes.h"
#include "orvakit/color.h"
#include "orvakit/platform.h"
#include "platform/palette_object.h"

namespace z::color {
namespace {

// -2 for null, -789 for a wrong StructSize, 1 otherwise.
Z_STATUS check_record(const BitmapHandle *bitmap) {
    if (!bitmap) return Z_ERR_NO_BITMAP;
    if (bitmap->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    return Z_SUCCESS;
}

// Installs `block` (may be null) as the palette. The old block is released unless it is `shared`,
// a block another record still uses.
void replace_palette(BitmapHandle *bitmap, PaletteEntry *block, const PaletteEntry *shared) {
    if (bitmap->Palette != shared) Z_OsFree(bitmap->Palette);
    bitmap->Palette = block;
}

}  // namespace

uint32_t bitmap_palette_entries(const BitmapHandle *bitmap, uint32_t start, uint32_t count,
                                PaletteEntry *dest) {
    // No palette block holds more than 256 entries, whatever Colors says.
    const uint32_t colors = std::min(bitmap ? bitmap->Colors : 0, kMaxPaletteEntries);
    if (!bitmap || !dest || !bitmap->Palette || start >= colors) return 0;
    const uint32_t room = colors - start;
    const uint32_t n = count < room ? count : room;
    std::memcpy(dest, bitmap->Palette + start, size_t{n} * sizeof(PaletteEntry));
    return n;
}

// Z_SetBitmapNewPalette with the copy made before the old block goes, so `entries` may be the
// bitmap's own palette.
int32_t set_new_palette(BitmapHandle *bitmap, const PaletteEntry *entries, uint32_t count,
                        const PaletteEntry *shared) {
    if (!entries) {
        replace_palette(bitmap, nullptr, shared);
        return 1;
    }
    PaletteEntry *copy = Z_CreateNewPalette(entries, count);
    replace_palette(bitmap, copy, shared);
    bitmap->Colors = count;
    return copy ? 1 : 0;
}

}  // namespace z::color

using namespace z::color;

extern "C" {

uint32_t Z_GetBitmapPaletteEntries(const BitmapHandle *bitmap, uint32_t start, uint32_t count,
                                   PaletteEntry *dest) {
    return bitmap_palette_entries(bitmap, start, count, dest);
}

Z_STATUS Z_GetBitmapColors(const BitmapHandle *bitmap, int32_t start, uint32_t count,
                           PaletteEntry *dest) {
    if (Z_STATUS s = check_record(bitmap); s != Z_SUCCESS) return s;
    if (count == 0 || bitmap->BitsPerPixel > 8 || start < 0) return Z_ERR_INVALID_PARAMETER;
    const uint32_t copied =
        bitmap_palette_entries(bitmap, static_cast<uint32_t>(start), count, dest);
    return copied == count ? Z_SUCCESS : Z_ERR_INVALID_PARAMETER;
}

Z_STATUS Z_PutBitmapColors(BitmapHandle *bitmap, int32_t start, uint32_t count,
                           const PaletteEntry *src) {
    // An unallocated record is refused before its size is looked at.
    if (!bitmap || !(bitmap->Flags & Z_FLAG_ALLOCATED)) return Z_ERR_NO_BITMAP;
    if (bitmap->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    // A palette holds at most 256 entries: a larger Colors (Z_SetBitmapNewPalette keeps any
    // count it is given) describes no palette that could be made or written.
    if (start < 0 || uint64_t{static_cast<uint32_t>(start)} + count > bitmap->Colors ||
        bitmap->Colors > kMaxPaletteEntries || bitmap->BitsPerPixel > 8 || (count > 0 && !src)) {
        return Z_ERR_INVALID_PARAMETER;
    }
    if (!bitmap->Palette && bitmap->Colors > 0) {
        bitmap->Palette = static_cast<PaletteEntry *>(
            Z_OsAllocInit(static_cast<uint32_t>(size_t{bitmap->Colors} * sizeof(PaletteEntry)), 1));
        if (!bitmap->Palette) return Z_ERR_NO_MEMORY;
    }
    if (count > 0) std::memmove(bitmap->Palette + start, src, size_t{count} * sizeof(PaletteEntry));
    return Z_SUCCESS;
}

int32_t Z_SetBitmapNewPalette(BitmapHandle *bitmap, const PaletteEntry *entries, uint32_t count) {
    if (!bitmap) return 0;
    return set_new_palette(bitmap, entries, count, nullptr);
}

Z_STATUS Z_CopyBitmapPalette(BitmapHandle *dst, const BitmapHandle *src) {
    if (!dst || !src) return Z_ERR_INVALID_PARAMETER;
    if (dst->StructSize != Z_BITMAPHANDLE_SIZE || src->StructSize != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    if (!src->Palette) {
        replace_palette(dst, nullptr, nullptr);
        dst->Colors = 0;
        return Z_SUCCESS;
    }
    if (dst == src) return Z_SUCCESS;  // its own palette already
    return set_new_palette(dst, src->Palette, src->Colors, src->Palette);
}

Z_STATUS Z_SetBitmapPalette(BitmapHandle *bitmap, PaletteHandle palette) {
    if (Z_STATUS s = check_record(bitmap); s != Z_SUCCESS) return s;
    const uint32_t count = Z_GetPaletteSize(palette);
    if (!palette || count < 2 || count > 256) return Z_ERR_INVALID_PARAMETER;
    PaletteEntry *block = new_palette_block(count);
    if (!block) return Z_ERR_NO_MEMORY;
    const uint32_t read = get_palette_entries(palette, 0, count, block);
    if (read < count) std::memset(block + read, 0, (count - read) * sizeof(PaletteEntry));
    replace_palette(bitmap, block, nullptr);
    bitmap->Colors = count;
    return Z_SUCCESS;
}

PaletteHandle Z_DupBitmapPalette(const BitmapHandle *bitmap) {
    if (check_record(bitmap) != Z_SUCCESS || !bitmap->Palette) return nullptr;
    return create_palette(bitmap->Palette, bitmap->Colors);
}

int32_t Z_CompareBitmapToPalette(const BitmapHandle *bitmap, const PaletteEntry *entries,
                                 uint32_t count) {
    if (!bitmap) return 0;
    // The entries Z_GetBitmapPaletteEntries(bitmap, 0, count, ...) would read, compared in place.
    const uint32_t colors = std::min(bitmap->Colors, kMaxPaletteEntries);
    uint32_t n = bitmap->Palette ? (count < colors ? count : colors) : 0;
    if (n == 0) return 1;
    if (!entries) return 0;
    for (uint32_t i = 0; i < n; ++i) {
        const PaletteEntry &a = bitmap->Palette[i], &b = entries[i];
        if (a.Red != b.Red || a.Green != b.Green || a.Blue != b.Blue) return 0;
    }
    return 1;
}

int32_t Z_GetNearestPaletteIndex(const BitmapHandle *bitmap, Z_COLOR color) {
    if (!bitmap) return 0;
    PaletteHandle palette = create_palette(bitmap->Palette, bitmap->Colors);
    const uint32_t index = z::platform::nearest_palette_index(palette, color);
    Z_OsDeleteObject(palette);
    return static_cast<int32_t>(index);
}

}  // extern "C"
