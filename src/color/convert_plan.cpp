// Validation and normalisation of a conversion call into a ConvertPlan.
//
//   flags      normalise_flags: gray bits from the orders, refused combinations, full windows
//   orders     orders_accepted
//   windows    gray windows of the source and destination, lookup-table use
//   plan       plan_conversion
#include "color/convert.h"

#include "color/gray_params.h"
#include "color/palette_tables.h"

namespace z::color {
namespace {

constexpr uint32_t kSrcGray = Z_CONVERT_SRC_GRAY, kDstGray = Z_CONVERT_DST_GRAY;
constexpr uint32_t kSrcBits = Z_CONVERT_SRC_USE_BITS, kDstBits = Z_CONVERT_DST_USE_BITS;

// The gray bits follow the orders whatever the caller passed; a source window needs a gray
// source; a window that covers the whole sample is no window.
Status normalise_flags(const ConvertArgs &a, uint32_t *io_flags) {
    uint32_t f = *io_flags;
    if (a.src_order == Z_ORDER_GRAY) {
        f |= kSrcGray;
    } else {
        f &= ~(kSrcGray | kSrcBits);
    }
    f = a.dst_order == Z_ORDER_GRAY ? f | kDstGray : f & ~kDstGray;

    if ((f & kSrcBits) && (f & kDstBits)) return Z_ERR_INVALID_PARAMETER;
    if ((f & kDstBits) && !(f & kDstGray)) return Z_ERR_INVALID_PARAMETER;
    if (a.src_bits == 12 && !(f & kSrcGray)) return Z_ERR_INVALID_PARAMETER;
    if (a.dst_bits == 12 && !(f & kDstGray)) return Z_ERR_INVALID_PARAMETER;

    const bool whole_src = a.lowbit <= 0 && (a.highbit == int64_t{a.src_bits} - 1 || a.highbit < 0);
    const bool whole_dst = a.lowbit <= 0 && (a.highbit == int64_t{a.dst_bits} - 1 || a.highbit < 0);
    if ((f & kSrcBits) && whole_src) {
        f &= ~kSrcBits;
    } else if ((f & kDstBits) && whole_dst) {
        f &= ~kDstBits;
    }
    *io_flags = f;
    return Z_SUCCESS;
}

bool one_of(int32_t v, int32_t a, int32_t b) {
    return v == a || v == b;
}

bool orders_accepted(const ConvertArgs &a) {
    const int32_t s = a.src_order, d = a.dst_order;
    const bool wide_bgr_source = one_of(a.src_bits, 24, 48);
    switch (a.dst_bits) {
        case 16:
            if (!one_of(d, 0, 1) && d != Z_ORDER_GRAY) return false;
            break;
        case 24:
        case 48:
            if (!one_of(d, 0, 1) && !(d == Z_ORDER_WIDE_BGR && wide_bgr_source)) return false;
            break;
        case 32:
        case 64:
            if (!one_of(d, 0, 1)) return false;
            break;
        default:  // palette indexes, gray bytes and 12-bit gray ignore the order
            break;
    }
    switch (a.src_bits) {
        case 16:
            return one_of(s, 0, 1) || s == Z_ORDER_GRAY;
        case 24:
        case 48:
            return one_of(s, 0, 1) || s == Z_ORDER_WIDE_BGR;
        case 32:
        case 64:
            return one_of(s, 0, 1);
        default:
            return true;
    }
}

// The window of a deep gray source and whether its lookup table supplies the colours.
void plan_source_window(const ConvertArgs &a, ConvertPlan &p) {
    const bool dst_deep_gray = p.dst.is_deep_gray();
    // A 12-bit source ignores its table when the destination is deep gray; a 16-bit one takes the
    // gray of the table colour.
    p.lut_used = a.src_palette && (!dst_deep_gray || a.src_bits == 16);
    int32_t maxbits = 8;
    if (p.lut_used) {
        maxbits = a.src_bits;
    } else if (p.dst.kind == PixelKind::Rgb48 || p.dst.kind == PixelKind::Rgb64) {
        maxbits = 16;
    } else if (dst_deep_gray) {
        maxbits = a.dst_bits;
    }
    const bool windowed = p.flags & kSrcBits;
    const GrayWindow w =
        gray_params(a.src_bits, maxbits, windowed ? a.lowbit : -1, windowed ? a.highbit : -1);
    p.src_count = w.count;
    p.src_shift = w.shift;
    p.src_mask = w.mask;
    p.src_palette = p.lut_used ? a.src_palette : nullptr;
    p.src_palette_count = p.lut_used ? w.mask + 1 : 0;
}

void plan_destination_window(const ConvertArgs &a, ConvertPlan &p) {
    if (p.flags & kDstBits) {
        const GrayWindow w = gray_params(a.dst_bits, a.dst_bits, a.lowbit, a.highbit);
        p.dst_count = w.count;
        p.dst_shift = w.shift;
    } else {
        p.dst_count = a.dst_bits;
        p.dst_shift = 0;
    }
}

}  // namespace

Status plan_conversion(const ConvertArgs &a, ConvertPlan *out_plan) {
    if (!a.buffer || a.width == 0) return Z_ERR_INVALID_PARAMETER;
    // Depths first: everything after computes with them.
    if (!valid_depth(a.src_bits) || !valid_depth(a.dst_bits)) return Z_ERR_INVALID_PARAMETER;
    uint32_t flags = a.flags;
    if (Status s = normalise_flags(a, &flags); s != Z_SUCCESS) return s;
    if (!orders_accepted(a)) return Z_ERR_INVALID_PARAMETER;

    ConvertPlan p{};
    p.buffer = a.buffer;
    p.width = a.width;
    p.flags = flags;
    p.src = describe_pixel(a.src_bits, static_cast<uint32_t>(a.src_order), flags & kSrcGray);
    p.dst = describe_pixel(a.dst_bits, static_cast<uint32_t>(a.dst_order), flags & kDstGray);

    if (p.src.kind == PixelKind::Index) {
        p.src_palette = a.src_palette ? a.src_palette : fixed_palette(a.src_bits);
        p.src_palette_count = 1u << a.src_bits;
    } else if (p.src.is_deep_gray()) {
        plan_source_window(a, p);
    }
    if (p.dst.kind == PixelKind::Index) {
        p.dst_palette = a.dst_palette ? a.dst_palette : fixed_palette(a.dst_bits);
        p.dst_palette_count = 1u << a.dst_bits;
    } else if (p.dst.is_deep_gray()) {
        plan_destination_window(a, p);
    }

    // Order 5 on both sides passes the values unchanged.
    p.inverse5 = p.src.order5 && !p.dst.order5;
    p.forward5 = p.dst.order5 && !p.src.order5;
    p.alpha_fill = (flags & (Z_CONVERT_ALPHA_FILL | Z_CONVERT_ALPHA_OPAQUE)) ? 0xFFFF : 0;
    p.alpha_bit = p.src.kind == PixelKind::Rgb32 || p.src.kind == PixelKind::Rgb555;
    p.wide_source_gray = p.src.kind == PixelKind::Rgb48 || p.src.kind == PixelKind::Rgb64;
    *out_plan = p;
    return Z_SUCCESS;
}

}  // namespace z::color
