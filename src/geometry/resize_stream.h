// The private state of the row-streaming resize (Z_StartResizeBitmap .. Z_StopResizeBitmap).
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/resize_rows.h"
#include "orvakit/geometry.h"
#include "platform/status.h"

namespace z::geometry {

constexpr uint32_t kResizeContextSize = 2536;

enum class StreamMethod { Nearest, Linear, Spline };

// The working layout of a stream: the depth and order the source window is converted to, and its
// channel values.
struct StreamLayout {
    int32_t bits;    // 0 (8-bit gray levels), 16 (gray), 24, 32, 48, 64
    uint32_t order;  // Z_ORDER_ of the working pixels
    int32_t channels;
    int32_t value_bytes;  // 1 or 2
    bool is_signed;
    bool gray;         // one gray channel (16-bit) or 8-bit gray levels
    bool through_lut;  // a gray source read through its Lut into 24 bits
};

// A resized piece of one source row, for the columns of one request.
struct KeptRow {
    int32_t row = -1;
    std::vector<uint8_t> values;
};

}  // namespace z::geometry

struct ResizeBitmapContext {
    uint32_t StructSize;  // kResizeContextSize
    BitmapHandle *source;
    int32_t lock_state;
    int32_t ws, hs, wd, hd;
    int32_t src_bpp;
    uint32_t src_order;
    int32_t out_bpp;      // effective output depth D
    int32_t convert_bpp;  // D, or 0 for 8-bit gray levels
    uint32_t out_order;
    z::geometry::StreamMethod method;
    z::geometry::StreamLayout layout;
    int32_t qv, rv;      // vertical step
    float hstep, vstep;  // Ws / Wd and Hs / Hd for the spline
    Z_RESIZEREADCALLBACK read;
    void *user;
    std::vector<PaletteEntry> src_palette;     // 256 entries, sources up to 8 bits
    std::vector<PaletteEntry> target_palette;  // 256 entries
    uint32_t target_colors;
    int32_t low_bit, high_bit;  // the source's gray window for reading
    bool dithering;
    BitmapHandle work;           // dithering work record
    PaletteEntry *work_palette;  // its gray palette (8-bit gray working layout)
    std::vector<uint8_t> window, piece, staging;
    std::vector<float> scratch;
    std::vector<int64_t> sums;
    std::vector<uint32_t> sums32;
    z::geometry::KeptRow kept[4];
    // Kernel plans of the last request's columns (first column, pixel count).
    z::geometry::BoxPlan box_plan;
    z::geometry::LinearPlan linear_plan;
    int32_t plan_col, plan_count;
    bool kept_valid;
    int32_t last_col;
    uint32_t last_bytes;
};
