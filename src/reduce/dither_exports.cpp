// Exports of the dithering engine.
#include "orvakit/reduce.h"
#include "reduce/dither_context.h"
#include "reduce/dither_tables.h"
#include "store/record.h"

extern "C" {

// Starts, feeds and stops a dithering run through a C interface, with the run's state staying on
// the bitmap record between calls.
Z_API Z_STATUS Z_StartDitheringExt(BitmapHandle *bitmap, const PaletteEntry *palette,
                                   uint32_t colors, uint32_t output_bits, uint32_t *match_table) {
    return z::guard_status([&] {
        return z::reduce::start_dithering(bitmap, palette, colors, output_bits, match_table);
    });
}

Z_API Z_STATUS Z_StartDithering(BitmapHandle *bitmap, const PaletteEntry *palette,
                                uint32_t colors) {
    // Checked first, so a bad record is reported ahead of a bad colour count.
    if (z::Status s = z::store::check_record(bitmap); s != Z_SUCCESS) return s;
    const uint32_t bits = z::reduce::colour_bracket_bits(colors);
    if (bits == 0) return Z_ERR_INVALID_PARAMETER;
    // Callers who need another index width or their own match table use the Ext form.
    return Z_StartDitheringExt(bitmap, palette, colors, bits, nullptr);
}

// Rows must come in image order, since error sums and the matrix row carry over. `input` is
// writable because wide BGR rows are converted in place.
Z_API Z_STATUS Z_DitherLine(BitmapHandle *bitmap, uint8_t *input, uint8_t *output) {
    return z::guard_status([&] { return z::reduce::dither_line(bitmap, input, output); });
}

Z_API Z_STATUS Z_StopDithering(BitmapHandle *bitmap) {
    return z::guard_status([&] { return z::reduce::stop_dithering(bitmap); });
}

}  // extern "C"
