// Palette destinations from palette and plain gray sources: one nearest-colour search per
// possible source value (at most 256), gathered in an index table, then one table look-up per
// pixel.
//
//   map     build_palette_map (BuildPaletteMap)
//   keys    read_keys: palette indexes, gray bytes, windowed deep gray levels
//   unit    convert_index
#include <cstring>

#include "color/channel_math.h"
#include "color/convert.h"
#include "color/nearest.h"
#include "color/packed.h"

namespace z::color {

// Rewrites a pixel buffer in place as palette indexes, working out the result for each possible
// source value beforehand. convert_index has build_palette_map fill a table, then for each chunk
// read_keys collects the source values in a side array and the table results are written back. In
// build_palette_map a missing palette stands for plain gray levels, and a return of 1 means that
// values map to themselves. With neither palette it returns 1 without writing the table.
int32_t build_palette_map(const PaletteEntry *src_palette, uint32_t src_count,
                          const PaletteEntry *dst_palette, uint32_t dst_count, uint8_t *table) {
    if (src_palette && dst_palette) {
        // The size test comes first so that memcmp cannot read past a shorter destination palette.
        // A 16-entry source equal to the first 16 of 256 destination entries counts as identity
        // although the depths differ.
        if (dst_count >= src_count &&
            std::memcmp(src_palette, dst_palette, size_t{src_count} * sizeof(PaletteEntry)) == 0) {
            for (uint32_t i = 0; i < src_count; ++i) table[i] = static_cast<uint8_t>(i);
            return 1;
        }
        for (uint32_t i = 0; i < src_count; ++i) {
            const PaletteEntry &e = src_palette[i];
            table[i] = static_cast<uint8_t>(
                find_palette_index(dst_palette, dst_count, e.Red, e.Green, e.Blue));
        }
        return 0;
    }
    if (src_palette) {
        for (uint32_t i = 0; i < src_count; ++i) {
            const PaletteEntry &e = src_palette[i];
            table[i] = gray8(e.Red, e.Green, e.Blue);
        }
        return 0;
    }
    if (dst_palette) {
        for (uint32_t i = 0; i < src_count; ++i) {
            table[i] = static_cast<uint8_t>(find_palette_index(dst_palette, dst_count, i, i, i));
        }
        return 0;
    }
    return 1;
}

namespace {

inline uint32_t shift_right(uint32_t v, int32_t shift) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such shifts give 0.
    return shift < 32 ? v >> shift : 0;
}

// The table key of each pixel: its palette index or its 8-bit gray level.
void read_keys(const ConvertPlan &p, int32_t first, int32_t count, uint8_t *keys) {
    switch (p.src.kind) {
        case PixelKind::Index: {
            const auto bpp = static_cast<uint32_t>(p.src.bits);
            for (int32_t i = 0; i < count; ++i) {
                keys[i] = static_cast<uint8_t>(read_bits(p.buffer, uint32_t(first + i), bpp));
            }
            break;
        }
        case PixelKind::Gray8:
            std::memcpy(keys, p.buffer + first, size_t(count));
            break;
        default: {
            const bool twelve = p.src.kind == PixelKind::Gray12;
            for (int32_t i = 0; i < count; ++i) {
                const auto at = static_cast<uint32_t>(first + i);
                const uint32_t s =
                    twelve ? read_gray12(p.buffer, at) : read_le16(p.buffer + size_t{at} * 2);
                // The mask is also the top of the windowed range. With shift 4 and mask 0xFF,
                // sample 0xABC becomes 0xAB before scaling.
                keys[i] = static_cast<uint8_t>(
                    scale_to_8(shift_right(s, p.src_shift) & p.src_mask, p.src_mask));
            }
            break;
        }
    }
}

}  // namespace

bool convert_index(const ConvertPlan &p) {
    if (p.dst.kind != PixelKind::Index) return false;
    const bool index_source = p.src.kind == PixelKind::Index;
    const bool gray_source =
        p.src.kind == PixelKind::Gray8 || (p.src.is_deep_gray() && !p.lut_used);
    if (!index_source && !gray_source) return false;

    uint8_t table[256];
    const int32_t identity =
        index_source ? build_palette_map(p.src_palette, p.src_palette_count, p.dst_palette,
                                         p.dst_palette_count, table)
                     : build_palette_map(nullptr, 256, p.dst_palette, p.dst_palette_count, table);
    // Identity alone is not enough: 4-bit indexes going to 8 bits keep their values but must still
    // be repacked.
    if (identity && p.src.bits == p.dst.bits) return true;  // equal palettes: nothing changes

    const auto bpp = static_cast<uint32_t>(p.dst.bits);
    uint8_t keys[kChunk];
    run_chunks(p, [&](int32_t first, int32_t count) {
        // The chunk is read in full before any write because both share the buffer: from 1 to 8
        // bits, writing pixel 0 replaces the byte holding source pixels 0 to 7.
        read_keys(p, first, count, keys);
        if (bpp == 8) {
            for (int32_t i = 0; i < count; ++i) p.buffer[first + i] = table[keys[i]];
        } else {
            for (int32_t i = 0; i < count; ++i) {
                write_bits(p.buffer, uint32_t(first + i), bpp, table[keys[i]]);
            }
        }
    });
    return true;
}

}  // namespace z::color
