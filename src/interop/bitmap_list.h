// Bitmap lists: a header block (item count and the items block) named by its movable-block
// handle, and the items block of `count` consecutive bitmap records.
#pragma once

#include <cstdint>

#include "orvakit/lists.h"
#include "platform/status.h"

namespace z::interop {

// The list header, a zero-initialised Z_OsAllocInit block. `items` is a Z_OsAlloc block of
// count * Z_BITMAPHANDLE_SIZE bytes, null when the list is empty.
struct ListHeader {
    uint32_t count;
    BitmapHandle *items;
};

// The header a handle names, or null when the handle is 0 or names no list header.
ListHeader *resolve_list(BitmapList list);

[[nodiscard]] Status create_list(BitmapList *out_list);
[[nodiscard]] Status destroy_list(BitmapList list);
[[nodiscard]] Status list_count(BitmapList list, uint32_t *out_count);
[[nodiscard]] Status get_list_item(BitmapList list, uint32_t index, BitmapHandle *out_bitmap,
                                   uint32_t struct_size);
[[nodiscard]] Status set_list_item(BitmapList list, uint32_t index, const BitmapHandle *bitmap);
[[nodiscard]] Status insert_list_item(BitmapList list, uint32_t index, const BitmapHandle *bitmap);
[[nodiscard]] Status remove_list_item(BitmapList list, uint32_t index, BitmapHandle *out_bitmap);
[[nodiscard]] Status delete_list_items(BitmapList list, uint32_t index, uint32_t how_many);
[[nodiscard]] Status copy_list_items(BitmapList *out_list, BitmapList list, uint32_t index,
                                     uint32_t how_many);
[[nodiscard]] Status move_list_items(BitmapList *out_list, BitmapList list, uint32_t index,
                                     uint32_t how_many);

}  // namespace z::interop
