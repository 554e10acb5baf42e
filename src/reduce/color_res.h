// Colour-resolution conversion for code inside the library: the whole-bitmap conversion, the
// palette choice for targets of 8 bits or fewer, and the row sink that feeds a caller's callback.
#pragma once

#include <cstdint>

#include "orvakit/reduce.h"
#include "platform/status.h"

namespace z::reduce {

// Where converted rows go besides the target: a single-bitmap or a list callback.
struct RowSink {
    Z_COLORRESCALLBACK single = nullptr;
    Z_COLORRESLISTCALLBACK list = nullptr;
    uint32_t item = 0;
    void *user_data = nullptr;

    Status deliver(BitmapHandle *bm, uint8_t *row, int32_t y) const {
        if (single != nullptr) return single(bm, row, 1, user_data);
        if (list != nullptr) return list(bm, row, item, static_cast<uint32_t>(y), 1, user_data);
        return Z_SUCCESS;
    }
};

// The palette of a target of 8 bits or fewer, as the choice leaves it.
struct PaletteChoice {
    PaletteEntry entries[256] = {};  // P; entries from `colors` on hold the filler colour
    uint32_t colors = 0;             // the target's Colors
    bool dither = true;
    uint32_t *match_table = nullptr;  // for the dithering run, or null
    bool owns_table = false;          // the table is freed after the conversion

    PaletteChoice() = default;
    PaletteChoice(const PaletteChoice &) = delete;
    PaletteChoice &operator=(const PaletteChoice &) = delete;
    ~PaletteChoice();
};

// The caller's palette entries of a palette handle (up to `colors`), with the platform flags
// translated (1 and 4 become fixed, 2 stays free); entries the handle lacks are free. The number
// read, 0 when none could be.
uint32_t read_palette_handle(PaletteHandle handle, uint32_t colors, PaletteEntry *out);

// The optimized choice (fixed entries of `caller` kept, the free ones computed for `source`, or
// for the whole `list` when it is non-zero), written back into `caller_array` at the free
// indexes. `colors` is the target's colour count.
[[nodiscard]] Status choose_optimized_palette(BitmapHandle *source, BitmapList list,
                                              int32_t target_bpp, uint32_t flags,
                                              const PaletteEntry *caller,
                                              PaletteEntry *caller_array, uint32_t colors,
                                              bool want_table, PaletteChoice *out);

// The palette choice of Z_ColorResBitmap for a target of `bpp` <= 8 bits.
[[nodiscard]] Status choose_palette(BitmapHandle *source, int32_t bpp, uint32_t flags,
                                    PaletteEntry *palette, PaletteHandle handle, uint32_t colors,
                                    PaletteChoice *out);

// Z_ColorResBitmap with the callback wrapped in `sink`.
[[nodiscard]] Status color_res_bitmap(BitmapHandle *source, BitmapHandle *target,
                                      uint32_t struct_size, int32_t bpp, uint32_t flags,
                                      PaletteEntry *palette, PaletteHandle handle, uint32_t colors,
                                      const RowSink &sink);

// Z_ColorResBitmapListExt.
[[nodiscard]] Status color_res_list(BitmapList list, int32_t bpp, uint32_t flags,
                                    PaletteEntry *palette, PaletteHandle handle, uint32_t colors,
                                    Z_COLORRESLISTCALLBACK callback, void *user_data);

}  // namespace z::reduce
