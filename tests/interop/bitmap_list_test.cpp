// Bitmap lists: ownership moving in and out, index rules, range operations, and cleanup.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "interop/bitmap_list.h"
#include "orvakit.h"
#include "platform/blocks.h"
#include "support/storage_kinds.h"

namespace {

using z::interop::ListHeader;
using z::interop::resolve_list;

// An 8-bit bitmap of `width` columns whose pixels all hold `tag`, so items can be told apart.
BitmapHandle tagged(int32_t width, uint8_t tag, uint32_t type = Z_MEM_CONVENTIONAL) {
    BitmapHandle bm;
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, width, 3, 8, Z_ORDER_RGB, nullptr, 0,
                             nullptr, 0),
              Z_SUCCESS);
    // Padding bytes get the tag too, so the row can be written as one full line.
    std::vector<uint8_t> row(bm.BytesPerLine, tag);
    for (int32_t y = 0; y < 3; ++y) Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
    // Copies of the returned record share one storage, which must be freed through just one of
    // them, or by the list that takes it.
    return bm;
}

// One pixel is enough to identify an item, because tagged gives all of its pixels the same value.
uint8_t first_pixel(BitmapHandle &bm) {
    std::vector<uint8_t> row(bm.BytesPerLine);
    EXPECT_GT(Z_GetBitmapRow(&bm, row.data(), 0, bm.BytesPerLine), 0);
    return row[0];
}

// The widths of the items in list order (each test bitmap has its own width).
std::vector<int32_t> widths(BitmapList list) {
    std::vector<int32_t> out;
    uint32_t n = 0;
    EXPECT_EQ(Z_GetBitmapListCount(list, &n), Z_SUCCESS);
    for (uint32_t i = 0; i < n; ++i) {
        // This is a copy of the item's record and the list stays the owner, so it is not freed
        // here. A zeroed item counts as well and gives width 0.
        BitmapHandle item;
        EXPECT_EQ(Z_GetBitmapListItem(list, i, &item, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
        out.push_back(item.Width);
    }
    return out;
}

// A list holding bitmaps of the given widths (tag = width).
BitmapList list_of(const std::vector<int32_t> &ws) {
    BitmapList list = 0;
    EXPECT_EQ(Z_CreateBitmapList(&list), Z_SUCCESS);
    for (int32_t w : ws) {
        // No Z_FreeBitmap follows for bm: the insert hands its storage to the list, and destroying
        // the list frees it.
        BitmapHandle bm = tagged(w, static_cast<uint8_t>(w));
        EXPECT_EQ(Z_InsertBitmapListItem(list, Z_LIST_END, &bm), Z_SUCCESS);
    }
    return list;
}

TEST(BitmapList, InsertPlacesItemsAndOutOfRangeIndexesAppend) {
    // Baseline for the leak check at the end, taken before the list allocates anything.
    const size_t blocks = z::platform::live_block_count();
    BitmapList list = list_of({10, 11});
    struct Case {
        uint32_t index;
        int32_t width;
        std::vector<int32_t> expect;
    } cases[] = {
        {5, 12, {10, 11, 12}},          // past the end: appends at 2
        {0, 13, {13, 10, 11, 12}},      // front
        {2, 14, {13, 10, 14, 11, 12}},  // middle: the rest moves up
        {Z_LIST_END, 15, {13, 10, 14, 11, 12, 15}},
    };
    // All cases work on the same list, so each expected order builds on the one before and the
    // rows cannot be reordered.
    for (const Case &c : cases) {
        BitmapHandle bm = tagged(c.width, static_cast<uint8_t>(c.width));
        ASSERT_EQ(Z_InsertBitmapListItem(list, c.index, &bm), Z_SUCCESS);
        EXPECT_EQ(widths(list), c.expect) << "insert at " << c.index;
    }
    // The item shares storage with the record put in: pixels written through a copy are seen.
    BitmapHandle item;
    // After the last case, index 2 holds the bitmap of width 14. The copy is only read, as the
    // destroy below frees that storage.
    ASSERT_EQ(Z_GetBitmapListItem(list, 2, &item, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    EXPECT_EQ(first_pixel(item), 14);
    ASSERT_EQ(Z_DestroyBitmapList(list), Z_SUCCESS);
    EXPECT_EQ(z::platform::live_block_count(), blocks) << "destroy frees every bitmap";
}

TEST(BitmapList, RemoveMovesOwnershipOutAndFreesTheEmptyItemsBlock) {
    const size_t blocks = z::platform::live_block_count();
    BitmapList list = list_of({20, 21, 22});
    BitmapHandle out;
    ASSERT_EQ(Z_RemoveBitmapListItem(list, 1, &out), Z_SUCCESS);
    EXPECT_EQ(out.Width, 21);
    EXPECT_EQ(first_pixel(out), 21) << "the removed record still owns its storage";
    EXPECT_EQ(widths(list), (std::vector<int32_t>{20, 22}));
    // Ownership moved to out with the removal, so destroying the list would no longer free this
    // bitmap.
    Z_FreeBitmap(&out);

    // A null out pointer drops the item without freeing it: take a copy first to free it.
    BitmapHandle copy;
    // The copy has to come before the removal, because afterwards nothing in the list leads to
    // this storage.
    ASSERT_EQ(Z_GetBitmapListItem(list, 0, &copy, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    ASSERT_EQ(Z_RemoveBitmapListItem(list, 0, nullptr), Z_SUCCESS);
    EXPECT_EQ(first_pixel(copy), 20) << "dropped, not freed";
    Z_FreeBitmap(&copy);

    ASSERT_EQ(Z_RemoveBitmapListItem(list, 0, &out), Z_SUCCESS);
    // The header is inspected directly, since the item count alone cannot show whether the block
    // was released.
    EXPECT_EQ(resolve_list(list)->items, nullptr) << "the last removal frees the items block";
    EXPECT_EQ(Z_RemoveBitmapListItem(list, 0, &out), Z_ERR_INVALID_PARAMETER) << "empty list";
    // The refused removal delivered nothing, so out still holds the record of width 22 from the
    // removal before it.
    Z_FreeBitmap(&out);

    // The list stays usable once emptied: this insert has to allocate a new items block.
    BitmapHandle again = tagged(23, 23);
    ASSERT_EQ(Z_InsertBitmapListItem(list, 0, &again), Z_SUCCESS);
    EXPECT_NE(resolve_list(list)->items, nullptr);
    EXPECT_EQ(widths(list), (std::vector<int32_t>{23}));
    ASSERT_EQ(Z_DestroyBitmapList(list), Z_SUCCESS);
    EXPECT_EQ(z::platform::live_block_count(), blocks);
}

TEST(BitmapList, DeleteFreesARangeClippedToTheList) {
    const size_t blocks = z::platform::live_block_count();
    struct Case {
        uint32_t index, how_many;
        std::vector<int32_t> expect;
    } cases[] = {
        {1, Z_LIST_END, {30}},
        {0, 2, {32, 33}},
        {3, 1, {30, 31, 32}},
        {2, 7, {30, 31}},
    };
    // Each case starts from a fresh list of four. A count that runs past the end is cut short:
    // index 2 with count 7 deletes only items 2 and 3.
    for (const Case &c : cases) {
        BitmapList list = list_of({30, 31, 32, 33});
        ASSERT_EQ(Z_DeleteBitmapListItems(list, c.index, c.how_many), Z_SUCCESS);
        EXPECT_EQ(widths(list), c.expect) << c.index << "," << c.how_many;
        // Frees the items the deletion left, so the block count after the loop covers deleted and
        // surviving items alike.
        ASSERT_EQ(Z_DestroyBitmapList(list), Z_SUCCESS);
    }
    EXPECT_EQ(z::platform::live_block_count(), blocks) << "deleted items are freed";
}

TEST(BitmapList, SetReplacesOrZeroesWithoutFreeing) {
    BitmapList list = list_of({40, 41});
    BitmapHandle old;
    // Setting an item overwrites its record without freeing it, so a copy must be taken first or
    // the old storage can no longer be reached.
    ASSERT_EQ(Z_GetBitmapListItem(list, 0, &old, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    BitmapHandle replacement = tagged(42, 42);
    // From here the list owns the replacement, and destroying the list frees it.
    ASSERT_EQ(Z_SetBitmapListItem(list, 0, &replacement), Z_SUCCESS);
    EXPECT_EQ(widths(list), (std::vector<int32_t>{42, 41}));
    EXPECT_EQ(first_pixel(old), 40) << "the previous occupant is not freed";
    Z_FreeBitmap(&old);

    BitmapHandle zeroed_away;
    ASSERT_EQ(Z_GetBitmapListItem(list, 1, &zeroed_away, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    // A null record does not remove the item: the slot stays, the count remains 2, and the item
    // reads as all zeros.
    ASSERT_EQ(Z_SetBitmapListItem(list, 1, nullptr), Z_SUCCESS);
    BitmapHandle item;
    ASSERT_EQ(Z_GetBitmapListItem(list, 1, &item, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    const BitmapHandle zero{};
    // The whole record is compared, so StructSize is zero too, in line with the struct size error
    // that the removal below returns.
    EXPECT_EQ(std::memcmp(&item, &zero, sizeof item), 0);
    Z_FreeBitmap(&zeroed_away);

    // A zeroed item cannot be removed into a record: the list and the record stay as they were.
    BitmapHandle keep = tagged(43, 43);
    const BitmapHandle before = keep;
    EXPECT_EQ(Z_RemoveBitmapListItem(list, 1, &keep), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(std::memcmp(&keep, &before, sizeof keep), 0);
    EXPECT_EQ(widths(list), (std::vector<int32_t>{42, 0}));
    // The refused removal left this record alone and it never entered the list, so the test still
    // owns it.
    Z_FreeBitmap(&keep);
    ASSERT_EQ(Z_DestroyBitmapList(list), Z_SUCCESS);
}

// Regression: a zeroed item stops Z_DeleteBitmapListItems; destroying the list must still free
// the items behind it and the items block.
TEST(BitmapList, DestroyFreesEverythingPastAZeroedItem) {
    const size_t blocks = z::platform::live_block_count();
    BitmapList list = list_of({50, 51, 52});
    BitmapHandle first;
    ASSERT_EQ(Z_GetBitmapListItem(list, 0, &first, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    ASSERT_EQ(Z_SetBitmapListItem(list, 0, nullptr), Z_SUCCESS);
    // Freed by hand because the zeroed slot no longer refers to it; otherwise the final block
    // count would be too high.
    Z_FreeBitmap(&first);
    // The deletion meets the zeroed item at index 0 first, so it fails before 51 and 52 are
    // removed.
    EXPECT_EQ(Z_DeleteBitmapListItems(list, 0, Z_LIST_END), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(widths(list), (std::vector<int32_t>{0, 51, 52})) << "the failing removal ends it";
    ASSERT_EQ(Z_DestroyBitmapList(list), Z_SUCCESS);
    EXPECT_EQ(z::platform::live_block_count(), blocks);
}

TEST(BitmapList, MoveTakesARangeIntoANewList) {
    struct Case {
        uint32_t index, how_many;
        std::vector<int32_t> left, moved;
    } cases[] = {
        {0, Z_LIST_END, {}, {60, 61, 62, 63}},
        {1, 2, {60, 63}, {61, 62}},
        {3, 9, {60, 61, 62}, {63}},
    };
    // Index 1 with count 2 takes 61 and 62 and closes the gap to {60, 63}. Index 3 with count 9 is
    // clipped to the single item left.
    for (const Case &c : cases) {
        BitmapList list = list_of({60, 61, 62, 63});
        BitmapList moved = 0;
        ASSERT_EQ(Z_MoveBitmapListItems(&moved, list, c.index, c.how_many), Z_SUCCESS);
        EXPECT_EQ(widths(list), c.left);
        EXPECT_EQ(widths(moved), c.moved);
        // A source emptied by the move gives up its items block but remains a valid list, which
        // still has to be destroyed.
        if (c.left.empty()) EXPECT_EQ(resolve_list(list)->items, nullptr);
        BitmapHandle item;
        ASSERT_EQ(Z_GetBitmapListItem(moved, 0, &item, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
        EXPECT_EQ(first_pixel(item), c.moved[0]) << "the storage moved with the record";
        // The two lists are destroyed separately. An item left in both would be freed twice.
        ASSERT_EQ(Z_DestroyBitmapList(moved), Z_SUCCESS);
        ASSERT_EQ(Z_DestroyBitmapList(list), Z_SUCCESS);
    }
}

TEST(BitmapList, CopyMakesDeepCopiesOfTheSameStorageKind) {
    // Created before the disk bitmap, so that the temporary files of both lists can be counted
    // once the lists are destroyed.
    orva_test::TempDirGuard temp;
    BitmapList list = 0;
    ASSERT_EQ(Z_CreateBitmapList(&list), Z_SUCCESS);
    // Width and tag are 70 for item 0 and 71 for item 1, so the checks below can expect 70 + i.
    BitmapHandle conv = tagged(70, 70), disk = tagged(71, 71, Z_MEM_DISK);
    ASSERT_EQ(Z_InsertBitmapListItem(list, Z_LIST_END, &conv), Z_SUCCESS);
    ASSERT_EQ(Z_InsertBitmapListItem(list, Z_LIST_END, &disk), Z_SUCCESS);

    BitmapList copy = 0;
    ASSERT_EQ(Z_CopyBitmapListItems(&copy, list, 0, Z_LIST_END), Z_SUCCESS);
    EXPECT_EQ(widths(copy), (std::vector<int32_t>{70, 71}));
    EXPECT_EQ(widths(list), (std::vector<int32_t>{70, 71})) << "source unchanged";
    const uint32_t kinds[] = {Z_MEM_CONVENTIONAL, Z_MEM_DISK};
    for (uint32_t i = 0; i < 2; ++i) {
        BitmapHandle a, b;
        ASSERT_EQ(Z_GetBitmapListItem(list, i, &a, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
        ASSERT_EQ(Z_GetBitmapListItem(copy, i, &b, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
        uint32_t type = 0;
        // Only the storage kind is wanted, so the other outputs are passed as null.
        ASSERT_EQ(Z_GetBitmapMemoryInfo(&b, &type, nullptr, nullptr, nullptr, nullptr, nullptr),
                  Z_SUCCESS);
        EXPECT_EQ(type, kinds[i]);
        // Compares the pointers rather than the colours: the copy must not refer to the source's
        // palette.
        EXPECT_NE(a.Palette, b.Palette) << "own palette";
        EXPECT_EQ(first_pixel(b), 70 + i);
        // Overwrites row 0 of the copy with 0xEE. If the two shared storage, the source would now
        // read 0xEE instead of its tag.
        std::vector<uint8_t> row(b.BytesPerLine, 0xEE);
        ASSERT_GT(Z_PutBitmapRow(&b, row.data(), 0, b.BytesPerLine), 0);
        EXPECT_EQ(first_pixel(a), 70 + i) << "own pixels";
    }
    ASSERT_EQ(Z_DestroyBitmapList(copy), Z_SUCCESS);
    ASSERT_EQ(Z_DestroyBitmapList(list), Z_SUCCESS);
    EXPECT_EQ(temp.named_files(), 0) << "temporary files of both lists are gone";
}

TEST(BitmapList, FailedCopyDestroysThePartialList) {
    const size_t blocks = z::platform::live_block_count();
    BitmapList list = list_of({80, 81, 82});
    BitmapHandle middle;
    ASSERT_EQ(Z_GetBitmapListItem(list, 1, &middle, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    // Freeing through a copy does not update the record in the list, so the freed record is stored
    // back. That gives the copy an item it must refuse, and keeps the destroy from freeing the
    // same storage twice.
    Z_FreeBitmap(&middle);
    ASSERT_EQ(Z_SetBitmapListItem(list, 1, &middle), Z_SUCCESS);  // allocated no longer

    // An arbitrary nonzero value, so that even a write of 0 on failure would show.
    BitmapList copy = 12345;
    // Item 0 can be copied and item 1 cannot. The caller gets no handle to the partial list, so
    // the call itself has to destroy it.
    EXPECT_EQ(Z_CopyBitmapListItems(&copy, list, 0, Z_LIST_END), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(copy, 12345u) << "written on success only";
    ASSERT_EQ(Z_DestroyBitmapList(list), Z_SUCCESS);
    EXPECT_EQ(z::platform::live_block_count(), blocks) << "the copy of item 0 was freed too";
}

TEST(BitmapList, RefusesBadArgumentsBeforeChangingAnything) {
    BitmapList list = list_of({90, 91});
    void *not_a_list = Z_OsAlloc(64);
    // A live block that holds no list, so finding the block is not enough and its contents have to
    // be checked as well.
    const BitmapList foreign = Z_OsBlockFromPointer(not_a_list);
    BitmapHandle bm = tagged(92, 92);
    // Zeroed so that StructSize still reading 0 later shows that the refused calls wrote nothing.
    BitmapHandle out{};
    BitmapList made = 0;
    uint32_t n = 0;

    // Three kinds of bad handle: zero, a live block of another kind, and a bare number.
    for (BitmapList bad : {BitmapList{0}, foreign, BitmapList{0x1234}}) {
        EXPECT_EQ(Z_GetBitmapListCount(bad, &n), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(Z_InsertBitmapListItem(bad, 0, &bm), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(Z_GetBitmapListItem(bad, 0, &out, Z_BITMAPHANDLE_SIZE), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(Z_DestroyBitmapList(bad), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(Z_CopyBitmapListItems(&made, bad, 0, 1), Z_ERR_INVALID_PARAMETER);
    }
    EXPECT_EQ(Z_CreateBitmapList(nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetBitmapListCount(list, nullptr), Z_ERR_INVALID_PARAMETER);
    // Index 2 is one past the last item. Reading, replacing, removing and deleting refuse it,
    // while an insert there would append.
    EXPECT_EQ(Z_GetBitmapListItem(list, 2, &out, Z_BITMAPHANDLE_SIZE), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetBitmapListItem(list, 0, nullptr, Z_BITMAPHANDLE_SIZE), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetBitmapListItem(list, 0, &out, 160), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(out.StructSize, 0u) << "record untouched";
    EXPECT_EQ(Z_SetBitmapListItem(list, 2, &bm), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_InsertBitmapListItem(list, 0, nullptr), Z_ERR_INVALID_PARAMETER);
    // Shares its storage with bm and differs only in StructSize, so it must not be freed
    // separately.
    BitmapHandle wrong = bm;
    wrong.StructSize = 160;
    EXPECT_EQ(Z_InsertBitmapListItem(list, 0, &wrong), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(Z_SetBitmapListItem(list, 0, &wrong), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(Z_RemoveBitmapListItem(list, 2, &out), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_DeleteBitmapListItems(list, 2, 1), Z_ERR_INVALID_PARAMETER);
    // A count of zero is an error here, not a call that does nothing.
    EXPECT_EQ(Z_DeleteBitmapListItems(list, 0, 0), Z_ERR_INVALID_PARAMETER);
    // Copy and move have the same signature and the same argument rules, so one loop covers both.
    for (auto fn : {Z_CopyBitmapListItems, Z_MoveBitmapListItems}) {
        EXPECT_EQ(fn(&made, list, 2, 1), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(fn(&made, list, 0, 0), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(fn(nullptr, list, 0, 1), Z_ERR_INVALID_PARAMETER);
    }
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(widths(list), (std::vector<int32_t>{90, 91}));

    BitmapList empty = 0;
    ASSERT_EQ(Z_CreateBitmapList(&empty), Z_SUCCESS);
    EXPECT_EQ(Z_DestroyBitmapList(empty), Z_SUCCESS) << "an empty list";
    // The inserts that were given bm were all refused, so the list never took it and the test has
    // to free it.
    Z_FreeBitmap(&bm);
    Z_OsFree(not_a_list);
    ASSERT_EQ(Z_DestroyBitmapList(list), Z_SUCCESS);
}

}  // namespace
