// The display dispatch table: 20 entry points a display module registers, and the release of
// region records.
#include "interop/dispatch.h"

#include <atomic>
#include <cstring>

#include "orvakit/interop.h"
#include "orvakit/platform.h"

namespace z::interop {
namespace {

// Written once by the display module, read by every thread afterwards.
DisDispatch g_table{};
// Becomes true on the first registration or reset and never goes back, which makes any later reset
// leave the table alone.
std::atomic<bool> g_set_up{false};

}  // namespace

// Null covers both a slot out of range and one left empty, so test the result before calling it.
Z_DIS_ENTRY dis_entry(int slot) {
    if (slot < 0 || slot >= Z_DIS_SLOTS) return nullptr;
    return g_table.Entry[slot];
}

Status set_dispatch(const DisDispatch *table) {
    if (table == nullptr) return Z_ERR_INVALID_PARAMETER;
    // The table is copied, so the caller's record need not outlive the call.
    std::memcpy(&g_table, table, sizeof g_table);
    g_set_up.store(true, std::memory_order_release);
    return Z_SUCCESS;
}

Status get_dispatch(DisDispatch *out) {
    if (out == nullptr) return Z_ERR_INVALID_PARAMETER;
    // Slot 0 stands for the whole table: while it is null, out is left untouched, even if other
    // slots are filled.
    if (g_table.Entry[0] == nullptr) return Z_ERR_NOT_INITIALIZED;
    std::memcpy(out, &g_table, sizeof g_table);
    return Z_SUCCESS;
}

void reset_dispatch() {
    // Clears only while nothing has been registered or reset; a registered table survives.
    if (!g_set_up.load(std::memory_order_acquire)) std::memset(&g_table, 0, sizeof g_table);
    g_set_up.store(true, std::memory_order_release);
}

// Releases both buffers, both objects and then the record itself, so the caller's pointer is dead
// after success. The record must therefore come from the allocator that Z_OsFree serves.
Status delete_region(RegionRecord *region) {
    if (region == nullptr) return Z_ERR_INVALID_PARAMETER;
    region->Rect = Z_RECT{0, 0, 0, 0};
    if (region->Buffer1 != nullptr) Z_OsFree(region->Buffer1);
    region->Buffer1 = nullptr;
    region->Size1 = 0;
    if (region->Buffer2 != nullptr) Z_OsFree(region->Buffer2);
    region->Buffer2 = nullptr;
    region->Size2 = 0;
    if (region->Object != nullptr) Z_OsDeleteObject(region->Object);
    region->Object = nullptr;
    if (region->Object2 != nullptr) Z_OsDeleteObject(region->Object2);
    region->Object2 = nullptr;
    Z_OsFree(region);
    return Z_SUCCESS;
}

}  // namespace z::interop

extern "C" {

Z_API Z_STATUS Z_SetDisDispatch(const DisDispatch *table) {
    return z::interop::set_dispatch(table);
}

Z_API Z_STATUS Z_GetDisDispatch(DisDispatch *out_table) {
    return z::interop::get_dispatch(out_table);
}

Z_API void Z_ResetDisDispatch(void) {
    z::interop::reset_dispatch();
}

Z_API Z_STATUS Z_DeleteOrvaRgn(RegionRecord *region) {
    return z::interop::delete_region(region);
}

}  // extern "C"
