// Gray-level parameters of a bitmap: the bit window, the optional lookup table, and the one
// computation that turns a window into a shift and a mask.
//
//   window    z::color::gray_params, Z_GetGrayParams
//   record    Z_InitGrayParams, Z_CopyGrayParams, Z_FreeGrayParams
#include <algorithm>
#include <climits>
#include <cstring>

#include "color/gray_params.h"
#include "orvakit/color.h"
#include "orvakit/platform.h"

namespace z::color {

namespace {

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

GrayWindow gray_params(int32_t bits, int32_t maxbits, int32_t lowbit, int32_t highbit) {
    const int64_t low = lowbit > 0 ? lowbit : 0;
    const int64_t high = highbit >= 0 ? highbit : int64_t{bits} - 1;
    int64_t count = high - low + 1;
    if (count >= maxbits) count = maxbits;
    GrayWindow w;
    w.count = clamp32(count);
    w.shift = clamp32(high - count + 1);
    // Counts of 32 or more (maxbits >= 32 with a wide window) saturate to a full 32-bit mask
    // instead of shifting by the word width; counts of 0 or less give an empty mask.
    w.mask = w.count <= 0 ? 0u : w.count >= 32 ? 0xFFFFFFFFu : (1u << w.count) - 1u;
    return w;
}

}  // namespace z::color

extern "C" {

void Z_GetGrayParams(int32_t bits, int32_t maxbits, int32_t lowbit, int32_t highbit,
                     int32_t *out_count, uint32_t *out_mask, int32_t *out_shift) {
    if (!out_mask || !out_shift) return;
    const z::color::GrayWindow w = z::color::gray_params(bits, maxbits, lowbit, highbit);
    if (out_count) *out_count = w.count;
    *out_mask = w.mask;
    *out_shift = w.shift;
}

void Z_InitGrayParams(BitmapHandle *bitmap) {
    if (!bitmap) return;
    const int32_t bpp = bitmap->BitsPerPixel;
    bitmap->LowBit = 0;
    bitmap->HighBit = bpp - 1;
    bitmap->DataLowBit = 0;
    bitmap->DataHighBit = bpp - 1;
    bitmap->MinVal = 0;
    // 2^bpp - 1 in 32 bits: all ones for 32 bits per pixel and more.
    bitmap->MaxVal = bpp >= 32 ? -1 : bpp <= 0 ? 0 : static_cast<int32_t>((1u << bpp) - 1u);
    Z_OsFree(bitmap->Lut);
    bitmap->Lut = nullptr;
    bitmap->LutLength = 0;
}

Z_STATUS Z_CopyGrayParams(BitmapHandle *dst, const BitmapHandle *src) {
    if (!dst || !src) return Z_ERR_INVALID_PARAMETER;
    if (dst == src) return Z_SUCCESS;  // copying a record's parameters onto itself changes nothing
    dst->DataLowBit = src->DataLowBit;
    dst->DataHighBit = src->DataHighBit;
    dst->LowBit = src->LowBit;
    dst->HighBit = src->HighBit;
    dst->MinVal = src->MinVal;
    dst->MaxVal = src->MaxVal;
    dst->Flags = (dst->Flags & ~Z_FLAG_USE_LUT) | (src->Flags & Z_FLAG_USE_LUT);
    // dst's old table is overwritten, not released: dst is a field copy of src at this point.
    dst->Lut = nullptr;
    if (src->LutLength == 0 || !src->Lut) {
        dst->LutLength = 0;
        return Z_SUCCESS;
    }
    const uint64_t bytes = uint64_t{src->LutLength} * sizeof(PaletteEntry);
    if (bytes > UINT32_MAX) {
        dst->LutLength = 0;
        return Z_ERR_NO_MEMORY;
    }
    dst->Lut = static_cast<PaletteEntry *>(Z_OsAlloc(static_cast<uint32_t>(bytes)));
    if (!dst->Lut) {
        dst->LutLength = 0;
        return Z_ERR_NO_MEMORY;
    }
    dst->LutLength = src->LutLength;
    std::memcpy(dst->Lut, src->Lut, bytes);
    return Z_SUCCESS;
}

void Z_FreeGrayParams(BitmapHandle *bitmap) {
    if (!bitmap) return;
    Z_OsFree(bitmap->Lut);
    bitmap->Lut = nullptr;
    Z_OsFree(bitmap->LevelMap);
    bitmap->LevelMap = nullptr;
}

}  // extern "C"
