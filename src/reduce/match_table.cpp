// Match tables: allocation, the fully resolved user table, and the two exports.
#include "reduce/match_table.h"

#include <cstring>

#include "color/nearest.h"
#include "orvakit/platform.h"
#include "orvakit/reduce.h"
#include "platform/status.h"

namespace z::reduce {

uint32_t *new_match_table() {
    auto *t = static_cast<uint32_t *>(Z_Malloc(kMatchTableBytes));
    // seed_match_table writes only cells that read 0, so leftover heap bytes would pass for
    // resolved positions.
    if (t != nullptr) std::memset(t, 0, kMatchTableBytes);
    return t;
}

uint32_t *create_user_match_table(const PaletteEntry *palette, uint32_t colors) {
    if (palette == nullptr || colors == 0 || colors > 256) return nullptr;
    auto *t = static_cast<uint32_t *>(Z_Malloc(kMatchTableBytes));
    if (t == nullptr) return nullptr;
    for (uint32_t c = 0; c < kMatchCells; ++c) {
        // Each cell is matched by the lowest colour of its 8x8x8 block, not the centre: cell 32767
        // looks up (248, 248, 248), and pure white shares that answer. The added 1 keeps palette
        // index 0 distinct from an unresolved cell.
        t[c] = 1 + color::find_palette_index(palette, colors, ((c >> 10) & 31) * 8,
                                             ((c >> 5) & 31) * 8, (c & 31) * 8);
    }
    return t;
}

}  // namespace z::reduce

extern "C" {

Z_API uint32_t *Z_CreateUserMatchTable(const PaletteEntry *palette, uint32_t colors) {
    return z::guarded<uint32_t *>(
        nullptr, nullptr, [&] { return z::reduce::create_user_match_table(palette, colors); });
}

// Also releases tables from Z_CreateBitmapListOptPal, which are histogram counter blocks under the
// same Z_Free rule.
Z_API Z_STATUS Z_FreeUserMatchTable(uint32_t *table) {
    Z_Free(table);
    return Z_SUCCESS;
}

}  // extern "C"
