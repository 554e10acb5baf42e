// Codec-compressed storage. Not available yet: allocation reports the module status.
#include "store/backends.h"

namespace z::store {

Status create_codec(BitmapHandle &bm) {
    return bm.BitsPerPixel == 1 ? Z_ERR_FAX_CODEC_MODULE : Z_ERR_CODEC_MODULE;
}

void release_codec(BitmapHandle &bm) { bm.Data = nullptr; }

bool codec_packed_total(const BitmapHandle &bm, uint32_t *out_total) {
    *out_total = 0;
    return bm.Data != nullptr;
}

}  // namespace z::store
