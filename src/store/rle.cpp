// Compressed 1-bit storage. Not available yet: allocation reports Z_ERR_NO_MEMORY.
#include "store/backend.h"
#include "store/backends.h"

namespace z::store {

Status create_compressed(BitmapHandle &) { return Z_ERR_NO_MEMORY; }

void release_compressed(BitmapHandle &bm) { bm.Data = nullptr; }

bool compressed_run_total(const BitmapHandle &bm, uint32_t *out_total) {
    *out_total = 0;
    return bm.Data != nullptr;
}

Status copy_compressed_rows(BitmapHandle &, BitmapHandle &, platform::Progress &) {
    return Z_ERR_NO_MEMORY;
}

// Row back end: a placeholder until this storage kind is built (every entry Z_ERR_NO_MEMORY).
namespace {
int32_t read_compressed(BitmapHandle &, const RowSpan &, uint8_t *) { return Z_ERR_NO_MEMORY; }
int32_t write_compressed(BitmapHandle &, const RowSpan &, const uint8_t *) { return Z_ERR_NO_MEMORY; }
Status segments_compressed(BitmapHandle &, const SegmentRequest &) { return Z_ERR_NO_MEMORY; }
Status pixel_compressed(BitmapHandle &, int32_t, int32_t, uint32_t, uint32_t, uint8_t *) {
    return Z_ERR_NO_MEMORY;
}
}  // namespace

const RowBackend kCompressedRows = {read_compressed, write_compressed, nullptr, segments_compressed, pixel_compressed};

}  // namespace z::store
