// Argument and header checks, the compressed-strip header, and the stored fallback shared by both
// codec modules.
#include "strip.h"

#include <algorithm>
#include <cstring>

#include "crc32.h"

namespace z::modules {
namespace {

constexpr uint32_t kStripInfoSize = 40;

uint16_t load_u16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened to uint32_t before shifting, so a top byte of 0x80 or more never lands in
// the sign bit of an int.
uint32_t load_u32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void store_u16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void store_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads the 40-byte strip header. Rows are compressed in memory order, so a bottom-up header
// (positive row count) round-trips exactly as a top-down one.
int32_t parse_strip_info(const Codec &codec, const uint8_t *info, StripShape *shape) {
    // The header must state its own size as 40; the width, height, planes and depth at fixed
    // offsets are read only after that holds.
    if (load_u32(info) != kStripInfoSize) return ZC_ERR_HEADER;
    uint16_t planes = load_u16(info + 12);
    // A plane count of 0 passes like 1, while a nonzero field at offset 16 is refused.
    if (planes > 1 || load_u32(info + 16) != 0) return ZC_ERR_HEADER;
    uint32_t bpp = load_u16(info + 14);
    if (!codec.serves_bpp(bpp)) return ZC_ERR_FORMAT;
    // Going through int32_t keeps the sign, and the 64-bit result lets the height be negated even
    // at INT32_MIN. A negative width or a zero height is then refused by make_shape.
    int64_t width = static_cast<int32_t>(load_u32(info + 4));
    int64_t height = static_cast<int32_t>(load_u32(info + 8));
    if (!make_shape(width, height < 0 ? -height : height, bpp, shape)) return ZC_ERR_HEADER;
    return ZC_OK;
}

// Fills exactly kFrameHeaderBytes bytes at `out`, so the caller must have checked the capacity.
// The payload fits in 32 bits because neither a packed nor a stored payload exceeds kMaxRawBytes.
void write_frame_header(const Codec &codec, const StripShape &shape, uint8_t method, size_t payload,
                        uint32_t crc, uint8_t *out) {
    store_u32(out, codec.magic);
    out[4] = kFrameVersion;
    out[5] = method;
    store_u16(out + 6, shape.bpp);
    store_u32(out + 8, shape.width);
    store_u32(out + 12, shape.rows);
    store_u32(out + 16, static_cast<uint32_t>(payload));
    store_u32(out + 20, crc);
}

// Checks the header of `length` bytes of compressed data against the expected shape.
bool read_frame_header(const Codec &codec, const StripShape &shape, const uint8_t *data,
                       uint32_t length, uint8_t *method, uint32_t *crc) {
    // Must come first: it keeps the loads below inside the data and the subtraction of the header
    // size from wrapping.
    if (length < kFrameHeaderBytes) return false;
    if (load_u32(data) != codec.magic || data[4] != kFrameVersion) return false;
    if (load_u16(data + 6) != shape.bpp || load_u32(data + 8) != shape.width ||
        load_u32(data + 12) != shape.rows) {
        return false;
    }
    // The match is exact, so both a truncated strip and one with trailing bytes are rejected.
    if (load_u32(data + 16) != length - kFrameHeaderBytes) return false;
    *method = data[5];
    *crc = load_u32(data + 20);
    // The method byte is passed on unchecked; load_strip handles the stored one and leaves the
    // others to the codec's unpack.
    return true;
}

}  // namespace

bool make_shape(int64_t width, int64_t rows, uint32_t bpp, StripShape *shape) {
    if (width < 1 || rows < 1 || width > INT32_MAX || rows > INT32_MAX) return false;
    // Rounds a row up to whole 4-byte units. Width 5 at 24 bpp is 120 bits: 120 + 31 = 151,
    // shifted to 18, masked to 16 bytes for 15 bytes of pixels.
    uint64_t row_bytes = ((static_cast<uint64_t>(width) * bpp + 31u) >> 3) & ~uint64_t{3};
    // Bounding the row first keeps the product below at 2^30 times a 31-bit count, well within 64
    // bits.
    if (row_bytes > kMaxRawBytes) return false;
    uint64_t raw = row_bytes * static_cast<uint64_t>(rows);
    if (raw > kMaxRawBytes) return false;
    // `shape` is written only once every check has passed, so a refused size leaves it as it was.
    shape->width = static_cast<uint32_t>(width);
    shape->rows = static_cast<uint32_t>(rows);
    shape->bpp = bpp;
    shape->row_bytes = static_cast<size_t>(row_bytes);
    shape->raw_bytes = static_cast<size_t>(raw);
    return true;
}

int32_t save_strip(const Codec &codec, const uint8_t *rows, const void *strip_info, uint8_t *out,
                   uint32_t *inout_length, int32_t option, int32_t zero1, int32_t format,
                   int32_t zero2, int32_t zero3) {
    if (inout_length == nullptr) return ZC_ERR_ARGUMENT;
    // The capacity is taken before the length is zeroed, so every later error return reports zero
    // bytes written.
    const size_t capacity = *inout_length;
    *inout_length = 0;
    if (rows == nullptr || strip_info == nullptr || out == nullptr) return ZC_ERR_ARGUMENT;
    if (zero1 != 0 || zero2 != 0 || zero3 != 0) return ZC_ERR_ARGUMENT;
    if (format != codec.format || option != codec.option) return ZC_ERR_FORMAT;
    StripShape shape;
    int32_t rc = parse_strip_info(codec, static_cast<const uint8_t *>(strip_info), &shape);
    if (rc != ZC_OK) return rc;
    if (capacity < kFrameHeaderBytes) return ZC_ERR_CAPACITY;

    // Compressed data must come out smaller than the rows themselves, or they are stored.
    const size_t room = capacity - kFrameHeaderBytes;
    uint8_t method = kMethodStored;
    int64_t packed = 0;
    // The guard keeps raw_bytes - 1 from wrapping or giving the codec an empty buffer. With 64 raw
    // bytes and a capacity of 100, room is 76 and pack gets 63, so a packed payload always saves
    // at least one byte.
    if (shape.raw_bytes > 1) {
        packed = codec.pack(rows, shape, out + kFrameHeaderBytes,
                            std::min(room, shape.raw_bytes - 1), &method);
    }
    // Running out of memory is survivable because storing needs no scratch; other codec errors end
    // the call.
    if (packed < 0 && packed != ZC_ERR_NO_MEMORY) return static_cast<int32_t>(packed);
    if (packed <= 0) {
        // Nothing compressed (no gain, no room, or no scratch memory): keep the rows as they are.
        if (room < shape.raw_bytes) return ZC_ERR_CAPACITY;
        std::memcpy(out + kFrameHeaderBytes, rows, shape.raw_bytes);
        // Set again because pack may have changed it before giving up.
        method = kMethodStored;
        packed = static_cast<int64_t>(shape.raw_bytes);
    }
    const size_t payload = static_cast<size_t>(packed);
    // The checksum covers the source rows, not the payload, so one check in load_strip serves
    // packed and stored strips alike.
    write_frame_header(codec, shape, method, payload, crc32(rows, shape.raw_bytes), out);
    *inout_length = static_cast<uint32_t>(kFrameHeaderBytes + payload);
    return ZC_OK;
}

int32_t load_strip(const Codec &codec, const uint8_t *data, uint32_t length, uint8_t *rows,
                   int32_t format, int32_t width, int32_t row_count, int32_t bpp, int32_t zero1,
                   int32_t zero2) {
    if (data == nullptr || rows == nullptr) return ZC_ERR_ARGUMENT;
    if (zero1 != 0 || zero2 != 0) return ZC_ERR_ARGUMENT;
    // Another format leaves here before the bpp, shape and header checks, so load_other receives
    // unvalidated dimensions and must check them itself.
    if (format != codec.format && codec.load_other != nullptr) {
        return codec.load_other(data, length, rows, format, width, row_count, bpp);
    }
    // The sign test precedes the cast, which would turn a negative bpp into a huge unsigned one.
    if (format != codec.format || bpp < 0 || !codec.serves_bpp(static_cast<uint32_t>(bpp))) {
        return ZC_ERR_FORMAT;
    }
    StripShape shape;
    // Unlike the height in save_strip, a negative row_count is refused here, since make_shape
    // wants at least one row.
    if (!make_shape(width, row_count, static_cast<uint32_t>(bpp), &shape)) return ZC_ERR_ARGUMENT;
    uint8_t method = 0;
    uint32_t crc = 0;
    if (!read_frame_header(codec, shape, data, length, &method, &crc)) return ZC_ERR_CORRUPT;
    const uint8_t *payload = data + kFrameHeaderBytes;
    const size_t payload_size = length - kFrameHeaderBytes;

    // Decode and verify aside, so that a failure leaves the caller's rows untouched.
    if (method == kMethodStored) {
        // The size is compared first, so the copy below reads exactly the payload and fills
        // exactly the rows.
        if (payload_size != shape.raw_bytes || crc32(payload, payload_size) != crc) {
            return ZC_ERR_CORRUPT;
        }
        std::memcpy(rows, payload, shape.raw_bytes);
        return ZC_OK;
    }
    Scratch raw(shape.raw_bytes);
    if (!raw) return ZC_ERR_NO_MEMORY;
    int32_t rc = codec.unpack(method, payload, payload_size, shape, raw.data());
    if (rc != ZC_OK) return rc;
    // Catches damage that still decodes without an error, before anything reaches the caller's
    // rows.
    if (crc32(raw.data(), shape.raw_bytes) != crc) return ZC_ERR_CORRUPT;
    std::memcpy(rows, raw.data(), shape.raw_bytes);
    return ZC_OK;
}

}  // namespace z::modules
