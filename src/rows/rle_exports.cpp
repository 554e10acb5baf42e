// Exports of the run-length row codec: null checks, then the z::rows buffer operations.
#include "orvakit/runs.h"
#include "rows/rle_codec.h"

namespace {

// Overload resolution on the constness of the argument picks between this and the writable form,
// so a source buffer stays const all the way to the codec.
inline const uint8_t *bytes(const void *p) { return static_cast<const uint8_t *>(p); }
inline uint8_t *bytes(void *p) { return static_cast<uint8_t *>(p); }

}  // namespace

// Returns int32_t where the other exports in this group return Z_STATUS. The compress exports take
// dest before src, while the expand, mirror and flip exports take src first, so check the order
// when copying a call.
extern "C" Z_API int32_t Z_CompressRow(void *dest, const void *src, uint32_t start_bit,
                                       uint32_t pixel_count) {
    if (dest == nullptr || src == nullptr) return Z_ERR_INVALID_PARAMETER;
    // The lambda captures the parameters by reference, so it has to run before this function
    // returns.
    return z::guard_status(
        [&] { return z::rows::compress_row(bytes(dest), bytes(src), start_bit, pixel_count); });
}

extern "C" Z_API Z_STATUS Z_CompressRows(void *dest, const void *src, int32_t width,
                                         int32_t row_count) {
    // Only the two pointers are tested here; width and row_count go to compress_rows as given.
    if (dest == nullptr || src == nullptr) return Z_ERR_INVALID_PARAMETER;
    return z::guard_status(
        [&] { return z::rows::compress_rows(bytes(dest), bytes(src), width, row_count); });
}

// The position is counted in pixels here, whereas Z_CompressRow takes its start position in bits.
extern "C" Z_API Z_STATUS Z_ExpandRow(const void *src, void *dest, uint32_t start_pixel,
                                      uint32_t pixel_count) {
    if (src == nullptr || dest == nullptr) return Z_ERR_INVALID_PARAMETER;
    return z::guard_status(
        [&] { return z::rows::expand_row(bytes(src), bytes(dest), start_pixel, pixel_count); });
}

extern "C" Z_API Z_STATUS Z_ExpandRows(const void *src, void *dest, int32_t width,
                                       int32_t row_count) {
    if (src == nullptr || dest == nullptr) return Z_ERR_INVALID_PARAMETER;
    return z::guard_status(
        [&] { return z::rows::expand_rows(bytes(src), bytes(dest), width, row_count); });
}

// No width is taken, so mirror_buffer is told only how many rows to process.
extern "C" Z_API Z_STATUS Z_MirrorCompressedBuffer(const void *src, void *dest, int32_t row_count) {
    if (src == nullptr || dest == nullptr) return Z_ERR_INVALID_PARAMETER;
    return z::guard_status(
        [&] { return z::rows::mirror_buffer(bytes(src), bytes(dest), row_count); });
}

extern "C" Z_API Z_STATUS Z_FlipCompressedBuffer(const void *src, void *dest, int32_t row_count) {
    if (src == nullptr || dest == nullptr) return Z_ERR_INVALID_PARAMETER;
    return z::guard_status(
        [&] { return z::rows::flip_buffer(bytes(src), bytes(dest), row_count); });
}
