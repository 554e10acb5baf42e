// Platform palette objects, kept in the heap: one header, a count, 256 entry slots.
#include "platform/palette_object.h"

#include <cstdlib>
#include <cstring>

#include "platform/alloc_fault.h"

namespace z::platform {

// Keeps a palette in a single heap block and hands callers a pointer to its header, which they
// pass back on later calls. create_palette stamps the type into that header, and the size, copy
// and search functions go through as_palette, which checks the stamp before casting back. The
// entry count is fixed at creation, and both copy functions clip their range against it.
struct PaletteObject {
    Z_OsObject header;  // first member: the object is addressed through its header
    uint32_t count;
    PlatformPaletteEntry entries[kMaxPaletteEntries];
};

namespace {

// The header sits at offset 0, so its address is also the address of the allocated block.
void destroy_palette(Z_OsObject *object) {
    std::free(object);
}

// Testing start first keeps the subtraction from wrapping, and comparing with room avoids a start
// + count that could overflow. With 16 entries, start 10 and count 20 leave room 6, so 6 is
// returned.
uint32_t clip_range(const PaletteObject &p, uint32_t start, uint32_t count) {
    if (start >= p.count) return 0;
    const uint32_t room = p.count - start;
    return count < room ? count : room;
}

}  // namespace

Z_OsObject *create_palette(const LogPalette &log) {
    if (log.Version != kLogPaletteVersion || log.Count == 0 || log.Count > kMaxPaletteEntries) {
        return nullptr;
    }
    // All 256 slots are allocated whatever the count; those past it stay zero.
    auto *p = static_cast<PaletteObject *>(z::platform::heap_calloc(1, sizeof(PaletteObject)));
    if (!p) return nullptr;
    p->header.Destroy = destroy_palette;
    p->header.Type = Z_OSOBJ_PALETTE;
    p->count = log.Count;
    std::memcpy(p->entries, log.Entries, log.Count * sizeof(PlatformPaletteEntry));
    return &p->header;
}

PaletteObject *as_palette(Z_OsObject *object) {
    if (!object || object->Type != Z_OSOBJ_PALETTE) return nullptr;
    return reinterpret_cast<PaletteObject *>(object);
}

uint32_t palette_size(Z_OsObject *object) {
    const PaletteObject *p = as_palette(object);
    return p ? p->count : 0;
}

uint32_t get_palette_entries(Z_OsObject *object, uint32_t start, uint32_t count,
                             PlatformPaletteEntry *out_entries) {
    const PaletteObject *p = as_palette(object);
    if (!p || !out_entries) return 0;
    const uint32_t n = clip_range(*p, start, count);
    std::memcpy(out_entries, p->entries + start, n * sizeof(PlatformPaletteEntry));
    return n;
}

uint32_t set_palette_entries(Z_OsObject *object, uint32_t start, uint32_t count,
                             const PlatformPaletteEntry *entries) {
    PaletteObject *p = as_palette(object);
    if (!p || !entries) return 0;
    const uint32_t n = clip_range(*p, start, count);
    // Overwrites existing entries only; p->count stays as it was, so a write cannot lengthen the
    // palette.
    std::memcpy(p->entries + start, entries, n * sizeof(PlatformPaletteEntry));
    return n;
}

uint32_t nearest_palette_index(Z_OsObject *object, uint32_t color) {
    const PaletteObject *p = as_palette(object);
    if (!p) return kInvalidColorIndex;
    const int32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    uint32_t best = 0;
    int32_t best_distance = INT32_MAX;
    for (uint32_t i = 0; i < p->count; ++i) {
        const int32_t dr = p->entries[i].Red - r, dg = p->entries[i].Green - g,
                      db = p->entries[i].Blue - b;
        // At most 3 * 255 * 255 = 195075, well inside int32_t and below the starting INT32_MAX, so
        // entry 0 is always taken first.
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace z::platform
