// BI_BITFIELDS pixels: normalisation into the library's 16-bit (1-5-5-5, red in bits 10-14) and
// 32-bit (blue, green, red, 0) layouts.
//
// Each channel's mask gives a bit window (its lowest to highest set bit) through the gray-window
// rule: a channel wider than the target keeps its top bits, a narrower one is stretched by
// v * top / mask (truncating), so a full channel maps to full intensity.
#include <bit>
#include <cstring>

#include "color/gray_params.h"
#include "interop/dib_format.h"

namespace z::interop {
namespace {

BitfieldChannel channel_of(uint32_t mask, int32_t target_bits) {
    const int32_t low = std::countr_zero(mask);
    const int32_t high = 31 - std::countl_zero(mask);
    const color::GrayWindow w = color::gray_params(high - low + 1, target_bits, low, high);
    return BitfieldChannel{w.shift, w.mask, w.count < target_bits};
}

uint32_t channel_value(const BitfieldChannel &c, uint32_t pixel, uint32_t top) {
    const uint32_t v = (pixel >> c.shift) & c.mask;
    return c.scale ? v * top / c.mask : v;
}

}  // namespace

BitfieldPlan plan_bitfields(const DibInfo &info) {
    BitfieldPlan plan{};
    const uint32_t *m = info.masks;
    const bool is16 = info.bpp == 16;
    plan.top = is16 ? 31 : 255;
    if (is16 && m[0] == 0x7C00 && m[1] == 0x3E0 && m[2] == 0x1F) {
        plan.mode = BitfieldMode::Keep;
    } else if (is16 && m[0] == 0xF800 && m[1] == 0x7E0 && m[2] == 0x1F) {
        plan.mode = BitfieldMode::From565;
    } else if (!is16 && m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF) {
        plan.mode = BitfieldMode::Keep;
    } else if (!is16 && info.red_low) {
        plan.mode = BitfieldMode::Keep;  // the bitmap takes Order 0 instead
    } else {
        plan.mode = BitfieldMode::General;
        for (int i = 0; i < 3; ++i) plan.channel[i] = channel_of(m[i], is16 ? 5 : 8);
    }
    return plan;
}

void normalise_bitfield_row(const BitfieldPlan &plan, int32_t bpp, uint8_t *row, int32_t width) {
    if (plan.mode == BitfieldMode::Keep) return;
    if (bpp == 16) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *q = row + 2 * x;
            const uint32_t p = q[0] | q[1] << 8;
            uint32_t out;
            if (plan.mode == BitfieldMode::From565) {
                out = ((p >> 1) & 0x7FE0) | (p & 0x1F);
            } else {
                out = channel_value(plan.channel[0], p, 31) << 10 |
                      channel_value(plan.channel[1], p, 31) << 5 |
                      channel_value(plan.channel[2], p, 31);
            }
            q[0] = static_cast<uint8_t>(out);
            q[1] = static_cast<uint8_t>(out >> 8);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        uint8_t *q = row + 4 * x;
        const uint32_t p =
            uint32_t{q[0]} | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16 | uint32_t{q[3]} << 24;
        q[0] = static_cast<uint8_t>(channel_value(plan.channel[2], p, 255));
        q[1] = static_cast<uint8_t>(channel_value(plan.channel[1], p, 255));
        q[2] = static_cast<uint8_t>(channel_value(plan.channel[0], p, 255));
        q[3] = 0;
    }
}

}  // namespace z::interop
