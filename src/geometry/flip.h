// Flip, reverse and the row-order workers behind them, for code inside the library.
//
// The workers act on stored rows and columns and ignore the view perspective; the two operations
// choose the worker that gives the displayed flip or reverse and then carry the overlays along.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::geometry {

// Reverses the stored row order in place. Null or unallocated: Z_ERR_NO_BITMAP. Codec strips are
// rebuilt in a new bitmap (reversed_codec_copy), compressed rows by exchanging row-table entries,
// other storage by exchanging rows. On success the flip hook of the display table (slot 18) runs
// when set and its answer is the result. A stopping progress answer leaves the rows exchanged so
// far and is returned.
[[nodiscard]] Status flip_rows(BitmapHandle *bm);

// Mirrors every stored row in place (compressed rows by reversing their run lists). Null or
// unallocated: Z_ERR_NO_BITMAP. On success the mirror hook (slot 0) runs when set.
[[nodiscard]] Status reverse_columns(BitmapHandle *bm);

// Codec storage: rebuilds the bitmap in a new one of the same geometry with the row order
// reversed, each row mirrored too when `mirror`, reporting rows over first..last. The finished
// copy replaces the bitmap's storage; on any failure the bitmap is unchanged. `flip_hook` runs
// slot 18 on success.
[[nodiscard]] Status reversed_codec_copy(BitmapHandle &bm, int32_t first, int32_t last, bool mirror,
                                         bool flip_hook);

// Mirrors one compressed row's run list in place; growth is at most one value. A row without data
// is left alone. Z_ERR_NO_MEMORY when the row's block cannot grow (the row is then unchanged).
[[nodiscard]] Status reverse_compressed_row(BitmapHandle &bm, int32_t row);

// Moves and flips (`reverse` false) or reverses the overlays that follow the bitmap, after the
// bitmap itself was flipped or reversed. No overlay set: Z_SUCCESS.
[[nodiscard]] Status follow_overlays(BitmapHandle &bm, bool reverse);

// The two operations: the worker for the displayed direction (transposed perspectives swap
// them), then the overlays.
[[nodiscard]] Status flip_bitmap(BitmapHandle *bm);
[[nodiscard]] Status reverse_bitmap(BitmapHandle *bm);

}  // namespace z::geometry
