// Tiled storage. Not available yet: allocation falls over to the next kind.
#include "store/backends.h"

namespace z::store {

Status allocate_tiles(BitmapHandle &, uint64_t, uint64_t, int32_t) { return Z_ERR_NO_MEMORY; }

void release_tiles(BitmapHandle &bm) { bm.Data = nullptr; }

}  // namespace z::store
