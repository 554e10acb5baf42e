// What both codec modules share: the strip shape, the 40-byte strip header they receive, the
// header they put in front of their compressed data, scratch memory, and the two entry-point
// drivers that validate arguments and handle the stored fallback around a module's own codec.
//
// Compressed strip layout (little-endian):
//   0  u32  module magic
//   4  u8   layout version (1)
//   5  u8   method: 0 = rows stored uncompressed, other values belong to the module
//   6  u16  bits per pixel
//   8  u32  width in pixels
//  12  u32  row count
//  16  u32  payload length in bytes (the whole strip is exactly 24 + this)
//  20  u32  CRC-32 of the uncompressed rows, pad bytes included
//  24  payload
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../codec_module.h"

namespace z::modules {

constexpr size_t kFrameHeaderBytes = 24;
constexpr uint8_t kFrameVersion = 1;
constexpr uint8_t kMethodStored = 0;

// Largest uncompressed strip a module accepts; keeps every length, the header included, within
// u32 and within a 32-bit size_t.
constexpr size_t kMaxRawBytes = size_t{1} << 30;

struct StripShape {
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t bpp = 0;
    size_t row_bytes = 0;  // ((width * bpp + 31) >> 3) & ~3
    size_t raw_bytes = 0;  // rows * row_bytes
};

// Fills `shape`; false when width or rows are below 1 or the strip exceeds kMaxRawBytes.
[[nodiscard]] bool make_shape(int64_t width, int64_t rows, uint32_t bpp, StripShape *shape);

// A malloc'd buffer owned for one call; an empty object when allocation failed.
class Scratch {
public:
    explicit Scratch(size_t size) : data_(static_cast<uint8_t *>(std::malloc(size ? size : 1))) {}
    ~Scratch() { std::free(data_); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    uint8_t *data() const { return data_; }

private:
    uint8_t *data_;
};

// A module's own compression method, plugged into the shared drivers.
struct Codec {
    uint32_t magic;
    int32_t format;
    int32_t option;
    bool (*serves_bpp)(uint32_t bpp);
    // Compresses shape.raw_bytes bytes at `rows` into out[0, capacity) and sets *method (never
    // kMethodStored). Returns the payload length, 0 when the result does not fit in `capacity`, or
    // a negative ZC_ code.
    int64_t (*pack)(const uint8_t *rows, const StripShape &shape, uint8_t *out, size_t capacity,
                    uint8_t *method);
    // Decodes a payload of `method` into exactly shape.raw_bytes bytes at `raw`. Returns ZC_OK, or
    // ZC_ERR_CORRUPT for an unknown method or damaged payload, or another negative ZC_ code.
    int32_t (*unpack)(uint8_t method, const uint8_t *payload, size_t size, const StripShape &shape,
                      uint8_t *raw);
    // fltLoadBuffer of another format than `format` (null: refused with ZC_ERR_FORMAT); takes the
    // entry point's arguments after the format check and answers for itself.
    int32_t (*load_other)(const uint8_t *data, uint32_t length, uint8_t *rows, int32_t format,
                          int32_t width, int32_t row_count, int32_t bpp);
};

// The bodies of fltSaveBuffer and fltLoadBuffer for `codec` (arguments as in codec_module.h).
int32_t save_strip(const Codec &codec, const uint8_t *rows, const void *strip_info, uint8_t *out,
                   uint32_t *inout_length, int32_t option, int32_t zero1, int32_t format,
                   int32_t zero2, int32_t zero3);
int32_t load_strip(const Codec &codec, const uint8_t *data, uint32_t length, uint8_t *rows,
                   int32_t format, int32_t width, int32_t row_count, int32_t bpp, int32_t zero1,
                   int32_t zero2);

}  // namespace z::modules

// Declares the two entry points of a module with default visibility; everything else in a module
// is hidden.
#define ZC_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// Defines fltSaveBuffer and fltLoadBuffer of a module as the shared bodies run with `codec`.
#define ZC_DEFINE_ENTRY_POINTS(codec)                                                            \
    ZC_MODULE_EXPORT int32_t fltSaveBuffer(                                                      \
        const uint8_t *rows, const void *strip_info, uint8_t *out, uint32_t *inout_length,       \
        int32_t option, int32_t zero1, int32_t format, int32_t zero2, int32_t zero3) {           \
        return z::modules::save_strip(codec, rows, strip_info, out, inout_length, option, zero1, \
                                      format, zero2, zero3);                                     \
    }                                                                                            \
    ZC_MODULE_EXPORT int32_t fltLoadBuffer(const uint8_t *data, uint32_t length, uint8_t *rows,  \
                                           int32_t format, int32_t width, int32_t row_count,     \
                                           int32_t bpp, int32_t zero1, int32_t zero2) {          \
        return z::modules::load_strip(codec, data, length, rows, format, width, row_count, bpp,  \
                                      zero1, zero2);                                             \
    }
