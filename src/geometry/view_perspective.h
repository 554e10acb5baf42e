// View perspectives: the arithmetic between codes, point and rectangle conversion, and the code
// changes that move no pixel.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::geometry {

constexpr bool valid_view(int64_t code) {
    return code >= 1 && code <= 8;
}

// Codes 5..8: stored rows run across the display as columns.
constexpr bool is_transposed(int64_t code) {
    return code >= 5 && code <= 8;
}

// The row-order flip (0 or 1) and the clockwise turn (0, 90, 180, 270 degrees) that take the
// stored pixels of a picture in perspective `from` to those of the same picture in `to`. False
// (nothing written) for a code outside 1..8.
bool change_params(int32_t from, int32_t to, int32_t *out_flip, int32_t *out_angle);

// Converts a point or a rectangle (right and bottom exclusive) from `from` coordinates, whose space
// is width x height, to `to` coordinates. Codes outside 1..8 leave the input as it is.
void change_point(int32_t from, int32_t width, int32_t height, int32_t to, int32_t *x, int32_t *y);
void change_rect(int32_t from, int32_t width, int32_t height, int32_t to, Z_RECT *rect);

// The code after a displayed flip, a displayed reverse, and one clockwise quarter turn, moving no
// pixel. Codes outside 1..8 come back unchanged.
uint32_t view_after_flip(uint32_t code);
uint32_t view_after_reverse(uint32_t code);
uint32_t view_after_quarter_turn(uint32_t code);

// The code that shows the same picture after the stored row order was reversed.
inline uint32_t view_after_row_reversal(uint32_t code) {
    return is_transposed(code) ? view_after_reverse(code) : view_after_flip(code);
}

// Width and height as displayed (swapped for a transposed code).
inline void displayed_size(const BitmapHandle &bm, int32_t *out_width, int32_t *out_height) {
    const bool t = is_transposed(bm.ViewPerspective);
    *out_width = t ? bm.Height : bm.Width;
    *out_height = t ? bm.Width : bm.Height;
}

Status rotate_view_code(BitmapHandle *bm, int32_t degrees);

// Moves the pixels of `source` (or of a new copy in `dest`, made with `dup_flags`) so that the same
// picture is stored in perspective `view`.
Status change_view_pixels(BitmapHandle *dest, BitmapHandle *source, uint32_t struct_size,
                          int32_t view, uint32_t dup_flags);

}  // namespace z::geometry
