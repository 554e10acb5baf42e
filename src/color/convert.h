// Buffer conversion internals: the per-call plan, the wide intermediate pixel, and the conversion
// units the dispatcher chooses between.
//
// A call is validated once into a ConvertPlan. The dispatcher (convert.cpp) then runs the first
// unit that applies, in this order:
//   1. nothing to do (same layout, or palettes that map to themselves)
//   2. a direct fast path for a common pair (convert_fast.cpp)
//   3. palette destinations from palette and plain gray sources, through a 256-byte index table
//      (convert_index.cpp)
//   4. deep gray to deep gray (convert_gray.cpp)
//   5. the general path: decode to Wide, encode from Wide (convert_decode.cpp,
//      convert_encode.cpp)
// Units work in place on one buffer, in chunks of kChunk pixels: a chunk is read completely before
// any of it is written, and chunks run backwards when the destination pixel is larger, so no
// source pixel is overwritten before it is read.
#pragma once

#include <cstdint>

#include "color/pixel_format.h"
#include "orvakit/color.h"
#include "platform/status.h"

namespace z::color {

constexpr int32_t kChunk = 256;

// One pixel between decoding and encoding: 16-bit channels (8-bit sources widened by c * 257, so
// the high byte is the 8-bit channel) and a 16-bit alpha.
struct Wide {
    uint16_t r, g, b, a;
};

struct ConvertArgs {
    uint8_t *buffer;
    int32_t width;
    int32_t src_bits, dst_bits;
    int32_t src_order, dst_order;
    const PaletteEntry *src_palette, *dst_palette;
    uint32_t flags;
    int32_t lowbit, highbit;
};

struct ConvertPlan {
    uint8_t *buffer;
    int32_t width;
    PixelFormat src, dst;
    uint32_t flags;  // normalised

    // Index sources: their palette (given or fixed). Deep gray sources: the lookup table or null.
    const PaletteEntry *src_palette;
    uint32_t src_palette_count;
    // Index destinations: their palette (given or fixed).
    const PaletteEntry *dst_palette;
    uint32_t dst_palette_count;

    // Deep gray source window: v = (sample >> src_shift) & src_mask.
    int32_t src_count, src_shift;
    uint32_t src_mask;
    bool lut_used;  // deep gray source colours come from its lookup table

    // Deep gray destination window.
    int32_t dst_count, dst_shift;

    uint16_t alpha_fill;  // alpha for sources without one: 0xFFFF or 0
    bool inverse5;        // decode the source through the inverse order-5 transform
    bool forward5;        // encode the destination through the forward order-5 transform
    bool alpha_bit;       // 1-5-5-5 destinations set bit 15 from alpha (32-bit and 1-5-5-5 sources)
    bool wide_source_gray;  // deep gray destinations use the 16-bit gray of 16-bit channels

    bool grows() const { return dst.stored_bits() > src.stored_bits(); }
};

// Validates and normalises the arguments. Z_ERR_INVALID_PARAMETER for refused calls.
[[nodiscard]] Status plan_conversion(const ConvertArgs &args, ConvertPlan *out_plan);

// The per-chunk step every unit supplies: convert pixels [first, first + count).
template <class Step>
void run_chunks(const ConvertPlan &plan, Step &&step) {
    if (plan.grows()) {
        for (int32_t end = plan.width; end > 0; end -= kChunk) {
            const int32_t first = end > kChunk ? end - kChunk : 0;
            step(first, end - first);
        }
    } else {
        for (int32_t first = 0; first < plan.width; first += kChunk) {
            const int32_t left = plan.width - first;
            step(first, left < kChunk ? left : kChunk);
        }
    }
}

// Units. Each returns true when it applies and has converted the buffer.
bool convert_fast(const ConvertPlan &plan);
// The fast path convert_fast would take, or null (for tests and benchmarks).
const char *fast_path_name(const ConvertPlan &plan);
bool convert_index(const ConvertPlan &plan);
bool convert_deep_gray(const ConvertPlan &plan);
void convert_general(const ConvertPlan &plan);

// Decoding and encoding of one chunk through Wide.
void decode_chunk(const ConvertPlan &plan, int32_t first, int32_t count, Wide *out);
void encode_chunk(const ConvertPlan &plan, int32_t first, int32_t count, const Wide *in);

// BuildPaletteMap: fills table[0 .. src_count - 1]; 1 when the map is the identity.
int32_t build_palette_map(const PaletteEntry *src_palette, uint32_t src_count,
                          const PaletteEntry *dst_palette, uint32_t dst_count, uint8_t *table);

}  // namespace z::color

namespace z::color {

// Runs a validated plan through the units in order. Tests turn the fast paths off to compare them
// with the general path.
void run_conversion(const ConvertPlan &plan, bool use_fast_paths = true);

// The whole conversion of Z_ConvertBufferExt.
[[nodiscard]] Status convert_buffer(const ConvertArgs &args, bool use_fast_paths = true);

}  // namespace z::color
