// Working layouts of the filtered resize methods: how stored rows of a bitmap become rows of
// channel values and go back.
//
//   source                    working values          way back
//   gray 16 bits              one 16-bit channel      as is
//   gray 12 bits              one 16-bit channel      packed, clamped to 12 bits
//   8 bits, gray ramp         one 8-bit channel       as is (the three equal channels of the
//                                                     24-bit form give the same results)
//   16 bits colour            four 8-bit (32-bit)     converted back
//   24, 32 bits               three, four 8-bit       as is
//   48, 64 bits               three, four 16-bit      as is
//   1..7 bits, 8 with another palette
//                             three 8-bit (BGR), expanded through the destination's palette,
//                             Floyd-Steinberg dithered back into it
// 16-bit channels are signed when the source has Z_FLAG_SIGNED.
#pragma once

#include <cstdint>
#include <vector>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::geometry {

enum class ValueType { U8, U16, S16 };

enum class WorkKind { Raw, Gray12, Color16, Palette };

struct WorkLayout {
    WorkKind kind;
    ValueType type;
    int32_t channels;
    int32_t value_bytes() const { return type == ValueType::U8 ? 1 : 2; }
};

WorkLayout choose_work_layout(const BitmapHandle &src);

// Converts stored rows of `src` into working values (`width` pixels) and working values back into
// stored rows of `dst`. The palette kind expands through `palette` (256 entries) and dithers
// into `dst` through a work record of dst's size.
class RowCodec {
public:
    RowCodec(const WorkLayout &layout, BitmapHandle &src, BitmapHandle &dst);
    ~RowCodec();
    RowCodec(const RowCodec &) = delete;
    RowCodec &operator=(const RowCodec &) = delete;

    // Allocates buffers and starts dithering when needed; a failure is returned before any
    // row is written.
    Status start();
    // Stored row `row` of the source as working values (valid until the next call).
    Status read(int32_t row, const void **out_values);
    // A destination row's working values (dst Width pixels; may be changed) to stored row `row`.
    Status write(int32_t row, void *values);

private:
    WorkLayout layout_;
    BitmapHandle &src_;
    BitmapHandle &dst_;
    std::vector<uint8_t> in_, out_;
    std::vector<uint16_t> wide_;
    std::vector<PaletteEntry> palette_;
    BitmapHandle work_{};
    bool dithering_ = false;
};

}  // namespace z::geometry
