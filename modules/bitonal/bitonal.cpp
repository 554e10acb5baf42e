// The bitonal codec module (1 bit per pixel): JBIG-KIT's bi-level coder, lossless.
//
// Payload of method 1: one single-plane, single-layer bi-level image entity of the whole strip at
// a width of BytesPerLine * 8 pixels, so that the packed rows are coded exactly as they lie in
// memory (most significant bit first), pad bits included, with no repacking. Context-adaptive
// arithmetic coding with typical prediction compresses scanned text and line art far better than
// a general-purpose compressor over the same bits.
// jbig.h declares C functions without a C++ guard.
extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <cstring>

#include "../common/strip.h"

namespace z::modules {
namespace {

constexpr uint8_t kMethodJbig = 1;
// Image header of the coded entity: DL, D, P, reserved, XD, YD, L0 (big-endian u32), MX, MY,
// order, options.
constexpr size_t kJbigHeaderBytes = 20;
// Lines per stripe: each stripe ends with a marker and an arithmetic-coder flush, so fewer, taller
// stripes cost less; 128 keeps the decoder's work per stripe bounded for tall strips.
constexpr unsigned long kMaxStripeRows = 128;
// Largest coded width: the header holds it in 32 bits.
constexpr size_t kMaxRowBytes = 0xFFFFFFFFu / 8;
// Encoding options: typical prediction in the (only) layer; no private prediction tables and no
// variable length, which the decoder side refuses.
constexpr int kJbigOptions = JBG_TPBON;
constexpr int kJbigRefusedOptions = JBG_VLENGTH | JBG_DPPRIV | JBG_DPLAST | 0x80;

bool serves_bpp(uint32_t bpp) {
    return bpp == 1;
}

uint32_t load_be32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Collects the encoder's output into the caller's buffer, noting when it does not fit.
struct Sink {
    uint8_t *out;
    size_t capacity;
    size_t length;
    bool overflow;
};

void sink_write(unsigned char *start, size_t len, void *file) {
    auto *sink = static_cast<Sink *>(file);
    if (sink->overflow) return;
    if (len > sink->capacity - sink->length) {
        sink->overflow = true;
        return;
    }
    std::memcpy(sink->out + sink->length, start, len);
    sink->length += len;
}

int64_t pack(const uint8_t *rows, const StripShape &shape, uint8_t *out, size_t capacity,
             uint8_t *method) {
    if (shape.row_bytes > kMaxRowBytes) return 0;
    // The encoder takes a writable plane; it gets a copy so the caller's rows stay untouched.
    Scratch plane(shape.raw_bytes);
    if (!plane) return ZC_ERR_NO_MEMORY;
    std::memcpy(plane.data(), rows, shape.raw_bytes);
    unsigned char *planes[1] = {plane.data()};

    Sink sink{out, capacity, 0, false};
    jbg_enc_state enc;
    jbg_enc_init(&enc, static_cast<unsigned long>(shape.row_bytes) * 8, shape.rows, 1, planes,
                 sink_write, &sink);
    jbg_enc_layers(&enc, 0);
    jbg_enc_options(&enc, 0, kJbigOptions, std::min<unsigned long>(shape.rows, kMaxStripeRows), 8,
                    0);
    jbg_enc_out(&enc);
    jbg_enc_free(&enc);
    if (sink.overflow) return 0;
    *method = kMethodJbig;
    return static_cast<int64_t>(sink.length);
}

// Accepts only image headers of the form pack() writes for this strip.
bool header_matches(const uint8_t *bih, const StripShape &shape) {
    if (bih[0] != 0 || bih[1] != 0 || bih[2] != 1 || bih[3] != 0) return false;
    if (load_be32(bih + 4) != shape.row_bytes * 8 || load_be32(bih + 8) != shape.rows) return false;
    if (load_be32(bih + 12) == 0 || bih[16] > 127 || bih[17] != 0) return false;
    return (bih[19] & kJbigRefusedOptions) == 0;
}

int32_t unpack(uint8_t method, const uint8_t *payload, size_t size, const StripShape &shape,
               uint8_t *raw) {
    if (method != kMethodJbig || shape.row_bytes > kMaxRowBytes) return ZC_ERR_CORRUPT;
    if (size < kJbigHeaderBytes || !header_matches(payload, shape)) return ZC_ERR_CORRUPT;
    // The decoder takes writable input; it reads a copy.
    Scratch input(size);
    if (!input) return ZC_ERR_NO_MEMORY;
    std::memcpy(input.data(), payload, size);

    const unsigned long width = static_cast<unsigned long>(shape.row_bytes) * 8;
    jbg_dec_state dec;
    jbg_dec_init(&dec);
    jbg_dec_maxsize(&dec, width, shape.rows);
    size_t used = 0;
    int rc = jbg_dec_in(&dec, input.data(), size, &used);
    // Complete, with no bytes left over, and of exactly this strip's size.
    bool ok = rc == JBG_EOK && used == size && jbg_dec_getwidth(&dec) == width &&
              jbg_dec_getheight(&dec) == shape.rows && jbg_dec_getsize(&dec) == shape.raw_bytes;
    const unsigned char *image = ok ? jbg_dec_getimage(&dec, 0) : nullptr;
    if (image != nullptr) std::memcpy(raw, image, shape.raw_bytes);
    jbg_dec_free(&dec);
    return image != nullptr ? ZC_OK : ZC_ERR_CORRUPT;
}

// "OKBL" in file order.
constexpr Codec kBitonal = {
    0x4C424B4Fu, ZC_FORMAT_BITONAL, ZC_OPTION_BITONAL, serves_bpp, pack, unpack, nullptr};

}  // namespace
}  // namespace z::modules

ZC_DEFINE_ENTRY_POINTS(z::modules::kBitonal)
