// The continuous-tone codec module (8 and 24 bits per pixel): per-row prediction (row_filters.h)
// followed by zstd, lossless.
//
// Payload of method 1: one zstd frame whose content is, for each row, one predictor byte followed
// by the row's BytesPerLine residual bytes. zstd was chosen over a hand-written entropy coder for
// its speed at this strip size and its hardened decoder; prediction supplies what a general
// compressor cannot see, the two-dimensional neighbourhood of each sample.
#include <zstd.h>
#include <zstd_errors.h>

#include <cstring>

#include "../common/strip.h"
#include "jpeg_load.h"
#include "row_filters.h"

namespace z::modules {
namespace {

constexpr uint8_t kMethodFilteredZstd = 1;
// Measured on 16-row strips of filtered rows (bench/codec_modules.cpp): level 2 compresses within a
// few percent of levels 3 and 5, and is up to a third faster than level 3 on 8-bit strips, where
// the per-call context set-up weighs most; level 1 loses a tenth of the ratio on 24-bit strips.
constexpr int kZstdLevel = 2;

bool serves_bpp(uint32_t bpp) {
    return bpp == 8 || bpp == 24;
}

RowLayout layout_of(const StripShape &shape) {
    RowLayout layout;
    layout.bytes = shape.row_bytes;
    layout.stride = shape.bpp / 8;
    layout.pixel_bytes = size_t{shape.width} * layout.stride;
    return layout;
}

size_t stream_bytes(const StripShape &shape) {
    return shape.raw_bytes + shape.rows;
}

int32_t zstd_failure(size_t result, int32_t otherwise) {
    if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) return ZC_ERR_NO_MEMORY;
    return otherwise;
}

int64_t pack(const uint8_t *rows, const StripShape &shape, uint8_t *out, size_t capacity,
             uint8_t *method) {
    const RowLayout layout = layout_of(shape);
    const size_t record = 1 + shape.row_bytes;
    Scratch stream(stream_bytes(shape));
    Scratch zero_row(shape.row_bytes);
    Scratch trial(shape.row_bytes);
    if (!stream || !zero_row || !trial) return ZC_ERR_NO_MEMORY;
    std::memset(zero_row.data(), 0, shape.row_bytes);
    for (size_t r = 0; r < shape.rows; ++r) {
        const uint8_t *row = rows + r * shape.row_bytes;
        const uint8_t *prior = r == 0 ? zero_row.data() : row - shape.row_bytes;
        uint8_t *rec = stream.data() + r * record;
        rec[0] = static_cast<uint8_t>(filter_row_best(layout, row, prior, rec + 1, trial.data()));
    }

    // zstd may give up on an output buffer smaller than its worst-case bound even when the frame
    // would fit, so a tight capacity gets a bound-sized scratch and a copy.
    const size_t bound = ZSTD_compressBound(stream_bytes(shape));
    Scratch spill(capacity < bound ? bound : 0);
    if (!spill) return ZC_ERR_NO_MEMORY;
    uint8_t *dst = capacity < bound ? spill.data() : out;
    ZSTD_CCtx *cctx = ZSTD_createCCtx();
    if (cctx == nullptr) return ZC_ERR_NO_MEMORY;
    size_t n = ZSTD_compressCCtx(cctx, dst, capacity < bound ? bound : capacity, stream.data(),
                                 stream_bytes(shape), kZstdLevel);
    ZSTD_freeCCtx(cctx);
    if (ZSTD_isError(n)) return zstd_failure(n, ZC_ERR_CODEC);
    if (n > capacity) return 0;
    if (dst != out) std::memcpy(out, dst, n);
    *method = kMethodFilteredZstd;
    return static_cast<int64_t>(n);
}

int32_t unpack(uint8_t method, const uint8_t *payload, size_t size, const StripShape &shape,
               uint8_t *raw) {
    if (method != kMethodFilteredZstd) return ZC_ERR_CORRUPT;
    const size_t expected = stream_bytes(shape);
    // The frame must announce exactly this strip's stream and fill the payload to its end.
    if (ZSTD_getFrameContentSize(payload, size) != expected) return ZC_ERR_CORRUPT;
    if (ZSTD_findFrameCompressedSize(payload, size) != size) return ZC_ERR_CORRUPT;

    Scratch stream(expected);
    Scratch zero_row(shape.row_bytes);
    if (!stream || !zero_row) return ZC_ERR_NO_MEMORY;
    std::memset(zero_row.data(), 0, shape.row_bytes);
    ZSTD_DCtx *dctx = ZSTD_createDCtx();
    if (dctx == nullptr) return ZC_ERR_NO_MEMORY;
    size_t n = ZSTD_decompressDCtx(dctx, stream.data(), expected, payload, size);
    ZSTD_freeDCtx(dctx);
    if (ZSTD_isError(n)) return zstd_failure(n, ZC_ERR_CORRUPT);
    if (n != expected) return ZC_ERR_CORRUPT;

    const RowLayout layout = layout_of(shape);
    const size_t record = 1 + shape.row_bytes;
    for (size_t r = 0; r < shape.rows; ++r) {
        uint8_t *rec = stream.data() + r * record;
        if (rec[0] >= kRowFilterCount) return ZC_ERR_CORRUPT;
        uint8_t *row = raw + r * shape.row_bytes;
        const uint8_t *prior = r == 0 ? zero_row.data() : row - shape.row_bytes;
        unfilter_row(layout, static_cast<RowFilter>(rec[0]), rec + 1, prior, row);
    }
    return ZC_OK;
}

#ifdef ORVA_CONTONE_JPEG
constexpr auto kOtherLoads = load_jpeg;
#else
constexpr decltype(Codec::load_other) kOtherLoads = nullptr;
#endif

// "OKCT" in file order.
constexpr Codec kContone = {0x54434B4Fu, ZC_FORMAT_CONTONE, ZC_OPTION_CONTONE, serves_bpp, pack,
                            unpack,      kOtherLoads};

}  // namespace
}  // namespace z::modules

ZC_DEFINE_ENTRY_POINTS(z::modules::kContone)
