// Overlay attributes (the 512-byte caller record against the stored entry) and the count.
//
// The entry's five extended blocks have 1-byte units where the caller's record has 2-byte units:
// the low byte of each unit is stored and comes back with a high byte of 0. The entry layout
// stays as stored sets and callers know it.
#include <cstring>

#include "composite/overlay_bitmap.h"
#include "composite/overlay_entry.h"
#include "orvakit/color.h"
#include "orvakit/platform.h"

namespace z::composite {
namespace {

// One extended block: 2-byte units into the entry keep their low byte; 1-byte units out of it
// come back zero-extended.
template <size_t N>
void copy_units(uint8_t (&to)[N], const uint16_t (&from)[N]) {
    for (size_t i = 0; i < N; ++i) to[i] = static_cast<uint8_t>(from[i]);
}

template <size_t N>
void copy_units(uint16_t (&to)[N], const uint8_t (&from)[N]) {
    for (size_t i = 0; i < N; ++i) to[i] = from[i];
}

// The extended group, entry to record or record to entry. The entry is byte-packed: its fields
// are copied by value, never bound to references wider than a byte.
template <class To, class From>
void copy_extended(To &to, const From &from) {
    to.ExtraWord1 = from.ExtraWord1;
    to.ExtraWord2 = from.ExtraWord2;
    copy_units(to.ExtraBlock1, from.ExtraBlock1);
    to.ExtraWord3 = from.ExtraWord3;
    copy_units(to.ExtraBlock2, from.ExtraBlock2);
    copy_units(to.ExtraBlock3, from.ExtraBlock3);
    copy_units(to.ExtraBlock4, from.ExtraBlock4);
    to.ExtraLong1 = from.ExtraLong1;
    to.ExtraReal1 = from.ExtraReal1;
    to.ExtraReal2 = from.ExtraReal2;
    to.ExtraLong2 = from.ExtraLong2;
    to.ExtraWord4 = from.ExtraWord4;
    copy_units(to.ExtraBlock5, from.ExtraBlock5);
}

// Entry 0 black, entry 1 the colour; the new palette object replaces the old one only once made.
Status store_color(OverlayEntry &e, uint32_t color) {
    if (color & 0xFF000000u) return Z_ERR_INVALID_PARAMETER;
    PaletteEntry pal[2] = {};
    pal[1].Blue = static_cast<uint8_t>(color >> 16);
    pal[1].Green = static_cast<uint8_t>(color >> 8);
    pal[1].Red = static_cast<uint8_t>(color);
    PaletteHandle object = Z_CreatePalette(pal, 2);
    if (object == nullptr) return Z_ERR_NO_MEMORY;
    std::memcpy(e.OverlayPalette, pal, sizeof pal);
    if (e.PaletteObject != nullptr) Z_OsDeleteObject(e.PaletteObject);
    e.PaletteObject = object;
    return Z_SUCCESS;
}

}  // namespace

Status set_overlay_attributes(BitmapHandle *bm, uint32_t index, const OverlayAttributes *attributes,
                              uint32_t groups) {
    if (bm == nullptr) return Z_ERR_INVALID_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (attributes == nullptr) return Z_ERR_INVALID_BITMAP;
    if (attributes->StructSize != Z_OVERLAYATTRIBUTES_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    OverlayEntry *e = nullptr;
    if (Status s = find_overlay_entry(bm, index, true, &e); s != Z_SUCCESS) return s;
    const OverlayAttributes &a = *attributes;
    if (groups & Z_OVERLAYATTR_POSITION) {
        e->X = a.X;
        e->Y = a.Y;
    }
    if (groups & Z_OVERLAYATTR_COLOR) {
        if (Status s = store_color(*e, a.Color); s != Z_SUCCESS) return s;
    }
    if (groups & Z_OVERLAYATTR_FLAGS) e->Flags = a.Flags & ~Z_OVERLAY_DRAWN;
    if (groups & Z_OVERLAYATTR_BIT_INDEX) {
        if (int32_t{a.BitIndex} >= bm->BitsPerPixel) return Z_ERR_INVALID_PARAMETER;
        e->Flags |= Z_OVERLAY_BIT_INDEX_VALID;
        e->BitIndex = a.BitIndex;
    }
    if (groups & Z_OVERLAYATTR_EXTENDED) copy_extended(*e, a);
    return Z_SUCCESS;
}

Status get_overlay_attributes(BitmapHandle *bm, uint32_t index, OverlayAttributes *attributes,
                              uint32_t struct_size, uint32_t groups) {
    if (bm == nullptr) return Z_ERR_INVALID_BITMAP;
    if (attributes == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (struct_size != Z_OVERLAYATTRIBUTES_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    OverlayEntry *e = nullptr;
    if (Status s = find_overlay_entry(bm, index, false, &e); s != Z_SUCCESS) return s;
    OverlayAttributes &a = *attributes;
    a.StructSize = Z_OVERLAYATTRIBUTES_SIZE;
    if (groups & Z_OVERLAYATTR_POSITION) {
        a.X = e->X;
        a.Y = e->Y;
    }
    if (groups & Z_OVERLAYATTR_COLOR) {
        const PaletteEntry c = e->OverlayPalette[1];
        a.Color = uint32_t{c.Blue} << 16 | uint32_t{c.Green} << 8 | c.Red;
    }
    if (groups & Z_OVERLAYATTR_FLAGS) a.Flags = e->Flags;
    if (groups & Z_OVERLAYATTR_BIT_INDEX) a.BitIndex = static_cast<uint16_t>(e->BitIndex);
    if (groups & Z_OVERLAYATTR_EXTENDED) copy_extended(a, *e);
    return Z_SUCCESS;
}

Status get_overlay_count(BitmapHandle *bm, uint32_t *out_count) {
    if (bm == nullptr) return Z_ERR_INVALID_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (out_count == nullptr) return Z_ERR_INVALID_BITMAP;
    *out_count = 0;
    const OverlaySet *set = bm->Overlays;
    if (set == nullptr) return Z_SUCCESS;
    if (set->StructSize != Z_OVERLAYSET_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    uint32_t n = 0;
    for (const OverlayEntry &e : set->Entry) n += e.Bitmap != nullptr ? 1 : 0;
    *out_count = n;
    return Z_SUCCESS;
}

}  // namespace z::composite
