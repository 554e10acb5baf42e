// Row-by-row nearest resize with a caller-held context, the size-pair completion, the region
// scaling hook, and the exported shims of the line kernels.
//
//   sizes     complete_size_pair
//   rows      row_copies: how many destination rows a source row stands for
//   exports   Z_StartResize, Z_Resize, Z_StopResize, Z_GetResizedScanLine,
//             Z_ReverseGetResizedScanLine, Z_KrnSizeBitmapRgn
#include <cstdlib>

#include "geometry/scanline_resize.h"
#include "interop/dispatch.h"
#include "orvakit/platform.h"

namespace z::geometry {
namespace {

// a * b / c rounded half away from zero, in 64 bits (c > 0).
int64_t mul_div_round(int64_t a, int64_t b, int64_t c) {
    const int64_t p = a * b;
    return p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
}

// ---- Rows -------------------------------------------------------------------------------------

// In increasing order source row k stands for floor((k + 1) * NH / OH) - floor(k * NH / OH)
// rows; in decreasing order the extra rows fall on rows with (k * YRemainder) mod OH <
// YRemainder, so a whole pass either way adds up to NewHeight.
int32_t row_copies(ResizeContext &c, int32_t row) {
    const int64_t oh = c.OldHeight, yr = c.YRemainder;
    auto restart = [&] { return (yr * row) % oh; };
    // A first row that is the last one begins a pass in decreasing order.
    const bool fresh_bottom = c.LastRow == -1 && row == c.OldHeight - 1 && row > 0;
    int32_t carry = 0;
    if (row == c.LastRow + 1 && !fresh_bottom) {
        if (c.Backward) {
            c.YAccumulator = restart();
            c.Backward = false;
        }
        c.YAccumulator += yr;
        if (c.YAccumulator >= oh) {
            carry = 1;
            c.YAccumulator -= oh;
        }
    } else if (row == c.LastRow - 1 || fresh_bottom) {
        if (!c.Backward) {
            c.YAccumulator = restart();
            c.Backward = true;
        }
        c.YAccumulator -= yr;
        if (c.YAccumulator < 0) {
            carry = 1;
            c.YAccumulator += oh;
        }
    } else {
        c.YAccumulator = yr + restart();
        c.Backward = false;
        if (c.YAccumulator >= oh) {
            carry = 1;
            c.YAccumulator -= oh;
        }
    }
    c.LastRow = row;
    return c.YQuotient + carry;
}

// Resizes one row across in its own buffer.
void resize_row(const ResizeContext &c, uint8_t *buffer, int32_t bpp) {
    if (c.NewWidth == c.OldWidth) return;
    const uint64_t bits = uint64_t(c.OldWidth) * static_cast<uint64_t>(bpp > 0 ? bpp : 0);
    const auto length = static_cast<uint32_t>((bits + 7) / 8);
    const bool grow = c.NewWidth > c.OldWidth;
    const ScanLine line{bpp,    length, 0,          c.XQuotient, 0,   c.XRemainder,
                        buffer, buffer, c.NewWidth, c.NewWidth,  grow};
    // Clearing the line first would destroy the source at packed depths, so only whole-byte
    // shrinking takes the plain kernel.
    if (!grow && bpp >= 8 && bpp != 12) {
        resized_scan_line(line);
    } else {
        reverse_resized_scan_line(line);
    }
}

Status start_resize(int32_t old_width, int32_t old_height, int32_t new_width, int32_t new_height,
                    ResizeContext **out_context) {
    if (out_context == nullptr) return Z_ERR_INVALID_PARAMETER;
    *out_context = nullptr;
    if (old_width <= 0 || old_height <= 0) return Z_ERR_INVALID_PARAMETER;
    if (!complete_size_pair(old_width, old_height, &new_width, &new_height)) {
        return Z_ERR_INVALID_PARAMETER;
    }
    auto *c = static_cast<ResizeContext *>(Z_Malloc(sizeof(ResizeContext)));
    if (c == nullptr) return Z_ERR_NO_MEMORY;
    *c = ResizeContext{-1,
                       false,
                       old_width,
                       old_height,
                       new_width,
                       new_height,
                       old_width / new_width,
                       old_width % new_width,
                       new_height / old_height,
                       new_height % old_height,
                       0};
    *out_context = c;
    return Z_SUCCESS;
}

int32_t resize(void *buffer, int32_t row, int32_t bpp, int32_t *out_new_width, int32_t *out_copies,
               ResizeContext *c) {
    if (buffer == nullptr || out_new_width == nullptr || out_copies == nullptr || c == nullptr) {
        return Z_ERR_INVALID_PARAMETER;
    }
    *out_new_width = c->NewWidth;
    if (c->OldWidth == c->NewWidth && c->OldHeight == c->NewHeight) {
        *out_copies = 1;
        return 1;
    }
    const int32_t copies = row_copies(*c, row);
    *out_copies = copies;
    if (copies == 0) return 0;
    resize_row(*c, static_cast<uint8_t *>(buffer), bpp);
    return copies;
}

}  // namespace

bool complete_size_pair(int32_t width, int32_t height, int32_t *new_width, int32_t *new_height) {
    if (*new_width < 0 || *new_height < 0) return false;
    if (*new_width == 0 && *new_height == 0) return false;
    if (*new_width == 0) {
        const int64_t w = mul_div_round(*new_height, width, height);
        if (w <= 0 || w > INT32_MAX) return false;
        *new_width = static_cast<int32_t>(w);
    } else if (*new_height == 0) {
        const int64_t h = mul_div_round(*new_width, height, width);
        if (h <= 0 || h > INT32_MAX) return false;
        *new_height = static_cast<int32_t>(h);
    }
    return true;
}

}  // namespace z::geometry

extern "C" {

Z_API void Z_GetResizedScanLine(int32_t bpp, uint32_t dest_bytes, int32_t start, int32_t quotient,
                                int32_t remainder0, int32_t step, const void *source, void *dest,
                                int32_t count, int32_t denominator, int32_t grow) {
    z::geometry::resized_scan_line({bpp, dest_bytes, start, quotient, remainder0, step,
                                    static_cast<const uint8_t *>(source),
                                    static_cast<uint8_t *>(dest), count, denominator, grow != 0});
}

Z_API void Z_ReverseGetResizedScanLine(int32_t bpp, uint32_t dest_bytes, int32_t start,
                                       int32_t quotient, int32_t remainder0, int32_t step,
                                       const void *source, void *dest, int32_t count,
                                       int32_t denominator, int32_t grow) {
    z::geometry::reverse_resized_scan_line(
        {bpp, dest_bytes, start, quotient, remainder0, step, static_cast<const uint8_t *>(source),
         static_cast<uint8_t *>(dest), count, denominator, grow != 0});
}

Z_API Z_STATUS Z_StartResize(int32_t old_width, int32_t old_height, int32_t new_width,
                             int32_t new_height, ResizeContext **out_context) {
    return z::guard_status([&] {
        return z::geometry::start_resize(old_width, old_height, new_width, new_height, out_context);
    });
}

Z_API int32_t Z_Resize(void *buffer, int32_t row, int32_t bpp, int32_t *out_new_width,
                       int32_t *out_copies, ResizeContext *context) {
    return z::geometry::resize(buffer, row, bpp, out_new_width, out_copies, context);
}

Z_API Z_STATUS Z_StopResize(ResizeContext *context) {
    if (context == nullptr) return Z_ERR_INVALID_PARAMETER;
    Z_Free(context);
    return Z_SUCCESS;
}

Z_API Z_STATUS Z_KrnSizeBitmapRgn(BitmapHandle *bitmap, int32_t new_width, int32_t new_height) {
    const auto scale = z::interop::dis_slot<Z_DIS_SCALE_REGION>(z::interop::kDisScaleRegion);
    if (scale == nullptr) return Z_SUCCESS;
    return scale(bitmap, new_width, new_height);
}

}  // extern "C"
