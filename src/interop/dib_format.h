// Device-independent bitmaps (DIBs): the parsed description of a header and the pieces that read
// and write pixel data, shared by the five DIB exports.
//
// Outside data is untrusted: every reader takes the length of the bytes it may touch and never
// reads past it. A header is validated as a whole before anything is allocated.
#pragma once

#include <cstdint>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::interop {

// Compression codes of the header.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;

constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

enum class DibKind { Rgb, Rle8, Rle4, Bitfields, Yuv, Codec };

// The YUV sample layouts (one per group of four-character codes sharing a layout and form).
enum class YuvLayout {
    Yvu9,  // planar Y, V, U; one chroma sample per 4 x 4 pixels
    I420,  // planar Y, U, V; 4:2:0
    Yv12,  // planar Y, V, U; 4:2:0
    Yuy2,  // packed Y0 U Y1 V
    Uyvy,  // packed U Y0 V Y1
    Yvyu,  // packed Y0 V Y1 U
    Y41p,  // packed 4:1:1, 8 pixels in 12 bytes
    Y211,  // packed Y0 U Y2 V for 4 pixels
};

struct YuvCode {
    uint32_t code;
    YuvLayout layout;
    int32_t bits;     // the code's own bit count (24 is accepted too)
    bool full_range;  // the full-range form of the equations, else the video-range form
};

// Which resolution fields a reader takes from the header.
enum class ResolutionFrom { AnyInfoHeader, InfoHeaderOnly };

struct DibInfo {
    uint32_t header_size;  // 12, 40, 108 or 124
    bool core;             // 12-byte header: 16-bit fields, 3-byte colour entries
    int32_t width;
    int32_t rows;   // |height|
    bool top_down;  // negative height
    int32_t bpp;    // the header's bit count
    uint32_t compression;
    uint32_t size_image;
    DibKind kind;
    YuvCode yuv;
    int32_t x_dpi;
    int32_t y_dpi;
    uint32_t masks[3];       // red, green, blue (BI_BITFIELDS)
    uint32_t masks_extra;    // bytes of masks behind the header (12 after a 40-byte header)
    uint32_t table_offset;   // colour table, from the start of the header
    uint32_t table_entries;  // entries to copy: min(colours, 2^bpp, 256), within the bytes given
    uint64_t table_bytes;    // bytes the header's colour count claims (offset of the pixels)
    uint32_t colors;         // the bitmap's Colors: colours used, or 2^bpp when 0 (up to 8 bits)
    uint32_t entry_size;     // 3 or 4
    bool red_low;            // 32-bit masks with red in the low byte: Order 0
    int32_t bitmap_bpp;      // depth of the bitmap made from it (24 for YUV)
    uint32_t row_bytes;      // stored DIB row length for uncompressed kinds
};

// Parses and validates a header. `avail` is how many bytes from `header` may be read (header,
// masks and colour table); pass UINT64_MAX when the caller's data is trusted to hold what the
// header says. `allow_core` admits 12-byte headers. Statuses: Z_ERR_INVALID_FORMAT for an
// unsupported or malformed header (sizes that overflow, bad masks, bad planes, a colour count the
// depth cannot have), Z_ERR_INVALID_PARAMETER for a zero width or height.
Status parse_dib_header(const uint8_t *header, uint64_t avail, bool allow_core,
                        ResolutionFrom resolution, DibInfo *out);

// Copies the colour table into 256 entries (reserved 0, entries beyond the table zero).
void read_dib_palette(const uint8_t *header, const DibInfo &info, PaletteEntry out[256]);

// The bytes of pixel data the header's layout needs for the uncompressed and YUV kinds.
uint64_t dib_pixel_bytes(const DibInfo &info);

// Where each channel of a BI_BITFIELDS pixel is found and how it is scaled into the library's
// channel (8 bits for 32-bit pixels, 5 bits for 16-bit ones).
struct BitfieldChannel {
    int32_t shift;
    uint32_t mask;  // after the shift
    bool scale;     // narrower than the target channel: v * top / mask
};

enum class BitfieldMode { Keep, From565, General };

struct BitfieldPlan {
    BitfieldMode mode;
    BitfieldChannel channel[3];  // red, green, blue
    uint32_t top;                // 255 or 31
};

BitfieldPlan plan_bitfields(const DibInfo &info);

// Rewrites `width` pixels of a BI_BITFIELDS row in place into the bitmap's layout (16-bit:
// 1-5-5-5 with red in bits 10-14; 32-bit: blue, green, red, 0).
void normalise_bitfield_row(const BitfieldPlan &plan, int32_t bpp, uint8_t *row, int32_t width);

// Decodes a BI_RLE8 / BI_RLE4 stream of `length` bytes into `bm` (allocated, zero-filled): rows
// are written only when touched. Z_ERR_CORRUPT_DATA when the data ends before the image does.
Status decode_rle(const DibInfo &info, const uint8_t *data, uint64_t length, BitmapHandle &bm,
                  uint8_t *row_buffer);

// Decodes YUV samples (dib_pixel_bytes(info) of them are readable) into the 24-bit bitmap `bm`;
// the first image line becomes the last stored row (the bitmap is shown bottom-up).
Status decode_yuv(const DibInfo &info, const uint8_t *data, BitmapHandle &bm, uint8_t *row_buffer);

// The YUV code of a compression value, or null.
const YuvCode *find_yuv_code(uint32_t compression);

// The two forms of the colour equations, results clamped to 0..255: out = blue, green, red.
void yuv_to_bgr_video(int32_t y, int32_t u, int32_t v, uint8_t out[3]);
void yuv_to_bgr_full(int32_t y, int32_t u, int32_t v, uint8_t out[3]);

// "dmb1", "MJPG" and "JPEG": decodes `length` bytes through the continuous-tone codec module
// into `bm`, which this call creates (conventional memory, Order 1). On failure `bm` holds nothing.
Status decode_codec(const DibInfo &info, const uint8_t *data, uint64_t length, BitmapHandle &bm);

// The whole of Z_ConvertFromDIB with explicit bounds on the header and the pixel data.
Status convert_from_dib(BitmapHandle *bm, uint32_t struct_size, const uint8_t *header,
                        uint64_t header_avail, const uint8_t *bits, uint64_t bits_avail,
                        bool allow_core, ResolutionFrom resolution);

}  // namespace z::interop
