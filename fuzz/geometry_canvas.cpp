// Rotation, shear and quarter turns with caller-chosen angles, flags, fill colours, centres,
// depths and view perspectives on small bitmaps. Every call must give a status; a call that
// succeeds leaves a consistent, readable record, and one that fails leaves the record as it was.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "orvakit.h"

namespace {

constexpr int32_t kDepths[] = {1, 2, 4, 7, 8, 12, 16, 24, 32, 48, 64};

// The stride is the row's bits rounded up to a multiple of four bytes: width 5 at 7 bits gives 35
// + 31 = 66, 66 >> 3 = 8, and the mask keeps 8.
bool consistent(const BitmapHandle &bm) {
    return bm.Width > 0 && bm.Height > 0 &&
           bm.BytesPerLine == ((static_cast<uint32_t>(bm.Width) * bm.BitsPerPixel + 31) >> 3 & ~3u);
}

void read_all(BitmapHandle &bm) {
    std::vector<uint8_t> row(bm.BytesPerLine);
    for (int32_t y = 0; y < bm.Height; ++y) {
        FUZZ_CHECK(Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine) ==
                   static_cast<int32_t>(bm.BytesPerLine));
    }
}

// Half of the selector values take the default range, -36000 to 36000; case 1 gives multiples of
// 4500 from -18000 to 18000, so exact quarter turns come up often.
int32_t angle(fuzz::Reader &in) {
    switch (in.u8() % 4) {
        case 0: return in.edgy_i32();
        case 1: return static_cast<int32_t>(in.u8() % 9) * 4500 - 18000;
        default: return static_cast<int32_t>(in.u32() % 72001) - 36000;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    const int32_t bpp = in.pick(kDepths);
    const int32_t w = 1 + static_cast<int32_t>(in.u8() % 48), h = 1 + static_cast<int32_t>(in.u8() % 32);
    // The byte is read before the depth is tested, so every depth uses up the same amount of input
    // here.
    const uint32_t type = in.u8() % 6 == 0 && bpp == 1 ? Z_MEM_COMPRESSED : Z_MEM_CONVENTIONAL;
    BitmapHandle bm{};
    const int32_t order = bpp <= 8 ? 0 : (bpp == 12 ? Z_ORDER_GRAY : Z_ORDER_BGR);
    if (Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, w, h, bpp, order, nullptr,
                       1 + static_cast<int32_t>(in.u8() % 8), nullptr, 0) != Z_SUCCESS) {
        return 0;
    }
    std::vector<uint8_t> row(bm.BytesPerLine);
    for (int32_t y = 0; y < h; ++y) {
        in.bytes(row.data(), row.size());
        Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
    }
    // A copy of the fields only, sharing the storage of bm, so it must not be freed.
    const BitmapHandle before = bm;
    const Z_COLOR fill = in.u32();
    Z_STATUS s;
    switch (in.u8() % 4) {
        case 0:
            s = Z_RotateBitmap(&bm, angle(in), in.u8() % 16, fill);
            break;
        case 1: {
            float cx, cy;
            const uint32_t a = in.u32(), b = in.u32();
            // Copying raw bits lets NaN, infinities and huge values through as centres.
            std::memcpy(&cx, &a, sizeof cx);
            std::memcpy(&cy, &b, sizeof cy);
            s = Z_IntRotateBitmap(&bm, angle(in), (in.u8() % 16) | Z_ROTATE_AT_POINT, fill, 0, 100,
                                  cx, cy);
            break;
        }
        case 2:
            // The remainder keeps its sign, so the angle lies within -11999 to 11999; 18000
            // becomes 6000.
            s = Z_ShearBitmap(&bm, angle(in) % 12000, in.u8() % 2, fill);
            break;
        default:
            s = Z_RotateBitmap90(&bm, in.u8() % 2, 0, 100);
            break;
    }
    FUZZ_CHECK(s == Z_SUCCESS || s < 0);
    if (s == Z_SUCCESS) {
        // Checked first because read_all takes its buffer size and row count from these fields.
        FUZZ_CHECK(consistent(bm));
        read_all(bm);
    } else {
        // Equal Data and StorageHandle show that the storage was not replaced; pixel contents are
        // not compared.
        FUZZ_CHECK(bm.Width == before.Width && bm.Height == before.Height &&
                   bm.BitsPerPixel == before.BitsPerPixel && bm.Flags == before.Flags &&
                   bm.Data == before.Data && bm.StorageHandle == before.StorageHandle &&
                   bm.ViewPerspective == before.ViewPerspective);
    }
    Z_FreeBitmap(&bm);
    return 0;
}
