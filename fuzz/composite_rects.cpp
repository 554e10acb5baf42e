// Combine, warp and scramble with caller-chosen rectangles, points, codes, depths and view
// perspectives on small bitmaps. Every call must give a status and touch nothing outside the
// bitmaps; a scramble followed by the inverse scramble of the same rectangle and key must restore
// every pixel.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "orvakit.h"

namespace {

// The destination's depth is drawn from this table; the source normally shares it, and about one
// input in eight draws a second, independent depth to mix the two.
constexpr int32_t kDepths[] = {1, 2, 3, 4, 5, 8, 12, 16, 24, 32, 48, 64};

// Owns one bitmap of at most 40 x 24 pixels filled from the input. The destructor frees the handle
// even after a failed creation, so `bm` starts zeroed. Copying a Small would free the same handle
// twice.
struct Small {
    BitmapHandle bm{};
    bool ok = false;
    Small(fuzz::Reader &in, int32_t bpp) {
        const int32_t w = 1 + static_cast<int32_t>(in.u8() % 40);
        const int32_t h = 1 + static_cast<int32_t>(in.u8() % 24);
        // Depths up to 8 pass 0 and 12 is gray; only 16 spends an input byte, to choose between
        // gray and BGR. The remaining depths are BGR.
        const int32_t order = bpp <= 8 ? 0 : (bpp == 12 || (bpp == 16 && in.u8() % 2)) ? Z_ORDER_GRAY
                                                                                          : Z_ORDER_BGR;
        ok = Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, bpp, order, nullptr,
                            1 + static_cast<int32_t>(in.u8() % 8), nullptr, 0) == Z_SUCCESS;
        if (!ok) return;
        std::vector<uint8_t> row(bm.BytesPerLine);
        for (int32_t y = 0; y < h; ++y) {
            in.bytes(row.data(), row.size());
            Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
        }
    }
    ~Small() { Z_FreeBitmap(&bm); }
    // Snapshot of whole rows, each BytesPerLine long, so a later comparison also covers any
    // padding bits at the row ends.
    std::vector<uint8_t> picture() {
        std::vector<uint8_t> all(size_t{bm.BytesPerLine} * static_cast<uint32_t>(bm.Height));
        for (int32_t y = 0; y < bm.Height; ++y) {
            Z_GetBitmapRow(&bm, all.data() + size_t{bm.BytesPerLine} * static_cast<uint32_t>(y), y,
                           bm.BytesPerLine);
        }
        return all;
    }
};

// Three draws in four land in -12..51 (byte 0 gives -12, byte 63 gives 51), which straddles both
// edges of a 40 x 24 bitmap; the rest come from `edgy_i32`.
int32_t coordinate(fuzz::Reader &in) {
    return in.u8() % 4 == 0 ? in.edgy_i32() : static_cast<int32_t>(in.u8() % 64) - 12;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    const int32_t bpp = in.pick(kDepths);
    Small dst(in, bpp), src(in, in.u8() % 8 == 0 ? in.pick(kDepths) : bpp);
    if (!dst.ok || !src.ok) return 0;

    switch (in.u8() % 3) {
        case 0: {
            const uint32_t flags = in.u8() % 16 == 0 ? in.u32() : in.u16() & 0x3B33;
            // One time in four the bitmap is combined with itself, so source and destination areas
            // can overlap.
            BitmapHandle *source = in.u8() % 4 == 0 ? &dst.bm : &src.bm;
            const int32_t x = coordinate(in), y = coordinate(in), w = coordinate(in),
                          h = coordinate(in), sx = coordinate(in), sy = coordinate(in);
            const Z_STATUS s = Z_CombineBitmap(&dst.bm, x, y, w, h, source, sx, sy, flags);
            FUZZ_CHECK(s == Z_SUCCESS || s < 0);
            break;
        }
        case 1: {
            int32_t points[8];
            for (int32_t &p : points) p = coordinate(in);
            const Z_STATUS s = Z_CombineBitmapWarp(&dst.bm, points, &src.bm, coordinate(in),
                                                   coordinate(in), coordinate(in), coordinate(in),
                                                   in.u16() % 1100);
            FUZZ_CHECK(s == Z_SUCCESS || s < 0);
            break;
        }
        default: {
            const int32_t x = coordinate(in), y = coordinate(in), w = coordinate(in),
                          h = coordinate(in);
            const uint32_t key = in.u32();
            const uint32_t clip = in.u8() % 2 ? Z_SCRAMBLE_CLIP : 0;
            // Taken before the forward pass, as the scramble works in place.
            const std::vector<uint8_t> before = dst.picture();
            const Z_STATUS s = Z_ScrambleBitmap(&dst.bm, x, y, w, h, key, Z_SCRAMBLE_FORWARD | clip);
            FUZZ_CHECK(s == Z_SUCCESS || s < 0);
            // Only a successful forward pass is undone. The inverse repeats the same rectangle,
            // key and clip flag, since a different value would describe another scramble.
            if (s == Z_SUCCESS) {
                FUZZ_CHECK(Z_ScrambleBitmap(&dst.bm, x, y, w, h, key, Z_SCRAMBLE_INVERSE | clip) ==
                           Z_SUCCESS);
                FUZZ_CHECK(dst.picture() == before);
            }
            break;
        }
    }
    return 0;
}
