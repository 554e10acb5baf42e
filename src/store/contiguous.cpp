// Conventional storage: the whole picture in one 32-byte aligned, zero-filled block.
#include <cstddef>

#include "platform/mapping.h"
#include "store/backends.h"

namespace z::store {

Status create_contiguous(BitmapHandle &bm) {
    platform::Mapping *m = platform::map_anonymous(bm.Size, true);
    if (m == nullptr) return Z_ERR_NO_MEMORY;
    bm.StorageHandle = platform::to_handle(m);
    bm.Data = m->view;
    bm.DataOffset = m->adjust;
    return Z_SUCCESS;
}

void release_contiguous(BitmapHandle &bm) {
    platform::unmap(platform::from_handle(bm.StorageHandle));
    bm.StorageHandle = 0;
    bm.Data = nullptr;
    bm.DataOffset = 0;
}

}  // namespace z::store
