// The quarter turn of codec-compressed strips.
#include "geometry/turn.h"

namespace z::geometry {

Status turn_codec_strips(BitmapHandle &src, BitmapHandle &dst, bool clockwise,
                         SpanProgress &progress) {
    return turn_rows(src, dst, clockwise, progress);
}

}  // namespace z::geometry
