// Exports of colour-resolution conversion.
#include "orvakit/reduce.h"
#include "reduce/color_res.h"

extern "C" {

// A null target sends rows only to the callback, and a target equal to the source converts in
// place. The callback may be null as well.
Z_API Z_STATUS Z_ColorResBitmap(BitmapHandle *source, BitmapHandle *target, uint32_t struct_size,
                                int32_t bits_per_pixel, uint32_t flags, PaletteEntry *palette,
                                PaletteHandle palette_handle, uint32_t colors,
                                Z_COLORRESCALLBACK callback, void *user_data) {
    // The row buffers are vectors that can throw, so the body runs under the guard, which turns an
    // allocation failure into a status.
    return z::guard_status([&] {
        // The list callback stays null, so the item number 0 is not passed to anyone.
        const z::reduce::RowSink sink{callback, nullptr, 0, user_data};
        return z::reduce::color_res_bitmap(source, target, struct_size, bits_per_pixel, flags,
                                           palette, palette_handle, colors, sink);
    });
}

Z_API Z_STATUS Z_ColorResBitmapListExt(BitmapList list, int32_t bits_per_pixel, uint32_t flags,
                                       PaletteEntry *palette, PaletteHandle palette_handle,
                                       uint32_t colors, Z_COLORRESLISTCALLBACK callback,
                                       void *user_data) {
    return z::guard_status([&] {
        return z::reduce::color_res_list(list, bits_per_pixel, flags, palette, palette_handle,
                                         colors, callback, user_data);
    });
}

// With a null callback the sink accepts each row and reports success. No guard is needed here
// because the call it forwards to has its own.
Z_API Z_STATUS Z_ColorResBitmapList(BitmapList list, int32_t bits_per_pixel, uint32_t flags,
                                    PaletteEntry *palette, PaletteHandle palette_handle,
                                    uint32_t colors) {
    return Z_ColorResBitmapListExt(list, bits_per_pixel, flags, palette, palette_handle, colors,
                                   nullptr, nullptr);
}

}  // extern "C"
