// Z_ChangeFromDIB and Z_MirrorFromDIB: a bitmap over a DIB held in a movable block, which the
// bitmap takes over (change) or borrows (mirror).
//
// Uncompressed data stays where it is: the block becomes the bitmap's movable-block storage, with
// row 0 at the end of header, masks and colour table. Everything read, now or by later row access,
// lies inside the block's real size: header, table and rows must fit in it (Z_ERR_INVALID_FORMAT
// for a header or table that does not, Z_ERR_CORRUPT_DATA for rows that do not).
#include <cstring>

#include "interop/dib_format.h"
#include "orvakit/color.h"
#include "orvakit/geometry.h"
#include "orvakit/interop.h"
#include "orvakit/platform.h"
#include "orvakit/store.h"
#include "store/allocate.h"

namespace z::interop {
namespace {

// Holds the block locked for the call.
class BlockLock {
public:
    explicit BlockLock(Z_HANDLE block)
        : block_(block), data_(static_cast<uint8_t *>(Z_OsBlockLock(block))) {}
    ~BlockLock() {
        if (data_ != nullptr) Z_OsBlockUnlock(block_);
    }
    BlockLock(const BlockLock &) = delete;
    BlockLock &operator=(const BlockLock &) = delete;
    uint8_t *data() const { return data_; }

private:
    Z_HANDLE block_;
    uint8_t *data_;
};

bool in_place_depth(int32_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Makes `bm` a bitmap over the rows at `offset` of the locked block.
Status attach_block(const DibInfo &info, uint8_t *block, Z_HANDLE dib, uint32_t offset, bool mirror,
                    BitmapHandle &bm) {
    if (Status s = Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, info.width, info.rows, info.bpp);
        s != Z_SUCCESS) {
        return s;
    }
    if (info.bpp <= 8) {
        PaletteEntry table[256];
        read_dib_palette(block, info, table);
        if (Z_SetBitmapNewPalette(&bm, table, 256) != 1) return Z_ERR_NO_MEMORY;
        bm.Colors = info.colors;
    }
    bm.LevelMap = static_cast<uint8_t *>(Z_OsAlloc(256));
    if (bm.LevelMap == nullptr) {
        Z_FreeBitmap(&bm);
        return Z_ERR_NO_MEMORY;
    }
    std::memcpy(bm.LevelMap, store::identity_level_map(), 256);
    if (info.kind == DibKind::Bitfields) {
        const BitfieldPlan plan = plan_bitfields(info);
        for (int32_t i = 0; i < info.rows; ++i) {
            normalise_bitfield_row(plan, info.bpp, block + offset + uint64_t{info.row_bytes} * i,
                                   info.width);
        }
    }
    bm.StorageHandle = dib;
    bm.Data = nullptr;
    bm.DataOffset = offset;
    bm.Flags = (bm.Flags & ~(Z_FLAG_LOCKED | Z_FLAG_USER_STORAGE | Z_FLAG_TILED)) |
               Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_MOVABLE_BLOCK |
               (mirror ? Z_FLAG_USER_STORAGE : 0u);
    bm.ViewPerspective = info.top_down ? Z_VIEW_TOP_LEFT : Z_VIEW_BOTTOM_LEFT;
    bm.Order = info.bpp > 8 ? (info.red_low ? Z_ORDER_RGB : Z_ORDER_BGR) : Z_ORDER_RGB;
    bm.XResolution = info.x_dpi;
    bm.YResolution = info.y_dpi;
    return Z_SUCCESS;
}

Status from_block(BitmapHandle *bm, uint32_t struct_size, Z_HANDLE dib, bool mirror) {
    if (struct_size != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (bm == nullptr) return Z_ERR_INVALID_PARAMETER;
    const uint64_t block_size = Z_OsBlockSize(dib);
    Status s;
    bool decoded;
    {
        BlockLock lock(dib);
        if (lock.data() == nullptr) return Z_ERR_INVALID_PARAMETER;
        DibInfo info;
        s = parse_dib_header(lock.data(), block_size, true, ResolutionFrom::InfoHeaderOnly, &info);
        if (s != Z_SUCCESS) return s;
        const uint64_t offset = uint64_t{info.table_offset} + info.table_bytes;
        if (offset > block_size) return Z_ERR_INVALID_FORMAT;
        decoded = info.kind == DibKind::Rle8 || info.kind == DibKind::Rle4 ||
                  info.kind == DibKind::Yuv || info.kind == DibKind::Codec ||
                  (mirror && info.kind == DibKind::Bitfields);
        if (decoded) {
            s = convert_from_dib(bm, struct_size, lock.data(), block_size, lock.data() + offset,
                                 block_size - offset, true, ResolutionFrom::InfoHeaderOnly);
        } else {
            if (!in_place_depth(info.bpp)) return Z_ERR_INVALID_FORMAT;
            if (offset + uint64_t{info.row_bytes} * static_cast<uint64_t>(info.rows) > block_size) {
                return Z_ERR_CORRUPT_DATA;
            }
            s = attach_block(info, lock.data(), dib, static_cast<uint32_t>(offset), mirror, *bm);
        }
    }
    // A decoded copy owns its own storage: the block that was handed over is no longer needed.
    if (s == Z_SUCCESS && decoded && !mirror) Z_OsBlockFree(dib);
    return s;
}

}  // namespace
}  // namespace z::interop

extern "C" {

Z_API Z_STATUS Z_ChangeFromDIB(BitmapHandle *bitmap, uint32_t struct_size, Z_HANDLE dib) {
    return z::guard_status([&] { return z::interop::from_block(bitmap, struct_size, dib, false); });
}

Z_API Z_STATUS Z_MirrorFromDIB(BitmapHandle *bitmap, uint32_t struct_size, Z_HANDLE dib) {
    return z::guard_status([&] { return z::interop::from_block(bitmap, struct_size, dib, true); });
}

}  // extern "C"
