// Compressed 1-bit storage. Not available yet: allocation reports Z_ERR_NO_MEMORY.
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

}  // namespace z::store
