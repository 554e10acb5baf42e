// The bridge between PaletteEntry arrays and platform palette objects.
//
//   conversion   to_platform, from_platform (Reserved <-> Flags; no colour changes)
//   exports      Z_CreatePalette, Z_GetPaletteSize, Z_GetPaletteEntries, Z_SetPaletteEntries,
//                Z_DupPalette, Z_CreateSystemPalette
//
// Entries pass through a local array of 256, the most a platform palette holds; larger counts
// are clipped to 256, which changes nothing since no palette has entries beyond that.
#include "color/palette_objects.h"

#include "orvakit/color.h"
#include "orvakit/platform.h"
#include "platform/palette_object.h"

namespace z::color {
namespace {

using platform::kMaxPaletteEntries;
using platform::PlatformPaletteEntry;

void to_platform(const PaletteEntry *src, uint32_t count, PlatformPaletteEntry *dst) {
    for (uint32_t i = 0; i < count; ++i) {
        dst[i] = PlatformPaletteEntry{src[i].Red, src[i].Green, src[i].Blue, src[i].Reserved};
    }
}

void from_platform(const PlatformPaletteEntry *src, uint32_t count, PaletteEntry *dst) {
    for (uint32_t i = 0; i < count; ++i) {
        dst[i] = PaletteEntry{src[i].Blue, src[i].Green, src[i].Red, src[i].Flags};
    }
}

uint32_t clip(uint32_t count) {
    return count < kMaxPaletteEntries ? count : kMaxPaletteEntries;
}

}  // namespace

PaletteHandle create_palette(const PaletteEntry *entries, uint32_t count) {
    if (!entries || count > kMaxPaletteEntries) return nullptr;
    platform::LogPalette log;
    log.Version = platform::kLogPaletteVersion;
    log.Count = static_cast<uint16_t>(count);
    to_platform(entries, count, log.Entries);
    return platform::create_palette(log);
}

uint32_t get_palette_entries(PaletteHandle palette, uint32_t start, uint32_t count,
                             PaletteEntry *dest) {
    if (!dest) return 0;
    PlatformPaletteEntry local[kMaxPaletteEntries];
    const uint32_t n = platform::get_palette_entries(palette, start, clip(count), local);
    from_platform(local, n, dest);
    return n;
}

}  // namespace z::color

extern "C" {

PaletteHandle Z_CreatePalette(const PaletteEntry *entries, uint32_t count) {
    return z::color::create_palette(entries, count);
}

uint32_t Z_GetPaletteSize(PaletteHandle palette) {
    return z::platform::palette_size(palette);
}

uint32_t Z_GetPaletteEntries(PaletteHandle palette, uint32_t start, uint32_t count,
                             PaletteEntry *dest) {
    return z::color::get_palette_entries(palette, start, count, dest);
}

uint32_t Z_SetPaletteEntries(PaletteHandle palette, uint32_t start, uint32_t count,
                             const PaletteEntry *src) {
    if (!src) return 0;
    z::platform::PlatformPaletteEntry local[z::platform::kMaxPaletteEntries];
    const uint32_t n = z::color::clip(count);
    z::color::to_platform(src, n, local);
    return z::platform::set_palette_entries(palette, start, n, local);
}

PaletteHandle Z_DupPalette(PaletteHandle palette) {
    const uint32_t count = Z_GetPaletteSize(palette);
    if (count == 0) return nullptr;
    auto *buffer = static_cast<PaletteEntry *>(Z_Malloc(count * sizeof(PaletteEntry)));
    if (!buffer) return nullptr;
    const uint32_t read = z::color::get_palette_entries(palette, 0, count, buffer);
    PaletteHandle copy = z::color::create_palette(buffer, read);
    Z_Free(buffer);
    return copy;
}

// The screen here is a true-colour device without a hardware palette.
PaletteHandle Z_CreateSystemPalette(void) {
    return nullptr;
}

}  // extern "C"
