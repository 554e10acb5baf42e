// Addressable rows for whole-bitmap operations (rows/direct_rows.h).
#include "rows/direct_rows.h"

#include "rows/row_access.h"
#include "store/backend.h"

namespace z::rows {

// Compares back ends by address, since kMemoryRows serves every memory kind, and needs Data
// attached; direct_row does not repeat this test.
bool rows_addressable(const BitmapHandle &bm) {
    return &store::row_backend(bm) == &store::kMemoryRows && bm.Data != nullptr;
}

Status direct_row(BitmapHandle *bm, int32_t row, uint8_t **out_row) {
    return row_address(bm, row, false, out_row);
}

}  // namespace z::rows
