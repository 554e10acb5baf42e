// Z_ConvertFromDIB and Z_ConvertFromDIBExt: a bitmap decoded from a DIB header and its pixel data,
// both left as they are.
#include <cstring>
#include <memory>

#include "interop/dib_format.h"
#include "orvakit/color.h"
#include "orvakit/geometry.h"
#include "orvakit/interop.h"
#include "orvakit/platform.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"

namespace z::interop {
namespace {

// Turns a device-independent bitmap into a bitmap with its own storage, reading the source without
// changing it. Both exports lead to convert_from_dib, which parses the header, describes the
// record and then, if pixels were given, allocates and decodes. Codec pictures leave that path
// early because their decoder creates the bitmap itself; the other kinds share one scratch row,
// obtained from Z_Malloc and so released through Z_Free. Length checks come before the row
// decoders, which rely on them.
struct FreeWithZFree {
    void operator()(void *p) const { Z_Free(p); }
};

// The attributes the header gives the record, whatever the storage.
void describe(const DibInfo &info, BitmapHandle &bm) {
    bm.XResolution = info.x_dpi;
    bm.YResolution = info.y_dpi;
    // The YUV and codec decoders put the first picture line in the last stored row, so a negative
    // height must not turn the view over for them.
    const bool upright_rows = info.kind == DibKind::Yuv || info.kind == DibKind::Codec;
    bm.ViewPerspective = info.top_down && !upright_rows ? Z_VIEW_TOP_LEFT : Z_VIEW_BOTTOM_LEFT;
    if (info.bitmap_bpp > 8) bm.Order = info.red_low ? Z_ORDER_RGB : Z_ORDER_BGR;
    if (info.bitmap_bpp <= 8 && info.colors != 0) bm.Colors = info.colors;
}

// Line i is stored as row i, and orientation is left to ViewPerspective. `row` must hold
// info.row_bytes bytes.
Status copy_rows(const DibInfo &info, const uint8_t *bits, BitmapHandle &bm, uint8_t *row) {
    const BitfieldPlan plan =
        info.kind == DibKind::Bitfields ? plan_bitfields(info) : BitfieldPlan{};
    for (int32_t i = 0; i < info.rows; ++i) {
        const uint8_t *src = bits + uint64_t{info.row_bytes} * static_cast<uint64_t>(i);
        if (info.kind == DibKind::Bitfields) {
            // Normalising rewrites pixels in place, so it works on a copy and the caller's data
            // stays intact.
            std::memcpy(row, src, info.row_bytes);
            normalise_bitfield_row(plan, info.bpp, row, info.width);
            src = row;
        }
        const int32_t r = Z_PutBitmapRow(&bm, src, i, info.row_bytes);
        if (r < 0) return r;
    }
    return Z_SUCCESS;
}

// `length` bounds the run-length decoder alone; the other branches need the caller to have checked
// that dib_pixel_bytes(info) bytes are readable.
Status decode_pixels(const DibInfo &info, const uint8_t *bits, uint64_t length, BitmapHandle &bm,
                     uint8_t *row) {
    switch (info.kind) {
        case DibKind::Rle8:
        case DibKind::Rle4:
            return decode_rle(info, bits, length, bm, row);
        case DibKind::Yuv:
            return decode_yuv(info, bits, bm, row);
        default:
            return copy_rows(info, bits, bm, row);
    }
}

// Storage, palette and pixels for a record already described by `info`.
Status allocate_and_decode(const DibInfo &info, const uint8_t *header, const uint8_t *bits,
                           uint64_t length, BitmapHandle &bm) {
    uint32_t type = Z_MEM_CONVENTIONAL;
    Z_GetDefaultMemoryType(&type);
    // Failures from here on return without freeing; convert_from_dib releases whatever the record
    // already holds.
    if (Status s = Z_AllocateBitmap(&bm, type); s != Z_SUCCESS) return s;
    if (info.bitmap_bpp <= 8) {
        // 256 entries whatever the colour count: indexes beyond the table read a zero entry.
        PaletteEntry table[256];
        read_dib_palette(header, info, table);
        if (Z_SetBitmapNewPalette(&bm, table, 256) != 1) return Z_ERR_NO_MEMORY;
        // Records the header's colour count, not the 256 entries handed over: a 4-bit image with
        // 16 colours keeps 16.
        bm.Colors = info.colors;
    }
    std::unique_ptr<uint8_t, FreeWithZFree> row(static_cast<uint8_t *>(Z_Malloc(bm.BytesPerLine)));
    if (!row) return Z_ERR_NO_MEMORY;
    const int32_t locked = Z_LockBitmap(&bm);
    // The status is held rather than returned so that a failed decode still reaches the unlock.
    const Status s = decode_pixels(info, bits, length, bm, row.get());
    Z_UnlockBitmap(&bm, locked);
    return s;
}

// Bytes of compressed data to decode: the header's image size, within what the caller gave.
uint64_t compressed_length(const DibInfo &info, uint64_t bits_avail) {
    // UINT64_MAX means the caller gave no bound, leaving the header's size as the sole measure.
    if (bits_avail == UINT64_MAX) return info.size_image;
    // With 3000 bytes available, a stated size of 5000 or 0 gives 3000, and 2000 gives 2000.
    return info.size_image == 0 || info.size_image > bits_avail ? bits_avail : info.size_image;
}

}  // namespace

Status convert_from_dib(BitmapHandle *bm, uint32_t struct_size, const uint8_t *header,
                        uint64_t header_avail, const uint8_t *bits, uint64_t bits_avail,
                        bool allow_core, ResolutionFrom resolution) {
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (struct_size != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    DibInfo info;
    if (Status s = parse_dib_header(header, header_avail, allow_core, resolution, &info);
        s != Z_SUCCESS) {
        return s;
    }
    if (Status s = Z_InitBitmap(bm, struct_size, info.width, info.rows, info.bitmap_bpp);
        s != Z_SUCCESS) {
        return s;
    }
    describe(info, *bm);
    // Without pixel data the record is only described: no storage is allocated and the call
    // succeeds.
    if (bits == nullptr) return Z_SUCCESS;

    Status s;
    if (info.kind == DibKind::Codec) {
        s = decode_codec(info, bits, compressed_length(info, bits_avail), *bm);
        // decode_codec creates the record anew, so the header's attributes have to be applied
        // again.
        if (s == Z_SUCCESS) describe(info, *bm);
        return s;
    }
    uint64_t length;
    if (info.kind == DibKind::Rle8 || info.kind == DibKind::Rle4) {
        length = compressed_length(info, bits_avail);
    } else {
        length = dib_pixel_bytes(info);
        if (length > bits_avail) return Z_ERR_CORRUPT_DATA;  // the rows are not all there
    }
    s = allocate_and_decode(info, header, bits, length, *bm);
    if (s != Z_SUCCESS) Z_FreeBitmap(bm);
    return s;
}

}  // namespace z::interop

using z::interop::convert_from_dib;
using z::interop::ResolutionFrom;

extern "C" {

// No lengths are passed, so the caller must guarantee that both buffers hold everything the header
// claims.
Z_API Z_STATUS Z_ConvertFromDIB(BitmapHandle *bitmap, uint32_t struct_size, const void *header,
                                const void *bits) {
    return z::guard_status([&] {
        return convert_from_dib(bitmap, struct_size, static_cast<const uint8_t *>(header),
                                UINT64_MAX, static_cast<const uint8_t *>(bits), UINT64_MAX, true,
                                ResolutionFrom::AnyInfoHeader);
    });
}

// `header_length` has to cover the masks and colour table as well as the header itself.
Z_API Z_STATUS Z_ConvertFromDIBExt(BitmapHandle *bitmap, uint32_t struct_size, const void *header,
                                   size_t header_length, const void *bits, size_t bits_length) {
    return z::guard_status([&] {
        return convert_from_dib(bitmap, struct_size, static_cast<const uint8_t *>(header),
                                header_length, static_cast<const uint8_t *>(bits), bits_length,
                                true, ResolutionFrom::AnyInfoHeader);
    });
}

}  // extern "C"
