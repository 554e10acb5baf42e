// Z_CreateBitmap: initialise, allocate and give the bitmap its palette in one call.
#include "orvakit/color.h"
#include "orvakit/store.h"
#include "store/allocate.h"

namespace z::store {

// Sets up a record in a fixed order: description, storage, then color order or palette, view
// perspective and, last, the caller's own memory. Each step needs the one before it, and the depth
// chosen at the start decides whether order or a palette applies. The exported function only
// forwards its arguments.
Status create_bitmap(BitmapHandle *bm, uint32_t struct_size, uint32_t memory_type, int32_t width,
                     int32_t height, int32_t bpp, uint32_t order, const PaletteEntry *entries,
                     uint32_t view_perspective, void *user_data, uint32_t user_data_size) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (struct_size != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    // A bpp of 0 means 8 bits with a gray palette; bpp itself stays 0 so that the palette choice
    // below can still tell it from an explicit 8.
    Status s = Z_InitBitmap(bm, Z_BITMAPHANDLE_SIZE, width, height, bpp == 0 ? 8 : bpp);
    if (s != Z_SUCCESS) return s;
    // Refused before allocation, so a bad order costs no storage.
    if (order == Z_ORDER_WIDE_BGR && bm->BitsPerPixel != 24 && bm->BitsPerPixel != 48) {
        return Z_ERR_INVALID_BPP;
    }
    s = allocate_bitmap(bm, memory_type);
    if (s != Z_SUCCESS) return s;

    // The palette calls' results are not examined: a bitmap without a palette is still usable.
    if (bm->BitsPerPixel > 8) {
        bm->Order = order;
    } else if (bpp == 0) {
        (void)Z_CreateBitmapGrayPalette(bm);
    } else if (entries != nullptr) {
        // The caller's array is read as bm->Colors entries, so it must hold that many.
        bm->Palette = Z_CreateNewPalette(entries, bm->Colors);
    } else {
        (void)Z_CreateBitmapFixedPalette(bm);
    }

    // 0 selects the default of 1; 9 is out of range.
    bm->ViewPerspective = view_perspective == 0 ? 1 : view_perspective;
    if (bm->ViewPerspective < 1 || bm->ViewPerspective > 8) return Z_ERR_INVALID_PARAMETER;
    // Without user_data the call still succeeds, and no data pointer is set here.
    if (memory_type == Z_MEM_USER && user_data != nullptr) {
        return Z_SetBitmapDataPointer(bm, user_data, user_data_size);
    }
    return Z_SUCCESS;
}

}  // namespace z::store

extern "C" Z_API Z_STATUS Z_CreateBitmap(BitmapHandle *bitmap, uint32_t struct_size,
                                         uint32_t memory_type, int32_t width, int32_t height,
                                         int32_t bits_per_pixel, uint32_t order,
                                         const PaletteEntry *palette_entries,
                                         uint32_t view_perspective, void *user_data,
                                         uint32_t user_data_size) {
    return z::guard_status([&] {
        return z::store::create_bitmap(bitmap, struct_size, memory_type, width, height,
                                       bits_per_pixel, order, palette_entries, view_perspective,
                                       user_data, user_data_size);
    });
}
