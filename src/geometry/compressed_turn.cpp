// The quarter turn of compressed 1-bit rows.
#include "geometry/turn.h"

namespace z::geometry {

Status turn_compressed_rows(BitmapHandle &src, BitmapHandle &dst, bool clockwise,
                            SpanProgress &progress) {
    return turn_rows(src, dst, clockwise, progress);
}

}  // namespace z::geometry
