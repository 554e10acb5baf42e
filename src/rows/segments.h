// Segment merging: writing the pixels [S, E) of a buffer row into a stored row while every other
// pixel of the stored row keeps its value. Works on raw rows (memory) or on a row inside a file;
// knows nothing about records.
//
// Geometry: buffer pixel p goes to stored column Col + p, and the buffer's bytes are taken at the
// buffer's own byte positions, so Col must start a byte of the stored row (a multiple of 8 / bpp
// pixels for 1, 2 and 4 bits, of 8 pixels for 3, 5, 6 and 7 bits, of 2 pixels for 12 bits). The
// destination byte of a segment is then `col_byte` + the segment's first buffer byte.
//
// Merging by depth (chosen once per call):
//   Bits     1..7 bits: end bytes merged through masks, the bytes between copied whole
//   Pairs12  12 bits, two pixels in three bytes (even pixel: byte 0 and the low nibble of byte 1;
//            odd pixel: the high nibble of byte 1 and byte 2); single pixels at the ends merge a
//            nibble, whole pairs are copied
//   Bytes    8, 24, 48 bits, and 16/32/64 bits without PreserveAlpha: one block copy
//   Alpha16  16 bits (not gray) with PreserveAlpha: bit 15 of each pixel is kept
//   Alpha32  32 bits with PreserveAlpha: bytes 0..2 copied, byte 3 kept
//   Alpha64  64 bits with PreserveAlpha: bytes 0..5 copied, bytes 6..7 kept
//
// Contents:
//   layout      SegmentMerge, SegmentLayout, segment_layout, segment_col_aligned
//   one segment segment_bytes, segment_reads_destination, merge_segment
//   whole rows  merge_segments_memory, merge_segments_file
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::rows {

enum class SegmentMerge { Bits, Pairs12, Bytes, Alpha16, Alpha32, Alpha64 };

struct SegmentLayout {
    uint32_t bpp;
    SegmentMerge merge;
};

// The merging rule of one call. `order` matters only for 16 bits (gray keeps no alpha bit).
SegmentLayout segment_layout(int32_t bpp, uint32_t order, bool preserve_alpha);

// Whether column `col` starts a byte of a row at `bpp` (see Geometry above).
bool segment_col_aligned(int32_t bpp, int32_t col);

// Byte range of the buffer row that the non-empty segment [s, e) touches.
struct ByteRange {
    uint32_t first;
    uint32_t count;
};
ByteRange segment_bytes(const SegmentLayout &layout, uint32_t s, uint32_t e);

// Whether merging [s, e) depends on the destination's old bytes (masked end bytes, kept bits).
bool segment_reads_destination(const SegmentLayout &layout, uint32_t s, uint32_t e);

// Merges buffer pixels [s, e) (s < e). `dst` points at the destination byte of the segment's
// first pixel and holds segment_bytes().count bytes; `src` is the buffer row (pixel 0 at byte 0).
void merge_segment(const SegmentLayout &layout, uint8_t *dst, const uint8_t *src, uint32_t s,
                   uint32_t e);

// Applies `pair_count` segments (pairs of S, E in `segments`) in array order to the row at `row`,
// whose byte `col_byte` holds buffer pixel 0. Empty segments write nothing. The segments must
// have been checked against the row.
void merge_segments_memory(const SegmentLayout &layout, uint8_t *row, uint32_t col_byte,
                           const uint8_t *buffer, const uint32_t *segments, uint32_t pair_count);

// The same through a file whose byte `row_offset` starts the row: whole-byte segments are written
// straight from the buffer; segments that merge are read first (a short read: Z_ERR_FILE_READ),
// merged in a scratch buffer as long as the longest of them (Z_ERR_NO_MEMORY when it cannot be
// had) and written back. Seek mismatch: Z_ERR_FILE_SEEK; short write: Z_ERR_FILE_WRITE. Segments
// before a failure stay written. Returns Z_SUCCESS.
Status merge_segments_file(const SegmentLayout &layout, Z_HFILE file, uint64_t row_offset,
                           uint32_t col_byte, const uint8_t *buffer, const uint32_t *segments,
                           uint32_t pair_count);

}  // namespace z::rows
