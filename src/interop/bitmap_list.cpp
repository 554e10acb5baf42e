// Bitmap lists: create and destroy, item access, insert and remove, delete, copy and move ranges.
//
// Items are whole bitmap records stored back to back in one Z_OsAlloc block; moving an item in or
// out copies its record byte for byte, so ownership of the bitmap's storage, palette, region and
// overlays moves with it. Every argument check happens before anything changes, and a failing
// allocation leaves the list as it was (remove only shrinks its block, and keeps the larger block
// when shrinking fails).
#include "interop/bitmap_list.h"

#include <cstring>

#include "orvakit/platform.h"
#include "orvakit/store.h"
#include "platform/checked.h"

namespace z::interop {
namespace {

constexpr uint32_t kRecord = Z_BITMAPHANDLE_SIZE;

// Bytes of `count` records, false when that does not fit the block allocator's 32-bit size.
bool items_bytes(uint64_t count, uint32_t *out_bytes) {
    const uint64_t bytes = count * kRecord;
    if (bytes > 0xFFFFFFFFu) return false;
    *out_bytes = static_cast<uint32_t>(bytes);
    return true;
}

// Resizes the items block to `count` records; an empty list frees it. Shrinking that fails keeps
// the larger block, which still holds every remaining record.
void shrink_items(ListHeader &h) {
    if (h.count == 0) {
        Z_OsFree(h.items);
        h.items = nullptr;
        return;
    }
    uint32_t bytes = 0;
    if (!items_bytes(h.count, &bytes)) return;
    if (void *p = Z_OsReAlloc(h.items, bytes)) h.items = static_cast<BitmapHandle *>(p);
}

// Takes item `index` out; with `out` the record is copied there first. Nothing changes on failure.
Status take_item(ListHeader &h, uint32_t index, BitmapHandle *out) {
    if (index >= h.count) return Z_ERR_INVALID_PARAMETER;
    BitmapHandle *item = h.items + index;
    if (out != nullptr) {
        if (item->StructSize != kRecord) return Z_ERR_BAD_STRUCT_SIZE;
        std::memcpy(out, item, kRecord);
    }
    std::memmove(item, item + 1, size_t{h.count - index - 1} * kRecord);
    --h.count;
    shrink_items(h);
    return Z_SUCCESS;
}

Status put_item(ListHeader &h, uint32_t index, const BitmapHandle &bitmap) {
    uint32_t bytes = 0;
    if (!items_bytes(uint64_t{h.count} + 1, &bytes)) return Z_ERR_NO_MEMORY;
    void *grown = h.items == nullptr ? Z_OsAlloc(bytes) : Z_OsReAlloc(h.items, bytes);
    if (grown == nullptr) return Z_ERR_NO_MEMORY;
    h.items = static_cast<BitmapHandle *>(grown);
    if (index > h.count) index = h.count;
    BitmapHandle *slot = h.items + index;
    std::memmove(slot + 1, slot, size_t{h.count - index} * kRecord);
    std::memcpy(slot, &bitmap, kRecord);
    ++h.count;
    return Z_SUCCESS;
}

// The number of items a range call covers: min(count - index, how_many), after its checks.
Status range_of(const ListHeader *h, uint32_t index, uint32_t how_many, uint32_t *out_n) {
    if (h == nullptr || index >= h->count || how_many == 0) return Z_ERR_INVALID_PARAMETER;
    const uint32_t left = h->count - index;
    *out_n = how_many < left ? how_many : left;
    return Z_SUCCESS;
}

}  // namespace

ListHeader *resolve_list(BitmapList list) {
    if (list == 0 || Z_OsBlockSize(list) != sizeof(ListHeader)) return nullptr;
    void *p = Z_OsBlockLock(list);
    if (p == nullptr) return nullptr;
    // A header is a Z_OsAlloc block, locked for its whole life: one lock remains after ours. A
    // plain movable block of the same size would be left unlocked, and is no list.
    if (Z_OsBlockUnlock(list) == 0) return nullptr;
    return static_cast<ListHeader *>(p);
}

Status create_list(BitmapList *out_list) {
    if (out_list == nullptr) return Z_ERR_INVALID_PARAMETER;
    *out_list = 0;
    void *header = Z_OsAllocInit(sizeof(ListHeader), 1);
    if (header == nullptr) return Z_ERR_NO_MEMORY;
    *out_list = Z_OsBlockFromPointer(header);
    return Z_SUCCESS;
}

// Frees every item that holds a record, then the items block and the header. Unlike deleting the
// items one by one, a zeroed item (which holds no storage) does not stop the others from being
// freed or leak the items block.
Status destroy_list(BitmapList list) {
    ListHeader *h = resolve_list(list);
    if (h == nullptr) return Z_ERR_INVALID_PARAMETER;
    for (uint32_t i = 0; i < h->count; ++i) {
        if (h->items[i].StructSize == kRecord) Z_FreeBitmap(&h->items[i]);
    }
    Z_OsFree(h->items);
    Z_OsFree(h);
    return Z_SUCCESS;
}

Status list_count(BitmapList list, uint32_t *out_count) {
    const ListHeader *h = resolve_list(list);
    if (h == nullptr || out_count == nullptr) return Z_ERR_INVALID_PARAMETER;
    *out_count = h->count;
    return Z_SUCCESS;
}

Status get_list_item(BitmapList list, uint32_t index, BitmapHandle *out_bitmap,
                     uint32_t struct_size) {
    const ListHeader *h = resolve_list(list);
    if (h == nullptr || index >= h->count || out_bitmap == nullptr) {
        return Z_ERR_INVALID_PARAMETER;
    }
    if (struct_size != kRecord) return Z_ERR_BAD_STRUCT_SIZE;
    std::memcpy(out_bitmap, h->items + index, kRecord);
    return Z_SUCCESS;
}

Status set_list_item(BitmapList list, uint32_t index, const BitmapHandle *bitmap) {
    ListHeader *h = resolve_list(list);
    if (h == nullptr || index >= h->count) return Z_ERR_INVALID_PARAMETER;
    if (bitmap == nullptr) {
        std::memset(h->items + index, 0, kRecord);
        return Z_SUCCESS;
    }
    if (bitmap->StructSize != kRecord) return Z_ERR_BAD_STRUCT_SIZE;
    std::memmove(h->items + index, bitmap, kRecord);  // the caller may pass the item itself
    return Z_SUCCESS;
}

Status insert_list_item(BitmapList list, uint32_t index, const BitmapHandle *bitmap) {
    ListHeader *h = resolve_list(list);
    if (h == nullptr || bitmap == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (bitmap->StructSize != kRecord) return Z_ERR_BAD_STRUCT_SIZE;
    // The record may live inside the items block, which growing can move: copy it out first.
    BitmapHandle record;
    std::memcpy(&record, bitmap, kRecord);
    return put_item(*h, index, record);
}

Status remove_list_item(BitmapList list, uint32_t index, BitmapHandle *out_bitmap) {
    ListHeader *h = resolve_list(list);
    if (h == nullptr) return Z_ERR_INVALID_PARAMETER;
    return take_item(*h, index, out_bitmap);
}

Status delete_list_items(BitmapList list, uint32_t index, uint32_t how_many) {
    ListHeader *h = resolve_list(list);
    uint32_t n = 0;
    Status s = range_of(h, index, how_many, &n);
    for (uint32_t i = 0; s == Z_SUCCESS && i < n; ++i) {
        BitmapHandle item;
        s = take_item(*h, index, &item);
        if (s == Z_SUCCESS) Z_FreeBitmap(&item);
    }
    return s;
}

Status copy_list_items(BitmapList *out_list, BitmapList list, uint32_t index, uint32_t how_many) {
    const ListHeader *h = resolve_list(list);
    uint32_t n = 0;
    Status s = range_of(h, index, how_many, &n);
    if (s != Z_SUCCESS) return s;
    if (out_list == nullptr) return Z_ERR_INVALID_PARAMETER;

    BitmapList copy = 0;
    s = create_list(&copy);
    if (s != Z_SUCCESS) return s;
    ListHeader *c = resolve_list(copy);
    for (uint32_t i = 0; s == Z_SUCCESS && i < n; ++i) {
        BitmapHandle item{};
        s = Z_CopyBitmap(&item, &h->items[index + i], kRecord);
        if (s != Z_SUCCESS) break;
        s = put_item(*c, Z_LIST_END, item);
        if (s != Z_SUCCESS) Z_FreeBitmap(&item);  // not in the new list yet
    }
    if (s != Z_SUCCESS) {
        (void)destroy_list(copy);
        return s;
    }
    *out_list = copy;
    return Z_SUCCESS;
}

Status move_list_items(BitmapList *out_list, BitmapList list, uint32_t index, uint32_t how_many) {
    ListHeader *h = resolve_list(list);
    uint32_t n = 0;
    Status s = range_of(h, index, how_many, &n);
    if (s != Z_SUCCESS) return s;
    if (out_list == nullptr) return Z_ERR_INVALID_PARAMETER;

    BitmapList moved = 0;
    s = create_list(&moved);
    if (s != Z_SUCCESS) return s;
    ListHeader *m = resolve_list(moved);
    uint32_t bytes = 0;
    void *items = items_bytes(n, &bytes) ? Z_OsAlloc(bytes) : nullptr;
    if (items == nullptr) {
        (void)destroy_list(moved);
        return Z_ERR_NO_MEMORY;
    }
    std::memcpy(items, h->items + index, bytes);
    m->items = static_cast<BitmapHandle *>(items);
    m->count = n;

    BitmapHandle *gap = h->items + index;
    std::memmove(gap, gap + n, size_t{h->count - index - n} * kRecord);
    h->count -= n;
    shrink_items(*h);
    *out_list = moved;
    return Z_SUCCESS;
}

}  // namespace z::interop

using namespace z::interop;

extern "C" {

Z_API Z_STATUS Z_CreateBitmapList(BitmapList *out_list) {
    return create_list(out_list);
}

Z_API Z_STATUS Z_DestroyBitmapList(BitmapList list) {
    return destroy_list(list);
}

Z_API Z_STATUS Z_GetBitmapListCount(BitmapList list, uint32_t *out_count) {
    return list_count(list, out_count);
}

Z_API Z_STATUS Z_GetBitmapListItem(BitmapList list, uint32_t index, BitmapHandle *out_bitmap,
                                   uint32_t struct_size) {
    return get_list_item(list, index, out_bitmap, struct_size);
}

Z_API Z_STATUS Z_SetBitmapListItem(BitmapList list, uint32_t index, const BitmapHandle *bitmap) {
    return set_list_item(list, index, bitmap);
}

Z_API Z_STATUS Z_InsertBitmapListItem(BitmapList list, uint32_t index, const BitmapHandle *bitmap) {
    return insert_list_item(list, index, bitmap);
}

Z_API Z_STATUS Z_RemoveBitmapListItem(BitmapList list, uint32_t index, BitmapHandle *out_bitmap) {
    return remove_list_item(list, index, out_bitmap);
}

Z_API Z_STATUS Z_DeleteBitmapListItems(BitmapList list, uint32_t index, uint32_t how_many) {
    return z::guard_status([&] { return delete_list_items(list, index, how_many); });
}

Z_API Z_STATUS Z_CopyBitmapListItems(BitmapList *out_list, BitmapList list, uint32_t index,
                                     uint32_t how_many) {
    return z::guard_status([&] { return copy_list_items(out_list, list, index, how_many); });
}

Z_API Z_STATUS Z_MoveBitmapListItems(BitmapList *out_list, BitmapList list, uint32_t index,
                                     uint32_t how_many) {
    return move_list_items(out_list, list, index, how_many);
}

}  // extern "C"
