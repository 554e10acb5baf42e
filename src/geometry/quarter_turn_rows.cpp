// The quarter turn of row storage: bands of source rows turned into bands of destination columns.
//
// A band is kBandRows source rows (the last one fewer), chosen so that every band starts a whole
// destination byte: clockwise, destination columns c0 .. c0 + n - 1 come from source rows
// H - c0 - n .. H - 1 - c0; counterclockwise from rows c0 .. c0 + n - 1. When both bitmaps keep
// their rows in one block of memory the band is turned straight from source to destination;
// otherwise it is read into a buffer, turned into a band buffer and written as one piece of every
// destination row.
#include <algorithm>
#include <memory>
#include <new>

#include "geometry/linear_rows.h"
#include "geometry/scratch.h"
#include "geometry/turn.h"
#include "geometry/turn_rows.h"
#include "platform/checked.h"
#include "rows/row_access.h"
#include "store/scoped_lock.h"

namespace z::geometry {
namespace {

// Source rows per band: a multiple of 64 for 1 bit (eight gathered groups) and of the tile height
// of the byte depths.
uint32_t band_rows(int32_t bpp) {
    return 64;
}

struct Band {
    uint32_t first_row;  // first source row
    uint32_t rows;       // source rows in the band
    uint32_t column;     // first destination column
};

Band band_at(uint32_t column, uint32_t band, uint32_t height, bool cw) {
    const uint32_t rows = std::min(band, height - column);
    return Band{cw ? height - column - rows : column, rows, column};
}

Status turn_memory_bands(BitmapHandle &src, BitmapHandle &dst, const uint8_t *sbase, uint8_t *dbase,
                         bool cw, SpanProgress &progress) {
    const auto w = static_cast<uint32_t>(src.Width);
    const auto h = static_cast<uint32_t>(src.Height);
    const uint32_t band = band_rows(src.BitsPerPixel);
    std::unique_ptr<uint8_t[]> scratch;
    if (const uint64_t n = turn_scratch_bytes(w, src.BitsPerPixel); n != 0) {
        scratch = make_scratch(n);
        if (scratch == nullptr) return Z_ERR_NO_MEMORY;
    }
    for (uint32_t c0 = 0; c0 < h; c0 += band) {
        const Band b = band_at(c0, band, h, cw);
        const size_t dst_byte = size_t{c0} * static_cast<uint32_t>(src.BitsPerPixel) / 8;
        turn_block(sbase + size_t{b.first_row} * src.BytesPerLine, src.BytesPerLine,
                   dbase + dst_byte, dst.BytesPerLine, w, b.rows, src.BitsPerPixel, cw,
                   scratch.get());
        Status s = progress.steps(b.rows);
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

Status turn_accessed_bands(BitmapHandle &src, BitmapHandle &dst, bool cw, SpanProgress &progress) {
    const auto w = static_cast<uint32_t>(src.Width);
    const auto h = static_cast<uint32_t>(src.Height);
    const int32_t bpp = src.BitsPerPixel;
    const uint32_t band = band_rows(bpp);
    const size_t sstride = src.BytesPerLine;
    const size_t band_stride = row_bytes(static_cast<int32_t>(band), bpp);
    const uint64_t scratch_bytes = turn_scratch_bytes(w, bpp);
    std::unique_ptr<uint8_t[]> in = make_scratch(uint64_t{sstride} * band);
    std::unique_ptr<uint8_t[]> out = make_scratch(uint64_t{band_stride} * w);
    std::unique_ptr<uint8_t[]> scratch = scratch_bytes != 0 ? make_scratch(scratch_bytes) : nullptr;
    if (in == nullptr || out == nullptr || (scratch_bytes != 0 && scratch == nullptr)) {
        return Z_ERR_NO_MEMORY;
    }
    for (uint32_t c0 = 0; c0 < h; c0 += band) {
        const Band b = band_at(c0, band, h, cw);
        for (uint32_t r = 0; r < b.rows; ++r) {
            const int32_t got =
                rows::get_row(&src, in.get() + r * sstride, static_cast<int32_t>(b.first_row + r),
                              0, static_cast<uint32_t>(sstride), false);
            if (got < 0) return got;
        }
        std::fill_n(out.get(), band_stride * w, uint8_t{0});
        turn_block(in.get(), sstride, out.get(), band_stride, w, b.rows, bpp, cw, scratch.get());
        const auto piece =
            static_cast<uint32_t>((uint64_t{b.rows} * static_cast<uint32_t>(bpp) + 7) / 8);
        for (uint32_t x = 0; x < w; ++x) {
            const int32_t put =
                rows::put_row(&dst, out.get() + x * band_stride, static_cast<int32_t>(x),
                              static_cast<int32_t>(c0), piece, true);
            if (put < 0) return put;
        }
        Status s = progress.steps(b.rows);
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace

Status turn_rows(BitmapHandle &src, BitmapHandle &dst, bool clockwise, SpanProgress &progress) {
    store::ScopedLock lock_src(&src);
    store::ScopedLock lock_dst(&dst);
    const uint8_t *sbase = linear_rows(src);
    uint8_t *dbase = linear_rows(dst);
    if (sbase != nullptr && dbase != nullptr) {
        return turn_memory_bands(src, dst, sbase, dbase, clockwise, progress);
    }
    return turn_accessed_bands(src, dst, clockwise, progress);
}

}  // namespace z::geometry
