// Quarter and half turns of bitmaps, for code inside the library.
#pragma once

#include <cstdint>

#include "geometry/span_progress.h"
#include "orvakit/types.h"
#include "platform/status.h"

namespace z::geometry {

// Z_RotateBitmap90: turns the displayed picture by a quarter (clockwise when `clockwise` is
// non-zero) into new storage that replaces the bitmap's on success, reporting progress over
// first..last. Null: Z_ERR_INVALID_BITMAP; wrong StructSize: Z_ERR_BAD_STRUCT_SIZE. On any
// failure, a stopping progress answer included, the record is unchanged.
[[nodiscard]] Status rotate_bitmap_90(BitmapHandle *bm, int32_t clockwise, int32_t first,
                                      int32_t last);

// The half turn, in place, reporting over first..last. Null: Z_ERR_INVALID_BITMAP; wrong
// StructSize: Z_ERR_BAD_STRUCT_SIZE; unallocated: Z_ERR_NO_BITMAP. A stopping progress answer
// leaves the row pairs done so far turned (codec storage: unchanged) and is returned.
[[nodiscard]] Status rotate_bitmap_180(BitmapHandle *bm, int32_t first, int32_t last);

// The quarter turns that keep the storage kind: `src` into `dst`, made with the turned geometry
// in the same kind. One progress step per source row (the run-list turn reads each row twice;
// codec strips: one per strip of 16 columns). `clockwise` is the stored direction.
[[nodiscard]] Status turn_compressed_rows(BitmapHandle &src, BitmapHandle &dst, bool clockwise,
                                          SpanProgress &progress);
[[nodiscard]] Status turn_codec_strips(BitmapHandle &src, BitmapHandle &dst, bool clockwise,
                                       SpanProgress &progress);
// Any row storage (the general path through row access, with a direct path for memory rows).
[[nodiscard]] Status turn_rows(BitmapHandle &src, BitmapHandle &dst, bool clockwise,
                               SpanProgress &progress);

}  // namespace z::geometry
