// Segment merging into raw rows and into rows of a file.
#include "rows/segments.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/alloc_fault.h"
#include "store/storage_map.h"

namespace z::rows {
namespace {

// ---- Row kernels -------------------------------------------------------------------------------

inline void merge_byte(uint8_t *dst, uint8_t src, uint8_t mask) {
    *dst = static_cast<uint8_t>((*dst & ~mask) | (src & mask));
}

// Mask of the bits from bit position `bit` (0 = most significant) to the end of a byte.
inline uint8_t left_mask(uint32_t bit) {
    return static_cast<uint8_t>(0xFFu >> bit);
}

// Mask of the bits before bit position `bit`; all ones when `bit` is 0 (the pixel ends a byte).
inline uint8_t right_mask(uint32_t bit) {
    // At `bit` 0 the general shift would be 0xFF << 8, which the cast to a byte turns into 0, and
    // the segment's last byte would be dropped. For `bit` 3 the result is 0xE0, the first three
    // bits.
    return bit == 0 ? 0xFF : static_cast<uint8_t>(0xFFu << (8 - bit));
}

// Bit positions are 64-bit: a 2^31-pixel row at 7 bits has more than 2^32 bits.
void merge_bits(uint64_t b, uint8_t *dst, const uint8_t *src, uint64_t s, uint64_t e) {
    // `dst` already points at the segment's first byte, while `src` is pixel 0 of the buffer and
    // is advanced here. With b = 3, s = 2, e = 5 the segment covers bits 6 to 14: first = 0, count
    // = 2, lmask = 0x03, rmask = 0xFE. Requires s < e.
    const uint64_t first = s * b / 8;
    const size_t count = static_cast<size_t>((e * b + 7) / 8 - first);
    const uint8_t lmask = left_mask(static_cast<uint32_t>(s * b % 8));
    const uint8_t rmask = right_mask(static_cast<uint32_t>(e * b % 8));
    src += first;
    // A segment inside one byte needs both masks at once. Falling through would also make count -
    // 2 below wrap around to a huge copy length.
    if (count == 1) {
        merge_byte(dst, src[0], static_cast<uint8_t>(lmask & rmask));
        return;
    }
    merge_byte(dst, src[0], lmask);
    std::memcpy(dst + 1, src + 1, count - 2);
    merge_byte(dst + count - 1, src[count - 1], rmask);
}

// Two pixels share three bytes, so an odd `s` lands on the middle byte of its pair: s = 3 gives 9
// / 2 = 4, the middle of bytes 3 to 5. `dst` must point at that same byte of the row.
void merge_pairs12(uint8_t *dst, const uint8_t *src, uint64_t s, uint64_t e) {
    src += s * 3 / 2;
    if (s & 1) {
        // Odd pixel: high nibble of the pair's middle byte, then its last byte.
        merge_byte(dst, src[0], 0xF0);
        dst[1] = src[1];
        dst += 2;
        src += 2;
        ++s;
    }
    // `s` is even from here on, so whole pairs can be copied without masks. For s = 3, e = 8 the
    // odd step leaves s = 4, and two pairs (6 bytes) finish the segment; with e = 7 one pair is
    // copied and pixel 6 is left for the step below.
    const size_t pairs = static_cast<size_t>((e - s) / 2);
    std::memcpy(dst, src, pairs * 3);
    if (s + 2 * pairs < e) {
        // Even pixel: the pair's first byte and the low nibble of its middle byte.
        dst += pairs * 3;
        src += pairs * 3;
        dst[0] = src[0];
        merge_byte(dst + 1, src[1], 0x0F);
    }
}

// Copies `keep_from` leading bytes of each `pixel_bytes`-byte pixel, keeping the rest.
void merge_leading_bytes(uint8_t *dst, const uint8_t *src, uint32_t pixels, uint32_t pixel_bytes,
                         uint32_t keep_from) {
    for (uint32_t i = 0; i < pixels; ++i) {
        std::memcpy(dst + i * pixel_bytes, src + i * pixel_bytes, keep_from);
    }
}

void merge_alpha16(uint8_t *dst, const uint8_t *src, uint32_t pixels) {
    // Little-endian 16-bit pixels: bit 15 is the top bit of the second byte.
    for (uint32_t i = 0; i < pixels; ++i) {
        dst[2 * i] = src[2 * i];
        // Mask 0x7F takes the low seven bits from the source and leaves the destination's bit 15
        // as it was.
        merge_byte(dst + 2 * i + 1, src[2 * i + 1], 0x7F);
    }
}

// ---- Scratch for the file variant ---------------------------------------------------------------

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};
using Scratch = std::unique_ptr<uint8_t, FreeDeleter>;

// Longest merging segment in bytes (0 when every segment is written straight).
uint32_t longest_merging_segment(const SegmentLayout &layout, const uint32_t *segments,
                                 uint32_t pair_count) {
    uint32_t longest = 0;
    for (uint32_t i = 0; i < pair_count; ++i) {
        const uint32_t s = segments[2 * i];
        const uint32_t e = segments[2 * i + 1];
        // These are the same tests that merge_segments_file applies per pair, so the result covers
        // every segment that will go through the scratch buffer.
        if (s >= e || !segment_reads_destination(layout, s, e)) continue;
        const uint32_t n = segment_bytes(layout, s, e).count;
        if (n > longest) longest = n;
    }
    return longest;
}

// A negative result is passed on as the status; a short transfer has no status of its own and
// becomes a file error here.
Status write_exact(Z_HFILE file, uint64_t offset, const uint8_t *src, uint32_t count) {
    const int32_t n = store::write_file_at(file, offset, src, count);
    if (n < 0) return n;
    return static_cast<uint32_t>(n) == count ? Z_SUCCESS : Z_ERR_FILE_WRITE;
}

Status read_exact(Z_HFILE file, uint64_t offset, uint8_t *dst, uint32_t count) {
    const int32_t n = store::read_file_at(file, offset, dst, count);
    if (n < 0) return n;
    return static_cast<uint32_t>(n) == count ? Z_SUCCESS : Z_ERR_FILE_READ;
}

}  // namespace

// ---- Layout ------------------------------------------------------------------------------------

SegmentLayout segment_layout(int32_t bpp, uint32_t order, bool preserve_alpha) {
    const auto b = static_cast<uint32_t>(bpp);
    // Depths below 8 and depth 12 are settled before `preserve_alpha` is looked at, so the flag
    // has no effect on them. It also has none on 16-bit gray or on depths such as 24 and 48, which
    // end up as plain Bytes.
    if (b < 8) return {b, SegmentMerge::Bits};
    if (b == 12) return {b, SegmentMerge::Pairs12};
    if (preserve_alpha) {
        if (b == 16 && order != Z_ORDER_GRAY) return {b, SegmentMerge::Alpha16};
        if (b == 32) return {b, SegmentMerge::Alpha32};
        if (b == 64) return {b, SegmentMerge::Alpha64};
    }
    return {b, SegmentMerge::Bytes};
}

bool segment_col_aligned(int32_t bpp, int32_t col) {
    switch (bpp) {
        case 1:
        case 2:
        case 4:
            return col % (8 / bpp) == 0;
        case 3:
        case 5:
        case 6:
        case 7:
            // Eight pixels of b bits fill exactly b bytes, so every multiple of 8 starts a byte at
            // any of these depths.
            return col % 8 == 0;
        case 12:
            return col % 2 == 0;
        default:
            return true;
    }
}

// Byte range relative to buffer pixel 0, rounded outwards to whole bytes. At 12 bits, s = 1 and e
// = 2 give first = 1 and count = 2. The products are formed in 64 bits because s * b can exceed 32
// bits.
ByteRange segment_bytes(const SegmentLayout &layout, uint32_t s, uint32_t e) {
    const uint64_t b = layout.bpp;
    const auto first = static_cast<uint32_t>(s * b / 8);
    const auto end = static_cast<uint32_t>((e * b + 7) / 8);
    return {first, end - first};
}

bool segment_reads_destination(const SegmentLayout &layout, uint32_t s, uint32_t e) {
    switch (layout.merge) {
        case SegmentMerge::Bits:
            // Only an end that falls inside a byte shares that byte with pixels outside the
            // segment. At 1 bit, pixels 8 to 15 need no read, while 8 to 12 do.
            return (uint64_t{s} * layout.bpp) % 8 != 0 || (uint64_t{e} * layout.bpp) % 8 != 0;
        case SegmentMerge::Pairs12:
            return ((s | e) & 1) != 0;
        case SegmentMerge::Bytes:
            return false;
        default:
            // The alpha kinds keep some destination bits in every pixel, so alignment cannot spare
            // them the read.
            return true;
    }
}

// The two pointers have different origins: `dst` is the first byte the segment touches, `src` is
// pixel 0 of the whole buffer. Callers skip pairs with s >= e beforehand, since `e - s` is
// unsigned and would wrap.
void merge_segment(const SegmentLayout &layout, uint8_t *dst, const uint8_t *src, uint32_t s,
                   uint32_t e) {
    const uint32_t pixels = e - s;
    switch (layout.merge) {
        case SegmentMerge::Bits:
            merge_bits(layout.bpp, dst, src, s, e);
            break;
        case SegmentMerge::Pairs12:
            merge_pairs12(dst, src, s, e);
            break;
        case SegmentMerge::Bytes:
            std::memcpy(dst, src + static_cast<size_t>(s) * (layout.bpp / 8),
                        static_cast<size_t>(pixels) * (layout.bpp / 8));
            break;
        case SegmentMerge::Alpha16:
            merge_alpha16(dst, src + static_cast<size_t>(s) * 2, pixels);
            break;
        case SegmentMerge::Alpha32:
            // Copies three of every four bytes; the fourth, the alpha byte, stays as the
            // destination has it. The 64-bit case does the same with six of eight.
            merge_leading_bytes(dst, src + static_cast<size_t>(s) * 4, pixels, 4, 3);
            break;
        case SegmentMerge::Alpha64:
            merge_leading_bytes(dst, src + static_cast<size_t>(s) * 8, pixels, 8, 6);
            break;
    }
}

// ---- Whole rows --------------------------------------------------------------------------------

void merge_segments_memory(const SegmentLayout &layout, uint8_t *row, uint32_t col_byte,
                           const uint8_t *buffer, const uint32_t *segments, uint32_t pair_count) {
    for (uint32_t i = 0; i < pair_count; ++i) {
        const uint32_t s = segments[2 * i];
        const uint32_t e = segments[2 * i + 1];
        if (s >= e) continue;
        // Adding byte offsets is only right when the target column starts a byte, the condition
        // segment_col_aligned tests; buffer and row pixels then have the same bit position within
        // their bytes.
        merge_segment(layout, row + col_byte + segment_bytes(layout, s, e).first, buffer, s, e);
    }
}

Status merge_segments_file(const SegmentLayout &layout, Z_HFILE file, uint64_t row_offset,
                           uint32_t col_byte, const uint8_t *buffer, const uint32_t *segments,
                           uint32_t pair_count) {
    Scratch scratch;
    // One allocation, sized for the longest merging segment, serves all pairs. It is made before
    // the first write, so running out of memory leaves the file unchanged. With a length of 0 the
    // scratch stays null, and no pair takes the branch that uses it.
    if (const uint32_t longest = longest_merging_segment(layout, segments, pair_count)) {
        scratch.reset(static_cast<uint8_t *>(z::platform::heap_malloc(longest)));
        if (!scratch) return Z_ERR_NO_MEMORY;
    }
    for (uint32_t i = 0; i < pair_count; ++i) {
        const uint32_t s = segments[2 * i];
        const uint32_t e = segments[2 * i + 1];
        if (s >= e) continue;
        const ByteRange r = segment_bytes(layout, s, e);
        const uint64_t at = row_offset + col_byte + r.first;
        Status st;
        if (!segment_reads_destination(layout, s, e)) {
            st = write_exact(file, at, buffer + r.first, r.count);
        } else {
            // The old bytes must be in the scratch buffer before the merge, because the merge
            // changes only the masked bits and the whole range is then written back.
            st = read_exact(file, at, scratch.get(), r.count);
            if (st == Z_SUCCESS) {
                merge_segment(layout, scratch.get(), buffer, s, e);
                st = write_exact(file, at, scratch.get(), r.count);
            }
        }
        // Stops at the first failure; segments written before it stay in the file.
        if (st != Z_SUCCESS) return st;
    }
    return Z_SUCCESS;
}

}  // namespace z::rows
