// Optimized palettes (being built).
#include "reduce/optimized_palette.h"

namespace z::reduce {

Status optimized_palette(BitmapHandle *, PaletteEntry *, uint32_t *colors,
                         uint32_t **out_match_table, uint32_t *out_computed, bool) {
    if (out_match_table != nullptr) *out_match_table = nullptr;
    if (out_computed != nullptr) *out_computed = 0;
    (void)colors;
    return Z_ERR_INVALID_PARAMETER;
}

Status list_optimized_palette(BitmapList, PaletteEntry *, uint32_t *, uint32_t **out_match_table,
                              uint32_t *out_computed) {
    if (out_match_table != nullptr) *out_match_table = nullptr;
    if (out_computed != nullptr) *out_computed = 0;
    return Z_ERR_INVALID_PARAMETER;
}

}  // namespace z::reduce
