// Record set-up and upkeep: Z_InitBitmap, Z_SetBitmapDataPointer, Z_CopyBitmapHandle,
// Z_UpdateBitmapSize, Z_CalcConvertSize.
#include <algorithm>
#include <cstring>

#include "orvakit/store.h"
#include "platform/settings.h"
#include "store/backends.h"
#include "store/record.h"

namespace z::store {

// The arguments are checked before the record is cleared, except for the depth: a bad struct_size
// leaves the record untouched, while an invalid bpp leaves it zeroed with only StructSize set. Old
// contents are overwritten, not released, so a record that owns storage has to go through
// free_bitmap first.
Status init_bitmap(BitmapHandle *bm, uint32_t struct_size, int32_t width, int32_t height,
                   int32_t bpp) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (struct_size != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    std::memset(bm, 0, sizeof *bm);
    bm->StructSize = Z_BITMAPHANDLE_SIZE;
    // Three zeros ask for an empty record, which is why this test precedes valid_bpp, where 0
    // would be rejected.
    if (width == 0 && height == 0 && bpp == 0) return Z_SUCCESS;
    if (!valid_bpp(bpp)) return Z_ERR_INVALID_BPP;

    bm->Width = width;
    bm->Height = height;
    bm->BitsPerPixel = bpp;
    set_linear_geometry(*bm);

    const platform::ThreadSettings &s = platform::settings();
    bm->DitheringMethod = s.DefaultDitheringMethod;
    bm->ViewPerspective = 4;
    if (bpp <= 8) {
        // Colors is the palette size, so 4 bits give 16 and 8 bits give 256; above 8 bits it keeps
        // the 0 from the memset.
        bm->Order = Z_ORDER_RGB;
        bm->Colors = 1u << bpp;
    } else {
        bm->Order = bpp == 12 ? Z_ORDER_GRAY : Z_ORDER_BGR;
    }
    bm->XResolution = s.DefaultXResolution > 0 ? s.DefaultXResolution : 150;
    bm->YResolution = s.DefaultYResolution > 0 ? s.DefaultYResolution : 150;
    bm->LowBit = 0;
    bm->DataLowBit = 0;
    // The high bit belongs to one sample rather than the whole pixel: 48 bits are three 16-bit
    // samples, so 15, and 24 bits are three 8-bit ones, so 7. The default serves 1 to 8 and 12
    // bits, where 12 gives 11.
    switch (bpp) {
    case 16: case 48: case 64: bm->DataHighBit = 15; break;
    case 24: case 32: bm->DataHighBit = 7; break;
    default: bm->DataHighBit = bpp - 1; break;
    }
    bm->HighBit = bm->DataHighBit;
    bm->Percent = 100;
    return Z_SUCCESS;
}

// Only allocated records on caller-supplied storage qualify. The buffer stays the caller's:
// release_storage drops the flags of such a record without freeing Data.
Status set_data_pointer(BitmapHandle *bm, void *buffer, uint32_t buffer_size) {
    if (bm == nullptr || !is_allocated(*bm) || !(bm->Flags & Z_FLAG_USER_STORAGE) ||
        (bm->Flags & Z_FLAG_MOVABLE_BLOCK)) {
        return Z_ERR_INVALID_PARAMETER;
    }
    // A null buffer skips the size test and detaches the data while the record stays allocated.
    if (buffer != nullptr && bm->Size > buffer_size) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    bm->Data = buffer;
    return Z_SUCCESS;
}

// The copy is shallow: Data, Palette, Region and Overlays are then shared by both records, so only
// one of them may be passed to free_bitmap.
Status copy_handle(BitmapHandle *target, const BitmapHandle *source, uint32_t struct_size) {
    if (source == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (source->StructSize != Z_BITMAPHANDLE_SIZE || struct_size != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    // Without a target the call still reports whether the source and struct_size are acceptable.
    if (target == nullptr) return Z_SUCCESS;
    if (target != source) std::memcpy(target, source, sizeof *target);
    return Z_SUCCESS;
}

// Size is assigned only after the figure was obtained, so a failure keeps the old value.
Status update_size(BitmapHandle *bm) {
    if (bm == nullptr || !is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    uint32_t size = 0;
    if (bm->Flags & Z_FLAG_COMPRESSED) {
        // This figure counts runs, not bytes; the next compressed write sets Size back to the heap
        // size.
        if (!compressed_run_total(*bm, &size)) return Z_ERR_NO_BITMAP;
    } else if (bm->Flags & Z_FLAG_SUPER_COMPRESSED) {
        if (!codec_packed_total(*bm, &size)) return Z_ERR_NO_BITMAP;
    } else {
        size = bm->BytesPerLine * static_cast<uint32_t>(bm->Height);
    }
    bm->Size = size;
    return Z_SUCCESS;
}

// Takes the longest of the source row, the resized row at the old depth and the resized row at the
// new depth, so one buffer fits each stage. Going from 100 pixels at 24 bits to 200 at 1 bit gives
// 300, 600 and 28 bytes, so the middle stage decides.
uint32_t calc_convert_size(int32_t width, int32_t bpp, int32_t new_width, int32_t new_bpp) {
    if (bpp == 0) bpp = 8;
    if (new_bpp == 0) new_bpp = 8;
    return std::max({row_bytes(width, bpp), row_bytes(new_width, bpp),
                     row_bytes(new_width, new_bpp)});
}

}  // namespace z::store

extern "C" {

Z_API Z_STATUS Z_InitBitmap(BitmapHandle *bitmap, uint32_t struct_size, int32_t width,
                            int32_t height, int32_t bits_per_pixel) {
    return z::guard_status(
        [&] { return z::store::init_bitmap(bitmap, struct_size, width, height, bits_per_pixel); });
}

Z_API Z_STATUS Z_SetBitmapDataPointer(BitmapHandle *bitmap, void *buffer, uint32_t buffer_size) {
    return z::store::set_data_pointer(bitmap, buffer, buffer_size);
}

Z_API Z_STATUS Z_CopyBitmapHandle(BitmapHandle *target, const BitmapHandle *source,
                                  uint32_t struct_size) {
    return z::store::copy_handle(target, source, struct_size);
}

Z_API Z_STATUS Z_UpdateBitmapSize(BitmapHandle *bitmap) {
    return z::guard_status([&] { return z::store::update_size(bitmap); });
}

Z_API uint32_t Z_CalcConvertSize(int32_t width, int32_t bpp, int32_t new_width, int32_t new_bpp) {
    return z::store::calc_convert_size(width, bpp, new_width, new_bpp);
}

}  // extern "C"
