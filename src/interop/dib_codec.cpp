// "dmb1", "MJPG" and "JPEG" DIBs: the picture is decoded by the continuous-tone codec module.
#include "../../modules/codec_module.h"
#include "interop/dib_format.h"
#include "orvakit/geometry.h"
#include "orvakit/store.h"
#include "store/codec_modules.h"

namespace z::interop {
namespace {

// Conventional storage: one contiguous block the module can write all rows into.
bool is_conventional(const BitmapHandle &bm) {
    const uint32_t f = bm.Flags;
    return (f & Z_FLAG_MEMORY) &&
           !(f & (Z_FLAG_TILED | Z_FLAG_MOVABLE_BLOCK | Z_FLAG_USER_STORAGE | Z_FLAG_COMPRESSED |
                  Z_FLAG_SUPER_COMPRESSED)) &&
           bm.Data != nullptr;
}

}  // namespace

Status decode_codec(const DibInfo &info, const uint8_t *data, uint64_t length, BitmapHandle &bm) {
    store::CodecEntryPoints entry{};
    if (store::acquire_codec_module(store::kContoneModule, &entry) != Z_SUCCESS ||
        entry.load == nullptr) {
        return Z_ERR_CODEC_MODULE;
    }
    // Depth 0 asks for 8 bits with a gray palette: an 8-bit JPEG picture is gray levels.
    Status s = Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, info.width, info.rows,
                              info.bitmap_bpp == 8 ? 0 : 24, Z_ORDER_BGR, nullptr,
                              Z_VIEW_BOTTOM_LEFT, nullptr, 0);
    if (s == Z_SUCCESS && !is_conventional(bm)) s = Z_ERR_CODEC_FAILED;
    if (s == Z_SUCCESS) {
        // Positive row count: the first picture line goes to the last row (shown bottom-up).
        const int32_t rc =
            entry.load(data, static_cast<uint32_t>(length), static_cast<uint8_t *>(bm.Data),
                       ZC_FORMAT_JPEG, info.width, info.rows, info.bitmap_bpp, 0, 0);
        if (rc != ZC_OK) s = Z_ERR_CODEC_FAILED;
    }
    store::release_codec_module(store::kContoneModule);
    if (s != Z_SUCCESS) Z_FreeBitmap(&bm);
    return s;
}

}  // namespace z::interop
