// Exported row readers and writers: thin shims over z::rows (rows/row_access.h).
#include "orvakit/rows.h"
#include "rows/row_access.h"

extern "C" {

// Column 0 is byte 0 at any depth, so count is measured from the start of the row. The pointers
// are not tested here because get_row does that inside the guarded call.
Z_API int32_t Z_GetBitmapRow(BitmapHandle *bitmap, void *buffer, int32_t row, uint32_t count) {
    return z::guard_status([&] { return z::rows::get_row(bitmap, buffer, row, 0, count, false); });
}

// Passing true marks the span as a column request even when col is 0, so the back end can tell
// this call from Z_GetBitmapRow.
Z_API int32_t Z_GetBitmapRowCol(BitmapHandle *bitmap, void *buffer, int32_t row, int32_t col,
                                uint32_t count) {
    return z::guard_status([&] { return z::rows::get_row(bitmap, buffer, row, col, count, true); });
}

Z_API int32_t Z_PutBitmapRow(BitmapHandle *bitmap, const void *buffer, int32_t row,
                             uint32_t count) {
    return z::guard_status([&] { return z::rows::put_row(bitmap, buffer, row, 0, count, false); });
}

Z_API int32_t Z_PutBitmapRowCol(BitmapHandle *bitmap, const void *buffer, int32_t row, int32_t col,
                                uint32_t count) {
    return z::guard_status([&] { return z::rows::put_row(bitmap, buffer, row, col, count, true); });
}

// segment_entries counts single values, not pairs: three segments need 6. A nonzero preserve_alpha
// has an effect only at the depths where segment_layout picks an alpha rule.
Z_API Z_STATUS Z_PutBitmapRowSegments(BitmapHandle *bitmap, const void *buffer, int32_t row,
                                      int32_t col, const uint32_t *segments,
                                      uint32_t segment_entries, uint32_t preserve_alpha) {
    return z::guard_status([&] {
        return z::rows::put_row_segments(bitmap, buffer, row, col, segments, segment_entries,
                                         preserve_alpha);
    });
}

}  // extern "C"
