// Codec-compressed storage. Not available yet: allocation reports the module status.
#include "store/backend.h"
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

// Row back end: a placeholder until this storage kind is built (every entry Z_ERR_NO_MEMORY).
namespace {
int32_t read_codec(BitmapHandle &, const RowSpan &, uint8_t *) { return Z_ERR_NO_MEMORY; }
int32_t write_codec(BitmapHandle &, const RowSpan &, const uint8_t *) { return Z_ERR_NO_MEMORY; }
Status segments_codec(BitmapHandle &, const SegmentRequest &) { return Z_ERR_NO_MEMORY; }
Status pixel_codec(BitmapHandle &, int32_t, int32_t, uint32_t, uint32_t, uint8_t *) {
    return Z_ERR_NO_MEMORY;
}
}  // namespace

const RowBackend kCodecRows = {read_codec, write_codec, nullptr, segments_codec, pixel_codec};

}  // namespace z::store
