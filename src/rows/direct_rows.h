// Whole-bitmap operations on the rows' own addresses.
//
// Operations that visit every row (copies, gray scale, colour counting) read and write the rows
// of memory storage where they lie instead of copying each one out to a buffer and back. Other
// storage kinds keep the row exports: a tile's or strip's address is valid only until the next
// access to its bitmap, and disk and compressed rows have none.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::rows {

// Rows of `bm` have addresses that stay valid for a whole operation (memory storage with Data).
bool rows_addressable(const BitmapHandle &bm);

// Address of row `row` of an addressable bitmap, checked like every row access; a status when the
// row is outside the picture or the storage is smaller than the picture.
Status direct_row(BitmapHandle *bm, int32_t row, uint8_t **out_row);

}  // namespace z::rows
