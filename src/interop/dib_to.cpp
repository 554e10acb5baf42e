// Z_ConvertToDIB and Z_ChangeToDIB: DIB blocks made from a bitmap, as a copy or by handing the
// bitmap's storage over.
//
//   depth and header     dib_depth, header_bytes, fill_header
//   rows                 write_dib: a new block, rows bottom-up, converted when the depth or
//                        order differs
//   hand-over            hand_over_block: the bitmap's own movable block becomes the DIB
//   exports              Z_ConvertToDIB, Z_ChangeToDIB
#include <cstring>
#include <memory>

#include "interop/dib_steps.h"
#include "orvakit/color.h"
#include "orvakit/geometry.h"
#include "orvakit/interop.h"
#include "orvakit/platform.h"
#include "orvakit/reduce.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "platform/checked.h"
#include "store/scoped_bitmap.h"

namespace z::interop {
namespace {

struct FreeWithZFree {
    void operator()(void *p) const { Z_Free(p); }
};

int32_t dib_depth(int32_t bpp) {
    if (bpp == 2 || bpp == 3) return 4;
    if (bpp >= 5 && bpp <= 7) return 8;
    if (bpp == 12 || bpp == 48) return 24;
    if (bpp == 64) return 32;
    return bpp;  // 1, 4, 8, 16, 24, 32 (16-bit gray is handled by the caller)
}

int32_t dib_depth_of(const BitmapHandle &bm) {
    if (bm.BitsPerPixel == 16 && bm.Order == Z_ORDER_GRAY) return 24;
    return dib_depth(bm.BitsPerPixel);
}

bool same_layout(const BitmapHandle &bm, int32_t dib_bpp) {
    return dib_bpp == bm.BitsPerPixel && (bm.BitsPerPixel <= 8 || bm.Order == Z_ORDER_BGR);
}

uint32_t header_bytes(int32_t header_type) {
    return header_type == 1 ? 108 : header_type == 2 ? 124 : 40;
}

uint32_t table_colors(const BitmapHandle &bm, int32_t dib_bpp) {
    if (dib_bpp > 8) return 0;
    const uint32_t n = bm.Colors != 0 ? bm.Colors : 1u << dib_bpp;
    return n < 256 ? n : 256;
}

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t ppm_from_dpi(int32_t dpi) {
    return static_cast<int32_t>((int64_t{dpi} * 10000 + 127) / 254);
}

// How the palette's reserved bytes are written: a copy clears them, a hand-over keeps them.
enum class Reserved { Clear, Keep };

// Header and colour table of a DIB for `bm` at `dib_bpp` with `rows` rows.
void fill_header(uint8_t *p, const BitmapHandle &bm, int32_t header_type, int32_t dib_bpp,
                 uint32_t colors, int32_t width, int32_t rows, Reserved reserved) {
    const uint32_t size = header_bytes(header_type);
    std::memset(p, 0, size);
    put32(p, size);
    put32(p + 4, static_cast<uint32_t>(width));
    put32(p + 8, static_cast<uint32_t>(rows));
    p[12] = 1;  // planes
    p[14] = static_cast<uint8_t>(dib_bpp);
    put32(p + 20, row_bytes(width, dib_bpp) * static_cast<uint32_t>(rows));
    put32(p + 24, static_cast<uint32_t>(ppm_from_dpi(bm.XResolution)));
    put32(p + 28, static_cast<uint32_t>(ppm_from_dpi(bm.YResolution)));
    put32(p + 32, colors);
    if (header_type == 2) std::memcpy(p + 56, "BGRs", 4);  // the sRGB colour-space tag
    auto *table = reinterpret_cast<PaletteEntry *>(p + size);
    if (colors != 0) {
        std::memset(table, 0, colors * sizeof(PaletteEntry));
        Z_GetBitmapPaletteEntries(&bm, 0, colors, table);
        if (reserved == Reserved::Clear) {
            for (uint32_t i = 0; i < colors; ++i) table[i].Reserved = 0;
        }
    }
}

// Block bytes: header + table + rows, or 0 when they do not fit 32 bits.
uint32_t dib_bytes(uint32_t header, uint32_t colors, uint32_t rb, int32_t rows) {
    const uint64_t n = uint64_t{header} + uint64_t{colors} * 4 + uint64_t{rb} * uint32_t(rows);
    return n > UINT32_MAX ? 0 : static_cast<uint32_t>(n);
}

// Reads stored row `row` and brings it to the DIB layout in `buffer`.
Status dib_row(BitmapHandle &bm, int32_t row, int32_t dib_bpp, uint8_t *buffer) {
    const int32_t got = Z_GetBitmapRow(&bm, buffer, row, bm.BytesPerLine);
    if (got < 0) return got;
    if (same_layout(bm, dib_bpp)) return Z_SUCCESS;
    const bool gray = bm.Order == Z_ORDER_GRAY;
    const bool use_lut = gray && bm.Lut != nullptr && (bm.Flags & Z_FLAG_USE_LUT);
    const PaletteEntry *src_palette = gray ? (use_lut ? bm.Lut : nullptr) : bm.Palette;
    const uint32_t flags = gray ? (Z_CONVERT_SRC_GRAY | Z_CONVERT_SRC_USE_BITS) : 0u;
    return Z_ConvertBufferExt(buffer, bm.Width, bm.BitsPerPixel, dib_bpp,
                              static_cast<int32_t>(bm.Order), Z_ORDER_BGR, src_palette, bm.Palette,
                              flags, bm.LowBit, bm.HighBit);
}

// A new block holding `bm` (view perspective 1 or 4) as a DIB at `dib_bpp`.
Z_HANDLE write_dib(BitmapHandle &bm, int32_t header_type, int32_t dib_bpp, Reserved reserved) {
    const uint32_t colors = table_colors(bm, dib_bpp);
    const uint32_t header = header_bytes(header_type);
    const uint32_t rb = row_bytes(bm.Width, dib_bpp);
    const uint32_t total = dib_bytes(header, colors, rb, bm.Height);
    if (total == 0) return 0;
    std::unique_ptr<uint8_t, FreeWithZFree> buffer(static_cast<uint8_t *>(
        Z_Malloc(Z_CalcConvertSize(bm.Width, bm.BitsPerPixel, bm.Width, dib_bpp))));
    if (!buffer) return 0;
    const Z_HANDLE block = Z_OsBlockAlloc(0, total);
    if (block == 0) return 0;
    auto *p = static_cast<uint8_t *>(Z_OsBlockLock(block));
    fill_header(p, bm, header_type, dib_bpp, colors, bm.Width, bm.Height, reserved);
    uint8_t *rows = p + header + colors * 4;
    const bool top_down = bm.ViewPerspective == Z_VIEW_TOP_LEFT;
    const uint32_t used = static_cast<uint32_t>((uint64_t(bm.Width) * uint32_t(dib_bpp) + 7) / 8);
    const int32_t locked = Z_LockBitmap(&bm);
    Status s = Z_SUCCESS;
    for (int32_t i = 0; i < bm.Height && s == Z_SUCCESS; ++i) {
        s = dib_row(bm, top_down ? bm.Height - 1 - i : i, dib_bpp, buffer.get());
        if (s != Z_SUCCESS) break;
        // Pad bytes are zero, never what the scratch row held before.
        uint8_t *out = rows + uint64_t{rb} * uint32_t(i);
        std::memcpy(out, buffer.get(), used);
        std::memset(out + used, 0, rb - used);
    }
    Z_UnlockBitmap(&bm, locked);
    Z_OsBlockUnlock(block);
    if (s != Z_SUCCESS) {
        Z_OsBlockFree(block);
        return 0;
    }
    return block;
}

bool shown_upright(const BitmapHandle &bm) {
    return bm.ViewPerspective == Z_VIEW_TOP_LEFT || bm.ViewPerspective == Z_VIEW_BOTTOM_LEFT;
}

bool usable(const BitmapHandle *bm) {
    return bm != nullptr && bm->StructSize == Z_BITMAPHANDLE_SIZE &&
           (bm->Flags & Z_FLAG_ALLOCATED) != 0;
}

// The bitmap's own movable block, in perspective 4 and already in the DIB layout, becomes the
// DIB: grown when header and palette need more room than lies in front of the pixels, pixels moved
// behind them. The record no longer owns the block afterwards.
Z_HANDLE hand_over_block(BitmapHandle &bm, int32_t header_type, int32_t dib_bpp) {
    const uint32_t colors = table_colors(bm, dib_bpp);
    const uint32_t header = header_bytes(header_type);
    const uint32_t pixels = bm.BytesPerLine * static_cast<uint32_t>(bm.Height);
    const uint32_t total = dib_bytes(header, colors, bm.BytesPerLine, bm.Height);
    if (total == 0) return 0;
    Z_HANDLE block = bm.StorageHandle;
    if (uint64_t{total} > uint64_t{bm.DataOffset} + pixels && Z_OsBlockSize(block) < total) {
        if (Z_OsBlockReAlloc(block, total, 0) == 0) return 0;
    }
    auto *p = static_cast<uint8_t *>(Z_OsBlockLock(block));
    if (p == nullptr) return 0;
    std::memmove(p + header + colors * 4, p + bm.DataOffset, pixels);
    fill_header(p, bm, header_type, dib_bpp, colors, bm.Width, bm.Height, Reserved::Keep);
    Z_OsBlockUnlock(block);
    bm.Flags &= ~(Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_MOVABLE_BLOCK);
    bm.StorageHandle = 0;
    bm.Data = nullptr;
    Z_OsFree(bm.LevelMap);
    bm.LevelMap = nullptr;
    return block;
}

bool own_movable_block(const BitmapHandle &bm) {
    const uint32_t f = bm.Flags;
    return (f & Z_FLAG_MOVABLE_BLOCK) && (f & Z_FLAG_MEMORY) &&
           !(f &
             (Z_FLAG_USER_STORAGE | Z_FLAG_TILED | Z_FLAG_COMPRESSED | Z_FLAG_SUPER_COMPRESSED));
}

}  // namespace

// Z_ConvertToDIB: the depth or order is changed by colour-resolution conversion into a
// temporary (an optimized palette for 2, 3, 5, 6 and 7 bits), a perspective other than 1 and 4 by
// moving the pixels (of the temporary in place, or of the caller's bitmap into a temporary).
Z_HANDLE convert_to_dib(BitmapHandle *bitmap, int32_t header_type) {
    if (!usable(bitmap)) return 0;
    BitmapHandle *bm = bitmap;
    const int32_t dib_bpp = dib_depth_of(*bm);
    store::ScopedBitmap converted, turned;
    if (!same_layout(*bm, dib_bpp)) {
        const bool optimized = bm->BitsPerPixel < 8 && dib_bpp <= 8;
        const uint32_t flags = optimized ? Z_COLORRES_OPTIMIZED_PALETTE : Z_COLORRES_ORDER_BGR;
        if (color_res_for_dib(*bm, converted.bm, dib_bpp, flags) != Z_SUCCESS) return 0;
        converted.owned = true;  // a failed conversion releases its target itself
        bm = &converted.bm;
    }
    if (!shown_upright(*bm)) {
        if (bm == &converted.bm) {
            if (turn_bottom_left_for_dib(nullptr, *bm) != Z_SUCCESS) return 0;
        } else {
            if (turn_bottom_left_for_dib(&turned.bm, *bm) != Z_SUCCESS) return 0;
            turned.owned = true;
            bm = &turned.bm;
        }
    }
    return write_dib(*bm, header_type, dib_bpp, Reserved::Clear);
}

Z_HANDLE change_to_dib(BitmapHandle *bm, int32_t header_type) {
    if (bm == nullptr || bm->StructSize != Z_BITMAPHANDLE_SIZE) return 0;
    if (bm->Flags & (Z_FLAG_SIGNED | Z_FLAG_LOCKED)) return 0;
    if (!(bm->Flags & Z_FLAG_ALLOCATED)) return 0;
    const int32_t dib_bpp = dib_depth_of(*bm);
    Z_HANDLE block = 0;
    if (same_layout(*bm, dib_bpp) && own_movable_block(*bm) &&
        bm->ViewPerspective == Z_VIEW_BOTTOM_LEFT) {
        block = hand_over_block(*bm, header_type, dib_bpp);
    } else {
        if (!shown_upright(*bm) && turn_bottom_left_for_dib(nullptr, *bm) != Z_SUCCESS) return 0;
        block = write_dib(*bm, header_type, dib_bpp, Reserved::Keep);
    }
    if (block != 0) Z_FreeBitmap(bm);
    return block;
}

}  // namespace z::interop

extern "C" {

Z_API Z_HANDLE Z_ConvertToDIB(BitmapHandle *bitmap, int32_t header_type) {
    return z::guarded<Z_HANDLE>(0, 0,
                                [&] { return z::interop::convert_to_dib(bitmap, header_type); });
}

Z_API Z_HANDLE Z_ChangeToDIB(BitmapHandle *bitmap, int32_t header_type) {
    return z::guarded<Z_HANDLE>(0, 0,
                                [&] { return z::interop::change_to_dib(bitmap, header_type); });
}

}  // extern "C"
