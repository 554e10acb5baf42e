// Duplication and copying for code inside the library.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::store {

// Sets up a second bitmap record and fills it: dup_new_dim makes the description, copy_bitmap_data
// moves rows between matching layouts, copy_bitmap does both, and free_duplicate undoes the first.
Status dup_new_dim(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size,
                   int32_t width, int32_t height, int32_t bpp, uint32_t flags);
Status free_duplicate(BitmapHandle *bm, uint32_t flags);
Status copy_bitmap_data(BitmapHandle *target, BitmapHandle *source);
Status copy_bitmap(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size);

}  // namespace z::store
