// The scan-line resizer: nearest-pixel line kernels for every depth, the size-pair completion
// of the resize operations, and the row-by-row resize context.
#pragma once

#include <cstdint>

#include "orvakit/geometry.h"
#include "platform/status.h"

namespace z::geometry {

// The arguments of both line kernels. Destination pixel k (0 <= k < count) receives source
// pixel start + k * quotient + (remainder0 + k * step) / denominator. Below 8 bits `source`
// addresses the byte holding pixel `start` (start's bit offset in it selects the pixel); at 12
// bits the three-byte pair holding it (an odd start selects the pair's second pixel); from 8 bits
// on the start pixel itself, and `start` is not used.
struct ScanLine {
    int32_t bpp;
    uint32_t dest_bytes;  // below 8 bits and at 12: the destination bytes the result covers
    int32_t start;
    int32_t quotient;
    int32_t remainder0;
    int32_t step;
    const uint8_t *source;
    uint8_t *dest;
    int32_t count;
    int32_t denominator;
    bool grow;  // below 8 bits and at 12: the position advances by the carry alone
};

// Copies the pixels; below 8 bits and at 12 the destination bytes are cleared first and the
// pixels ORed in. Source and destination must not overlap.
void resized_scan_line(const ScanLine &line);

// The same result, safe when source and destination are one buffer: forward with every
// destination pixel written in place (then the rest of the destination bytes cleared), or, with
// `grow`, backwards from the last pixel.
void reverse_resized_scan_line(const ScanLine &line);

// Completes a requested size for a picture of width x height (both positive): both positive
// are kept; one 0 is computed from the other by the aspect ratio (64-bit product, rounded half
// away from zero). False for a negative value, for both 0, or for a computed value below 1.
bool complete_size_pair(int32_t width, int32_t height, int32_t *new_width, int32_t *new_height);

}  // namespace z::geometry

// The private state of Z_StartResize / Z_Resize / Z_StopResize.
struct ResizeContext {
    int32_t LastRow;  // the row of the previous Z_Resize, -1 before the first
    bool Backward;    // rows are arriving in decreasing order
    int32_t OldWidth, OldHeight, NewWidth, NewHeight;
    int32_t XQuotient, XRemainder;  // OldWidth div / mod NewWidth
    int32_t YQuotient, YRemainder;  // NewHeight div / mod OldHeight
    int64_t YAccumulator;
};
