// The display dispatch table and region-record release.
#include <gtest/gtest.h>

#include <cstring>

#include "orvakit.h"

namespace {

// Exercises two parts of the library: a table of entry points that is set, read back and cleared,
// and region records released directly or through the bitmap that holds them. make_object builds
// objects whose Destroy callback raises g_destroyed, and the region tests zero that counter just
// before the call they measure.
int g_destroyed = 0;
void destroy_object(Z_OsObject *object) {
    ++g_destroyed;
    Z_Free(object);
}

Z_OsObject *make_object() {
    auto *o = static_cast<Z_OsObject *>(Z_Malloc(sizeof(Z_OsObject)));
    // The callback frees the object as well as counting it, since no test here frees an object
    // itself.
    o->Destroy = destroy_object;
    o->Type = Z_OSOBJ_REGION;
    return o;
}

Z_STATUS slot_zero(BitmapHandle *) {
    return Z_SUCCESS;
}

TEST(DisDispatch, SetGetAndNullChecks) {
    DisDispatch out;
    EXPECT_EQ(Z_SetDisDispatch(nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetDisDispatch(nullptr), Z_ERR_INVALID_PARAMETER);

    DisDispatch table{};
    // Storing a table with an empty slot 0 succeeds; only reading it back reports the missing
    // entry.
    ASSERT_EQ(Z_SetDisDispatch(&table), Z_SUCCESS);
    EXPECT_EQ(Z_GetDisDispatch(&out), Z_ERR_NOT_INITIALIZED) << "slot 0 empty";

    table.Entry[0] = reinterpret_cast<Z_DIS_ENTRY>(slot_zero);
    table.Entry[13] = reinterpret_cast<Z_DIS_ENTRY>(slot_zero);
    ASSERT_EQ(Z_SetDisDispatch(&table), Z_SUCCESS);
    // Cleared first, so that a match can only come from the call below.
    std::memset(&out, 0, sizeof out);
    ASSERT_EQ(Z_GetDisDispatch(&out), Z_SUCCESS);
    EXPECT_EQ(std::memcmp(&out, &table, sizeof table), 0);

    // Once a table was set up, a reset leaves it in place.
    Z_ResetDisDispatch();
    ASSERT_EQ(Z_GetDisDispatch(&out), Z_SUCCESS);

    // Leaves an empty table behind, because the reset above would keep slot_zero installed for
    // later tests.
    DisDispatch empty{};
    ASSERT_EQ(Z_SetDisDispatch(&empty), Z_SUCCESS);
}

TEST(DeleteOrvaRgn, ReleasesEverything) {
    EXPECT_EQ(Z_DeleteOrvaRgn(nullptr), Z_ERR_INVALID_PARAMETER);
    auto *region = static_cast<RegionRecord *>(Z_OsAllocInit(Z_REGIONRECORD_SIZE, 1));
    region->Object = make_object();
    region->Object2 = make_object();
    region->Buffer1 = Z_OsAlloc(64);
    region->Size1 = 64;
    region->Buffer2 = Z_OsAlloc(16);
    region->Size2 = 16;
    region->Rect = Z_RECT{1, 2, 3, 4};
    g_destroyed = 0;
    EXPECT_EQ(Z_DeleteOrvaRgn(region), Z_SUCCESS);
    EXPECT_EQ(g_destroyed, 2);
}

TEST(DeleteOrvaRgn, FreeBitmapReleasesTheRegion) {
    BitmapHandle bm;
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, 1, 8, 8, 8, 0, nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    bm.Region = static_cast<RegionRecord *>(Z_OsAllocInit(Z_REGIONRECORD_SIZE, 1));
    bm.Region->Object = make_object();
    g_destroyed = 0;
    Z_FreeBitmap(&bm);
    EXPECT_EQ(bm.Region, nullptr);
    EXPECT_EQ(g_destroyed, 1);
}

}  // namespace
