// DIB headers: parsing and validation of the 12-, 40-, 108- and 124-byte forms, the colour table
// and the pixel-data size a header implies.
#include <algorithm>
#include <climits>
#include <cstring>

#include "interop/dib_format.h"
#include "platform/screen.h"
#include "store/record.h"

namespace z::interop {
namespace {

// Turns the raw little-endian bytes of a DIB header into a checked DibInfo, from which palette and
// pixel size are later derived. Parsing reads the fields, classifies the compression, checks the
// geometry, reads any channel masks and only then places the colour table. That order matters:
// classification sets the kind that the mask and table steps test, and the masks can push the
// table further back. The result reaches the caller only when every step has succeeded, and the
// palette and size functions rely on such a result.
uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t *p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit when moved up by 24.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Several codes share one sample layout. The number is the bit count classify expects, such as 9
// for 8 luma bits plus two chroma samples per 16 pixels; the flag picks the full-range equations
// in decode_yuv.
constexpr YuvCode kYuvCodes[] = {
    {fourcc('Y', 'V', 'U', '9'), YuvLayout::Yvu9, 9, false},
    {fourcc('I', 'F', '0', '9'), YuvLayout::Yvu9, 9, false},
    {fourcc('I', '4', '2', '0'), YuvLayout::I420, 12, false},
    {fourcc('I', 'Y', 'U', 'V'), YuvLayout::I420, 12, false},
    {fourcc('Y', 'V', '1', '2'), YuvLayout::Yv12, 12, true},
    {fourcc('Y', '4', '1', 'P'), YuvLayout::Y41p, 12, true},
    {fourcc('Y', '4', '1', 'T'), YuvLayout::Y41p, 12, true},
    {fourcc('Y', 'U', 'Y', '2'), YuvLayout::Yuy2, 16, true},
    {fourcc('U', 'Y', 'V', 'Y'), YuvLayout::Uyvy, 16, false},
    {fourcc('c', 'y', 'u', 'v'), YuvLayout::Uyvy, 16, false},
    {fourcc('Y', '4', '2', 'T'), YuvLayout::Uyvy, 16, false},
    {fourcc('Y', 'V', 'Y', 'U'), YuvLayout::Yvyu, 16, false},
    {fourcc('Y', '2', '1', '1'), YuvLayout::Y211, 8, true},
};

bool is_codec_code(uint32_t c) {
    return c == fourcc('d', 'm', 'b', '1') || c == fourcc('M', 'J', 'P', 'G') ||
           c == fourcc('J', 'P', 'E', 'G');
}

// dpi = (ppm * 254 + 5000) / 10000, truncating; a zero field takes the screen's figure.
int32_t dpi_from_ppm(int32_t ppm, int32_t screen_ppm) {
    // 64 bits keep p * 254 from overflowing for large fields. 3780 pixels per metre gives 965120 /
    // 10000 = 96 dpi.
    const int64_t p = ppm != 0 ? ppm : screen_ppm;
    return static_cast<int32_t>((p * 254 + 5000) / 10000);
}

// Masks must be non-zero, disjoint and inside the pixel.
bool masks_valid(const uint32_t m[3], int32_t bpp) {
    // classify lets only 16 and 32 bits through for bitfields, so the upper limit can reject a
    // mask only at 16 bits.
    const uint64_t limit = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (int i = 0; i < 3; ++i) {
        if (m[i] == 0 || m[i] > limit) return false;
    }
    return (m[0] & m[1]) == 0 && (m[0] & m[2]) == 0 && (m[1] & m[2]) == 0;
}

// Compression against bit count; sets kind, yuv and the depth of the bitmap made.
Status classify(DibInfo &d) {
    if (d.core) {
        // The 12-byte header has no compression field, so depth alone decides; 2, 16 and 32 bits
        // are refused here although the longer headers accept them.
        if (d.bpp != 1 && d.bpp != 4 && d.bpp != 8 && d.bpp != 24) return Z_ERR_INVALID_FORMAT;
        d.kind = DibKind::Rgb;
        d.bitmap_bpp = d.bpp;
        return Z_SUCCESS;
    }
    d.bitmap_bpp = d.bpp;
    switch (d.compression) {
        case kBiRgb:
            d.kind = DibKind::Rgb;
            return (d.bpp == 1 || d.bpp == 2 || d.bpp == 4 || d.bpp == 8 || d.bpp == 16 ||
                    d.bpp == 24 || d.bpp == 32)
                       ? Z_SUCCESS
                       : Z_ERR_INVALID_FORMAT;
        case kBiRle8:
            d.kind = DibKind::Rle8;
            return d.bpp == 8 ? Z_SUCCESS : Z_ERR_INVALID_FORMAT;
        case kBiRle4:
            d.kind = DibKind::Rle4;
            return d.bpp == 4 ? Z_SUCCESS : Z_ERR_INVALID_FORMAT;
        case kBiBitfields:
            d.kind = DibKind::Bitfields;
            return (d.bpp == 16 || d.bpp == 32) ? Z_SUCCESS : Z_ERR_INVALID_FORMAT;
        default:
            break;
    }
    if (is_codec_code(d.compression)) {
        d.kind = DibKind::Codec;
        d.bitmap_bpp = d.bpp == 8 ? 8 : 24;
        return Z_SUCCESS;
    }
    const YuvCode *y = find_yuv_code(d.compression);
    // The null test must come first because y->bits is read next. A width divisible by 16 makes
    // the later divisions by 2, 4 and 8 exact.
    if (y == nullptr || (d.bpp != y->bits && d.bpp != 24) || d.width % 16 != 0) {
        return Z_ERR_INVALID_FORMAT;
    }
    d.kind = DibKind::Yuv;
    d.yuv = *y;
    d.bitmap_bpp = 24;
    return Z_SUCCESS;
}

// Colour count, table position and the entries that can be copied within `avail`.
Status set_colour_table(DibInfo &d, uint32_t colors_used, uint64_t avail) {
    // masks_extra must already be set: a 40-byte header followed by three masks puts the table at
    // 40 + 12 = 52, while longer headers hold the masks inside.
    d.table_offset = d.header_size + d.masks_extra;
    d.entry_size = d.core ? 3 : 4;
    // Depth alone is not enough: an 8-bit codec or YUV image has no indexed pixels and takes the
    // branch below.
    const bool indexed = d.bpp <= 8 && (d.kind == DibKind::Rgb || d.kind == DibKind::Rle8 ||
                                        d.kind == DibKind::Rle4);
    if (!indexed) {
        d.colors = 0;
        d.table_entries = 0;
        d.table_bytes = uint64_t{colors_used} * d.entry_size;  // an optional table: skipped
        return Z_SUCCESS;
    }
    const uint32_t depth_colors = 1u << d.bpp;
    if (colors_used > depth_colors) return Z_ERR_INVALID_FORMAT;
    // Zero means a full table, so 4 bits with no count gives 16 colours; a count of 17 was refused
    // above.
    d.colors = colors_used != 0 ? colors_used : depth_colors;
    d.table_bytes = uint64_t{d.colors} * d.entry_size;
    uint64_t entries = std::min<uint64_t>(d.colors, 256);
    // table_bytes keeps the declared size, while table_entries is cut to what can be read. With a
    // 40-byte header, 8 bits and 100 bytes available, 60 bytes of room yield 15 entries although
    // table_bytes is 1024. The comparison stops the subtraction from wrapping.
    const uint64_t room = avail > d.table_offset ? avail - d.table_offset : 0;
    entries = std::min<uint64_t>(entries, room / d.entry_size);
    d.table_entries = static_cast<uint32_t>(entries);
    return Z_SUCCESS;
}

}  // namespace

// Returns a pointer into the static table, so it stays valid and must not be freed; null means the
// code is unknown.
const YuvCode *find_yuv_code(uint32_t compression) {
    for (const YuvCode &c : kYuvCodes) {
        if (c.code == compression) return &c;
    }
    return nullptr;
}

Status parse_dib_header(const uint8_t *h, uint64_t avail, bool allow_core,
                        ResolutionFrom resolution, DibInfo *out) {
    DibInfo d{};
    // The size field needs four bytes; the other fields are read only after avail is known to
    // cover the size it declares.
    if (h == nullptr || avail < 4) return Z_ERR_INVALID_FORMAT;
    d.header_size = le32(h);
    d.core = d.header_size == 12;
    if (!(d.header_size == 40 || d.header_size == 108 || d.header_size == 124 ||
          (d.core && allow_core))) {
        return Z_ERR_INVALID_FORMAT;
    }
    if (avail < d.header_size) return Z_ERR_INVALID_FORMAT;
    int64_t height;
    int32_t planes;
    uint32_t colors_used = 0;
    if (d.core) {
        // Core dimensions are unsigned 16-bit values, so such a DIB can never be top-down.
        d.width = le16(h + 4);
        height = le16(h + 6);
        planes = le16(h + 8);
        d.bpp = le16(h + 10);
        d.compression = kBiRgb;
    } else {
        d.width = static_cast<int32_t>(le32(h + 4));
        height = static_cast<int32_t>(le32(h + 8));
        planes = le16(h + 12);
        d.bpp = le16(h + 14);
        d.compression = le32(h + 16);
        d.size_image = le32(h + 20);
        colors_used = le32(h + 32);
    }
    if (d.width == 0 || height == 0) return Z_ERR_INVALID_PARAMETER;
    // INT_MIN is refused because its negation does not fit the int32_t row count.
    if (d.width < 0 || height == INT_MIN || planes != 1) return Z_ERR_INVALID_FORMAT;
    d.top_down = height < 0;
    d.rows = static_cast<int32_t>(height < 0 ? -height : height);
    if (Status s = classify(d); s != Z_SUCCESS) return s;
    // Both depths are checked because they can differ: a 12-bit YUV image becomes a 24-bit bitmap.
    if (store::check_geometry(d.width, d.rows, d.bitmap_bpp) != Z_SUCCESS ||
        store::check_geometry(d.width, d.rows, d.bpp) != Z_SUCCESS) {
        return Z_ERR_INVALID_FORMAT;
    }
    d.row_bytes = static_cast<uint32_t>(row_bytes64(d.width, d.bpp));
    if (d.kind == DibKind::Bitfields) {
        // The masks occupy bytes 40 to 51 with every accepted header length, so this test can fail
        // only for the 40-byte one.
        if (avail < 52) return Z_ERR_INVALID_FORMAT;
        for (int i = 0; i < 3; ++i) d.masks[i] = le32(h + 40 + 4 * i);
        if (!masks_valid(d.masks, d.bpp)) return Z_ERR_INVALID_FORMAT;
        d.masks_extra = d.header_size == 40 ? 12 : 0;
        // Marks 32-bit pixels whose lowest byte is red rather than blue.
        d.red_low =
            d.bpp == 32 && d.masks[0] == 0xFF && d.masks[1] == 0xFF00 && d.masks[2] == 0xFF0000;
    }
    if (Status s = set_colour_table(d, colors_used, avail); s != Z_SUCCESS) return s;
    // When the fields are not read, the zeros below make dpi_from_ppm fall back to the screen's
    // figures.
    const bool read_resolution =
        !d.core && (d.header_size == 40 || resolution == ResolutionFrom::AnyInfoHeader);
    const int32_t xppm = read_resolution ? static_cast<int32_t>(le32(h + 24)) : 0;
    const int32_t yppm = read_resolution ? static_cast<int32_t>(le32(h + 28)) : 0;
    d.x_dpi = dpi_from_ppm(xppm, platform::screen_x_pixels_per_metre());
    d.y_dpi = dpi_from_ppm(yppm, platform::screen_y_pixels_per_metre());
    *out = d;
    return Z_SUCCESS;
}

// Entries beyond table_entries stay zero. The header must still have the bytes that were available
// when info was parsed, since that count bounds the reads here.
void read_dib_palette(const uint8_t *header, const DibInfo &info, PaletteEntry out[256]) {
    std::memset(out, 0, 256 * sizeof(PaletteEntry));
    const uint8_t *p = header + info.table_offset;
    for (uint32_t i = 0; i < info.table_entries; ++i, p += info.entry_size) {
        out[i] = PaletteEntry{p[0], p[1], p[2], 0};
    }
}

// Run-length and codec data yield 0, because their length does not follow from the dimensions.
uint64_t dib_pixel_bytes(const DibInfo &d) {
    const uint64_t w = static_cast<uint64_t>(d.width);
    const uint64_t h = static_cast<uint64_t>(d.rows);
    switch (d.kind) {
        case DibKind::Rgb:
        case DibKind::Bitfields:
            return uint64_t{d.row_bytes} * h;
        case DibKind::Yuv:
            switch (d.yuv.layout) {
                case YuvLayout::Yvu9:
                    // Two chroma planes at quarter size follow the luma, with rows rounded up: 16
                    // by 6 gives 96 + 2 * 4 * 2 = 112 bytes.
                    return w * h + 2 * (w / 4) * ((h + 3) / 4);
                case YuvLayout::I420:
                case YuvLayout::Yv12:
                    return w * h + 2 * (w / 2) * ((h + 1) / 2);
                case YuvLayout::Yuy2:
                case YuvLayout::Uyvy:
                case YuvLayout::Yvyu:
                    return 2 * w * h;
                case YuvLayout::Y41p:
                    // Eight pixels share 12 bytes, so a 16-pixel line takes 24.
                    return w / 8 * 12 * h;
                case YuvLayout::Y211:
                    return w * h;
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace z::interop
