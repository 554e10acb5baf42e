// Platform palette objects: a Z_OsObject of up to 256 entries in platform entry order
// (Red, Green, Blue, Flags), released through its own Destroy entry by Z_OsDeleteObject.
//
// The calls mirror the platform's palette services (create from a logical palette, size query,
// entry read/write, nearest index); the library's palette exports convert entries to and from
// PaletteEntry around them.
#pragma once

#include <cstdint>

#include "orvakit/types.h"

namespace z::platform {

struct PlatformPaletteEntry {
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
    uint8_t Flags;
};

constexpr uint16_t kLogPaletteVersion = 0x300;
constexpr uint32_t kMaxPaletteEntries = 256;
// What nearest_palette_index reports when it has no palette to search.
constexpr uint32_t kInvalidColorIndex = 0xFFFFFFFFu;

struct LogPalette {
    uint16_t Version;  // kLogPaletteVersion
    uint16_t Count;    // 1..256
    PlatformPaletteEntry Entries[kMaxPaletteEntries];
};

// A new palette object; null for a wrong version, a count outside 1..256, or no memory.
Z_OsObject *create_palette(const LogPalette &log);

// The palette behind an object, or null when the object is null or no palette.
struct PaletteObject;
PaletteObject *as_palette(Z_OsObject *object);

// Entry count, 0 for an object that is no palette.
uint32_t palette_size(Z_OsObject *object);

// Entries start .. start + count - 1, clipped at the palette's end; returns how many were copied.
uint32_t get_palette_entries(Z_OsObject *object, uint32_t start, uint32_t count,
                             PlatformPaletteEntry *out_entries);
uint32_t set_palette_entries(Z_OsObject *object, uint32_t start, uint32_t count,
                             const PlatformPaletteEntry *entries);

// The entry with the smallest squared RGB distance to `color` (0x00BBGGRR), first such entry;
// kInvalidColorIndex when the object is no palette.
uint32_t nearest_palette_index(Z_OsObject *object, uint32_t color);

}  // namespace z::platform
