/*
 * orvakit: bitmap lists, ordered sequences of bitmap records (pages, frames).
 *
 * A list owns the bitmaps stored in it: a record inserted into a list is moved in (the caller must
 * not free its copy), and a record removed from it moves out to the caller. Records read with
 * Z_GetBitmapListItem share storage with the item and become invalid when the item is deleted,
 * moved, replaced or the list destroyed. Item indexes are 0-based. A list is used by one thread
 * at a time.
 *
 * Every function returns Z_SUCCESS or a status; a null list handle, or one that is not a list,
 * gives Z_ERR_INVALID_PARAMETER. Argument errors are reported before anything changes.
 */
#ifndef ORVAKIT_LISTS_H
#define ORVAKIT_LISTS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A list: the handle of a movable memory block holding the list's header. 0 is no list. */
typedef Z_HANDLE BitmapList;

/* An index that always appends (Z_InsertBitmapListItem) or covers every item (counts). */
#define Z_LIST_END 0xFFFFFFFFu

/**
 * Creates an empty list.
 * @param out_list receives the list (0 first, then the new handle); null: Z_ERR_INVALID_PARAMETER.
 * @return Z_SUCCESS; Z_ERR_NO_MEMORY.
 */
Z_API Z_STATUS Z_CreateBitmapList(BitmapList *out_list);

/**
 * Frees every bitmap still in the list (Z_FreeBitmap), then the list itself. Returns Z_SUCCESS
 * for any list handle that resolves; the handle is invalid afterwards.
 * Notes: (1) items whose record was zeroed by Z_SetBitmapListItem hold no storage and are simply
 * dropped; they do not stop the other items from being freed.
 */
Z_API Z_STATUS Z_DestroyBitmapList(BitmapList list);

/** Writes the number of items; null out_count: Z_ERR_INVALID_PARAMETER. */
Z_API Z_STATUS Z_GetBitmapListCount(BitmapList list, uint32_t *out_count);

/**
 * Copies item `index` into the caller's record (a shallow copy sharing the item's storage: read
 * and write pixels through it, never free it while the item stays in the list).
 * @param struct_size Z_BITMAPHANDLE_SIZE, else Z_ERR_BAD_STRUCT_SIZE (the record is untouched).
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER for index >= count or a null out_bitmap.
 */
Z_API Z_STATUS Z_GetBitmapListItem(BitmapList list, uint32_t index, BitmapHandle *out_bitmap,
                                   uint32_t struct_size);

/**
 * Copies a record over item `index`; the previous occupant is not freed (take it out first with
 * Z_GetBitmapListItem if it must be released). A null bitmap zeroes the item's record.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER for index >= count; Z_ERR_BAD_STRUCT_SIZE when the
 *         record's StructSize is wrong.
 */
Z_API Z_STATUS Z_SetBitmapListItem(BitmapList list, uint32_t index, const BitmapHandle *bitmap);

/**
 * Moves a bitmap into the list before item `index`; index >= count (Z_LIST_END) appends. The list
 * owns the bitmap's storage afterwards: the caller must not free its record.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER for a null bitmap; Z_ERR_BAD_STRUCT_SIZE;
 *         Z_ERR_NO_MEMORY (the list is unchanged).
 */
Z_API Z_STATUS Z_InsertBitmapListItem(BitmapList list, uint32_t index, const BitmapHandle *bitmap);

/**
 * Takes item `index` out of the list. With out_bitmap the record moves to the caller, who then
 * owns its storage; with a null out_bitmap the storage is dropped from the list without being
 * freed (use Z_DeleteBitmapListItems to free it).
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER for index >= count; Z_ERR_BAD_STRUCT_SIZE when
 *         out_bitmap is given and the item's record has a wrong StructSize (a zeroed item); the
 *         list and the caller's record are then unchanged.
 * Notes: (1) a failure to shrink the items block keeps the larger block and still succeeds.
 */
Z_API Z_STATUS Z_RemoveBitmapListItem(BitmapList list, uint32_t index, BitmapHandle *out_bitmap);

/**
 * Removes and frees min(count - index, how_many) items from `index` on.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER for index >= count or how_many 0; the status of the
 *         first removal that fails (items before it stay deleted).
 */
Z_API Z_STATUS Z_DeleteBitmapListItems(BitmapList list, uint32_t index, uint32_t how_many);

/**
 * Makes a new list of deep copies (Z_CopyBitmap: own storage of the same kind, palette, region,
 * overlays) of min(count - index, how_many) items from `index` on. The source list is unchanged.
 * @param out_list receives the new list on success only.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER for index >= count, how_many 0 or a null out_list;
 *         the failure of a copy or an allocation (the partial new list is destroyed).
 */
Z_API Z_STATUS Z_CopyBitmapListItems(BitmapList *out_list, BitmapList list, uint32_t index,
                                     uint32_t how_many);

/**
 * Moves min(count - index, how_many) items from `index` on into a new list, closing the gap in
 * the source list. The moved bitmaps belong to the new list.
 * @param out_list receives the new list on success only.
 * @return Z_SUCCESS; Z_ERR_INVALID_PARAMETER as for Z_CopyBitmapListItems; Z_ERR_NO_MEMORY (both
 *         lists unchanged).
 */
Z_API Z_STATUS Z_MoveBitmapListItems(BitmapList *out_list, BitmapList list, uint32_t index,
                                     uint32_t how_many);

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_LISTS_H */
