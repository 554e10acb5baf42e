// The conversion fast paths: an ordered table of direct kernels for common pairs, each with the
// condition under which it gives exactly the general path's bytes. The first entry that applies
// runs; none applies to calls involving order-5 transforms.
#include "color/convert.h"
#include "color/convert_fast_rows.h"

namespace z::color {
namespace {

using K = PixelKind;

bool plain(const ConvertPlan &p) {
    return !p.inverse5 && !p.forward5;
}
bool pair(const ConvertPlan &p, K src, K dst) {
    return plain(p) && p.src.kind == src && p.dst.kind == dst;
}
bool swap(const ConvertPlan &p) {
    return p.src.red_first != p.dst.red_first;
}

// The same layout on both sides: the general path would rewrite every byte as it was.
bool same_layout(const ConvertPlan &p) {
    if (!plain(p) || p.src.kind != p.dst.kind) return false;
    return p.src.kind == K::Gray8 || (p.src.is_colour() && !swap(p));
}

// Palette rows into 24/32 bits through a table of the destination pixel of every index; worth it
// once the row has at least as many pixels as the table.
bool index_to_colour(const ConvertPlan &p, K dst) {
    const int32_t b = p.src.bits;
    return plain(p) && p.src.kind == K::Index && p.dst.kind == dst &&
           (b == 1 || b == 2 || b == 4 || b == 8) && p.width >= (1 << b);
}

// The table of destination pixels, as little-endian words (c0, c1, c2, alpha).
void colour_table(const ConvertPlan &p, uint32_t *table) {
    const uint32_t alpha = static_cast<uint32_t>(p.alpha_fill >> 8) << 24;
    const int r = p.dst.red_first ? 0 : 16, b = 16 - r;
    for (uint32_t i = 0; i < p.src_palette_count; ++i) {
        const PaletteEntry &e = p.src_palette[i];
        table[i] =
            (uint32_t{e.Red} << r) | (uint32_t{e.Green} << 8) | (uint32_t{e.Blue} << b) | alpha;
    }
}

void run_index_to_bgr24(const ConvertPlan &p) {
    uint32_t table[256];
    colour_table(p, table);
    convert_index_to_bgr24(p.buffer, p.width, p.src.bits, table);
}

void run_index_to_bgra32(const ConvertPlan &p) {
    uint32_t table[256];
    colour_table(p, table);
    convert_index_to_bgra32(p.buffer, p.width, p.src.bits, table);
}

struct FastPath {
    const char *name;
    bool (*applies)(const ConvertPlan &);
    void (*run)(const ConvertPlan &);
};

const FastPath kFastPaths[] = {
    {"same layout", same_layout, [](const ConvertPlan &) {}},
    {"swap_rb_24", [](const ConvertPlan &p) { return pair(p, K::Rgb24, K::Rgb24); },
     [](const ConvertPlan &p) { swap_rb_24(p.buffer, p.width); }},
    {"swap_rb_32", [](const ConvertPlan &p) { return pair(p, K::Rgb32, K::Rgb32); },
     [](const ConvertPlan &p) { swap_rb_32(p.buffer, p.width); }},
    {"bgr24_to_bgra32", [](const ConvertPlan &p) { return pair(p, K::Rgb24, K::Rgb32); },
     [](const ConvertPlan &p) {
         convert_bgr24_to_bgra32(p.buffer, p.width, swap(p), uint8_t(p.alpha_fill >> 8));
     }},
    {"bgra32_to_bgr24", [](const ConvertPlan &p) { return pair(p, K::Rgb32, K::Rgb24); },
     [](const ConvertPlan &p) { convert_bgra32_to_bgr24(p.buffer, p.width, swap(p)); }},
    {"bgr24_to_gray8", [](const ConvertPlan &p) { return pair(p, K::Rgb24, K::Gray8); },
     [](const ConvertPlan &p) { convert_bgr24_to_gray8(p.buffer, p.width, p.src.red_first); }},
    {"bgra32_to_gray8", [](const ConvertPlan &p) { return pair(p, K::Rgb32, K::Gray8); },
     [](const ConvertPlan &p) { convert_bgra32_to_gray8(p.buffer, p.width, p.src.red_first); }},
    {"index_to_bgr24", [](const ConvertPlan &p) { return index_to_colour(p, K::Rgb24); },
     run_index_to_bgr24},
    {"index_to_bgra32", [](const ConvertPlan &p) { return index_to_colour(p, K::Rgb32); },
     run_index_to_bgra32},
    {"bgr24_to_bgr48", [](const ConvertPlan &p) { return pair(p, K::Rgb24, K::Rgb48); },
     [](const ConvertPlan &p) { convert_bgr24_to_bgr48(p.buffer, p.width, swap(p)); }},
    {"bgr48_to_bgr24", [](const ConvertPlan &p) { return pair(p, K::Rgb48, K::Rgb24); },
     [](const ConvertPlan &p) { convert_bgr48_to_bgr24(p.buffer, p.width, swap(p)); }},
    {"x555_to_bgr24", [](const ConvertPlan &p) { return pair(p, K::Rgb555, K::Rgb24); },
     [](const ConvertPlan &p) {
         convert_x555_to_bgr24(p.buffer, p.width, p.src.red_first, p.dst.red_first);
     }},
    {"bgr24_to_x555", [](const ConvertPlan &p) { return pair(p, K::Rgb24, K::Rgb555); },
     [](const ConvertPlan &p) {
         convert_bgr24_to_x555(p.buffer, p.width, p.src.red_first, p.dst.red_first);
     }},
};

}  // namespace

const char *fast_path_name(const ConvertPlan &plan) {
    for (const FastPath &f : kFastPaths) {
        if (f.applies(plan)) return f.name;
    }
    return nullptr;
}

bool convert_fast(const ConvertPlan &plan) {
    for (const FastPath &f : kFastPaths) {
        if (f.applies(plan)) {
            f.run(plan);
            return true;
        }
    }
    return false;
}

}  // namespace z::color
