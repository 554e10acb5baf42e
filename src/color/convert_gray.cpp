// 12/16-bit gray to 12/16-bit gray without a lookup table. The samples move as numbers, not as
// colours:
//   no window     equal depths unchanged; 12 to 16 bits v * 65535 / 4095; 16 to 12 bits v >> 4
//   destination   the top `count` bits of the sample placed at the destination window
//   source        the windowed value stretched to 16 bits, or written as it is into 12 bits
#include "color/channel_math.h"
#include "color/convert.h"
#include "color/packed.h"

namespace z::color {
namespace {

inline uint32_t shift_right(uint32_t v, int32_t shift) {
    return shift < 32 ? v >> shift : 0;
}
inline uint32_t shift_left(uint32_t v, int32_t shift) {
    return shift < 32 ? v << shift : 0;
}

enum class GrayMove { Scale12To16, Narrow16To12, PlaceInWindow, StretchWindow, KeepWindow };

GrayMove choose_move(const ConvertPlan &p) {
    if (p.flags & Z_CONVERT_DST_USE_BITS) return GrayMove::PlaceInWindow;
    if (p.flags & Z_CONVERT_SRC_USE_BITS) {
        return p.dst.kind == PixelKind::Gray16 ? GrayMove::StretchWindow : GrayMove::KeepWindow;
    }
    return p.src.kind == PixelKind::Gray12 ? GrayMove::Scale12To16 : GrayMove::Narrow16To12;
}

template <GrayMove M>
uint32_t move_sample(const ConvertPlan &p, uint32_t s, int32_t place_count) {
    if constexpr (M == GrayMove::Scale12To16) {
        return scale_to_16(s, 4095);
    } else if constexpr (M == GrayMove::Narrow16To12) {
        return s >> 4;
    } else if constexpr (M == GrayMove::PlaceInWindow) {
        return place_count <= 0 ? 0 : shift_left(s >> (p.src.bits - place_count), p.dst_shift);
    } else if constexpr (M == GrayMove::StretchWindow) {
        return scale_to_16(shift_right(s, p.src_shift) & p.src_mask, p.src_mask);
    } else {
        return shift_right(s, p.src_shift) & p.src_mask;
    }
}

template <GrayMove M>
void move_samples(const ConvertPlan &p, int32_t place_count) {
    const bool src12 = p.src.kind == PixelKind::Gray12, dst12 = p.dst.kind == PixelKind::Gray12;
    uint32_t samples[kChunk];
    run_chunks(p, [&](int32_t first, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const auto at = static_cast<uint32_t>(first + i);
            samples[i] = src12 ? read_gray12(p.buffer, at) : read_le16(p.buffer + size_t{at} * 2);
        }
        for (int32_t i = 0; i < count; ++i) {
            const auto at = static_cast<uint32_t>(first + i);
            const uint32_t v = move_sample<M>(p, samples[i], place_count);
            if (dst12) {
                write_gray12(p.buffer, at, v);
            } else {
                write_le16(p.buffer + size_t{at} * 2, v);
            }
        }
    });
}

}  // namespace

bool convert_deep_gray(const ConvertPlan &p) {
    if (!p.src.is_deep_gray() || !p.dst.is_deep_gray() || p.lut_used) return false;
    const bool windowed = p.flags & (Z_CONVERT_SRC_USE_BITS | Z_CONVERT_DST_USE_BITS);
    if (!windowed && p.src.kind == p.dst.kind) return true;  // same depth, no window: unchanged

    // The window width, limited to 12 bits for a 12-bit source (it has no more to place).
    int32_t place_count = p.dst_count;
    if (p.src.kind == PixelKind::Gray12 && place_count > 12) place_count = 12;
    switch (choose_move(p)) {
        case GrayMove::Scale12To16:
            move_samples<GrayMove::Scale12To16>(p, place_count);
            break;
        case GrayMove::Narrow16To12:
            move_samples<GrayMove::Narrow16To12>(p, place_count);
            break;
        case GrayMove::PlaceInWindow:
            move_samples<GrayMove::PlaceInWindow>(p, place_count);
            break;
        case GrayMove::StretchWindow:
            move_samples<GrayMove::StretchWindow>(p, place_count);
            break;
        case GrayMove::KeepWindow:
            move_samples<GrayMove::KeepWindow>(p, place_count);
            break;
    }
    return true;
}

}  // namespace z::color
