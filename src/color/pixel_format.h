// Pixel layouts as data: what a (bits per pixel, colour order) pair means inside a row.
//
// Every conversion kernel derives its offsets and widths from a PixelFormat; none hard-codes a
// format. The layout list below is the single source of truth for the kinds, their bit widths
// and the depths a conversion accepts.
#pragma once

#include <cstdint>

namespace z::color {

// X(kind, bits per pixel, bits per channel, channels stored, alpha stored)
// Index covers 1..8 bits (bits = 0 here means "the depth argument"); Gray8 is depth 0.
#define Z_COLOR_PIXEL_LAYOUTS(X) \
    X(Index, 0, 0, 1, false)     \
    X(Gray8, 0, 8, 1, false)     \
    X(Gray12, 12, 12, 1, false)  \
    X(Gray16, 16, 16, 1, false)  \
    X(Rgb555, 16, 5, 3, true)    \
    X(Rgb24, 24, 8, 3, false)    \
    X(Rgb32, 32, 8, 4, true)     \
    X(Rgb48, 48, 16, 3, false)   \
    X(Rgb64, 64, 16, 4, true)

enum class PixelKind : uint8_t {
#define Z_COLOR_KIND_ENUM(kind, bits, channel_bits, channels, alpha) kind,
    Z_COLOR_PIXEL_LAYOUTS(Z_COLOR_KIND_ENUM)
#undef Z_COLOR_KIND_ENUM
};

struct PixelFormat {
    PixelKind kind;
    int32_t bits;          // bits per pixel as passed (0 for Gray8, 1..8 for Index)
    int32_t channel_bits;  // 5, 8 or 16 for colour; the sample width for gray; the depth for Index
    int32_t channels;      // stored channels (3 or 4 for colour, 1 otherwise)
    bool alpha;            // an alpha channel (or bit) is stored
    bool red_first;        // memory order R, G, B (order 0); else B, G, R (orders 1 and 5)
    bool order5;           // channels hold the order-5 transform

    // Bits one pixel occupies in the row (Gray8: 8).
    constexpr int32_t stored_bits() const { return kind == PixelKind::Gray8 ? 8 : bits; }
    constexpr bool is_colour() const { return kind >= PixelKind::Rgb555; }
    constexpr bool is_deep_gray() const {
        return kind == PixelKind::Gray12 || kind == PixelKind::Gray16;
    }
    constexpr bool is_byte_rgb() const { return kind >= PixelKind::Rgb24; }
    constexpr int32_t bytes_per_channel() const { return channel_bits / 8; }
    constexpr int32_t bytes_per_pixel() const { return stored_bits() / 8; }
};

constexpr bool valid_depth(int32_t bits) {
    return (bits >= 0 && bits <= 8) || bits == 12 || bits == 16 || bits == 24 || bits == 32 ||
           bits == 48 || bits == 64;
}

// The layout of a valid depth. `gray` says a 16-bit buffer holds gray samples (order 2).
constexpr PixelFormat describe_pixel(int32_t bits, uint32_t order, bool gray) {
    PixelKind kind = PixelKind::Index;
    switch (bits) {
        case 0:
            kind = PixelKind::Gray8;
            break;
        case 12:
            kind = PixelKind::Gray12;
            break;
        case 16:
            kind = gray ? PixelKind::Gray16 : PixelKind::Rgb555;
            break;
        case 24:
            kind = PixelKind::Rgb24;
            break;
        case 32:
            kind = PixelKind::Rgb32;
            break;
        case 48:
            kind = PixelKind::Rgb48;
            break;
        case 64:
            kind = PixelKind::Rgb64;
            break;
        default:
            kind = PixelKind::Index;
            break;
    }
    PixelFormat f{kind, bits, 0, 1, false, order == 0, order == 5 && (bits == 24 || bits == 48)};
    switch (kind) {
#define Z_COLOR_KIND_CASE(k, b, cbits, chans, has_alpha) \
    case PixelKind::k:                                   \
        f.channel_bits = cbits;                          \
        f.channels = chans;                              \
        f.alpha = has_alpha;                             \
        break;
        Z_COLOR_PIXEL_LAYOUTS(Z_COLOR_KIND_CASE)
#undef Z_COLOR_KIND_CASE
    }
    if (kind == PixelKind::Index) f.channel_bits = bits;
    return f;
}

static_assert(describe_pixel(32, 0, false).alpha && describe_pixel(32, 0, false).red_first);
static_assert(describe_pixel(16, 2, true).kind == PixelKind::Gray16);
static_assert(describe_pixel(48, 5, false).order5 && !describe_pixel(32, 5, false).order5);
static_assert(describe_pixel(0, 0, false).stored_bits() == 8);

}  // namespace z::color
