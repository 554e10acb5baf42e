// Z_GrayScaleBitmap: any bitmap to an 8-, 12- or 16-bit gray bitmap.
//
//   state      SourceKind, GrayJob (what one row needs, chosen once per call)
//   kernels    levels from palette indexes, 1-5-5-5 words, byte and word colour; fitting levels
//   steps      validate, build the result bitmap, convert the rows, commit
//
// The result is built completely beside the caller's bitmap and only replaces it on success, so
// any failure (memory, storage, a row transfer, a stopping status callback) leaves the caller's
// bitmap as it was. Colour sources first become a row of gray levels (8-bit levels from 8-bit
// channels, 16-bit levels from 16-bit channels), which is then fitted to the target depth; gray
// sources go straight to the target depth through the gray row converters.
#include <cstring>
#include <vector>

#include "color/channel_math.h"
#include "color/convert_fast_rows.h"
#include "color/gray_params.h"
#include "color/grayscale.h"
#include "color/grayscale_rows.h"
#include "color/packed.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"
#include "orvakit/pixels.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "platform/progress.h"
#include "rows/direct_rows.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::color {
namespace {

enum class SourceKind { Palette, Rgb555, Bytes, Words, Gray };

struct GrayJob {
    SourceKind kind;
    int32_t width;
    int32_t src_bits, dst_bits;
    uint32_t src_order;
    uint8_t palette_gray[256];  // Palette: the gray level of every index
    GrayRowFn gray_row;         // Gray: converter of the (source, target) pair
    const PaletteEntry *lut;    // Gray: the lookup table in use, or null
    uint32_t lut_length;
    GrayWindow window;  // Gray: the source window
};

SourceKind source_kind(const BitmapHandle &bm) {
    const int32_t bpp = bm.BitsPerPixel;
    if (bpp <= 8) return SourceKind::Palette;
    if (bpp == 12 || (bpp == 16 && bm.Order == Z_ORDER_GRAY)) return SourceKind::Gray;
    if (bpp == 16) return SourceKind::Rgb555;
    return bpp <= 32 ? SourceKind::Bytes : SourceKind::Words;
}

// ---- Level kernels: one source row to a row of gray levels ---------------------------------

void levels_from_palette(const GrayJob &job, const uint8_t *row, uint16_t *levels) {
    const auto bpp = static_cast<uint32_t>(job.src_bits);
    for (int32_t x = 0; x < job.width; ++x) {
        const uint32_t index = bpp == 8 ? row[x] : read_bits(row, static_cast<uint32_t>(x), bpp);
        levels[x] = job.palette_gray[index];
    }
}

// Order 1: red in bits 10-14; otherwise blue there. Bit 15 (alpha) is ignored.
void levels_from_rgb555(const GrayJob &job, const uint8_t *row, uint16_t *levels) {
    const bool red_high = job.src_order == Z_ORDER_BGR;
    for (int32_t x = 0; x < job.width; ++x) {
        const uint32_t w = read_le16(row + size_t(x) * 2);
        const uint32_t high = widen_5_to_8((w >> 10) & 31), mid = widen_5_to_8((w >> 5) & 31);
        const uint32_t low = widen_5_to_8(w & 31);
        levels[x] = red_high ? gray8(high, mid, low) : gray8(low, mid, high);
    }
}

// 24- and 32-bit pixels: 8-bit levels. Order 0 stores red first, the others blue first.
void levels_from_bytes(const GrayJob &job, const uint8_t *row, uint16_t *levels) {
    const size_t step = size_t(job.src_bits / 8);
    const bool red_first = job.src_order == Z_ORDER_RGB;
    for (int32_t x = 0; x < job.width; ++x) {
        const uint8_t *p = row + size_t(x) * step;
        levels[x] = red_first ? gray8(p[0], p[1], p[2]) : gray8(p[2], p[1], p[0]);
    }
}

// 48- and 64-bit pixels: 16-bit levels from the 16-bit channels.
void levels_from_words(const GrayJob &job, const uint8_t *row, uint16_t *levels) {
    const size_t step = size_t(job.src_bits / 8);
    const bool red_first = job.src_order == Z_ORDER_RGB;
    for (int32_t x = 0; x < job.width; ++x) {
        const uint8_t *p = row + size_t(x) * step;
        const uint32_t c0 = read_le16(p), c1 = read_le16(p + 2), c2 = read_le16(p + 4);
        levels[x] = red_first ? gray16(c0, c1, c2) : gray16(c2, c1, c0);
    }
}

// ---- Fitting levels to the target depth -------------------------------------------------------

void fit_level8_row(const GrayJob &job, const uint16_t *levels, uint8_t *out) {
    const int32_t w = job.width;
    if (job.dst_bits == 8) {
        for (int32_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(levels[x]);
    } else if (job.dst_bits == 16) {
        for (int32_t x = 0; x < w; ++x) write_le16(out + size_t(x) * 2, widen_8_to_16(levels[x]));
    } else {
        for (int32_t x = 0; x < w; ++x) {
            write_gray12(out, static_cast<uint32_t>(x), level8_to_12(levels[x]));
        }
    }
}

void fit_level16_row(const GrayJob &job, const uint16_t *levels, uint8_t *out) {
    const int32_t w = job.width;
    if (job.dst_bits == 16) {
        for (int32_t x = 0; x < w; ++x) write_le16(out + size_t(x) * 2, levels[x]);
    } else if (job.dst_bits == 8) {
        for (int32_t x = 0; x < w; ++x) out[x] = narrow_16_to_8(levels[x]);
    } else {
        for (int32_t x = 0; x < w; ++x) write_gray12(out, static_cast<uint32_t>(x), levels[x] >> 4);
    }
}

// Order-5 sources are rewritten to order 1 before their levels are taken.
bool rewrites_source(const GrayJob &job) {
    return (job.kind == SourceKind::Bytes || job.kind == SourceKind::Words) &&
           job.src_order == Z_ORDER_WIDE_BGR && (job.src_bits == 24 || job.src_bits == 48);
}

// 24-bit colour to 8-bit levels: the conversion's vector kernel, which gives the same levels.
bool byte_colour_to_gray8(const GrayJob &job) {
    return job.kind == SourceKind::Bytes && job.dst_bits == 8 && !rewrites_source(job);
}

// One source row to one target row in `out`. `row` is rewritten only for order-5 sources;
// `scratch` holds a source row.
void convert_row(const GrayJob &job, uint8_t *row, uint16_t *levels, uint8_t *scratch,
                 uint8_t *out) {
    if (byte_colour_to_gray8(job)) {
        const bool red_first = job.src_order == Z_ORDER_RGB;
        if (job.src_bits == 24) {
            convert_bgr24_to_gray8(row, out, job.width, red_first);
        } else {
            std::memcpy(scratch, row, size_t(job.width) * 4);
            convert_bgra32_to_gray8(scratch, job.width, red_first);
            std::memcpy(out, scratch, size_t(job.width));
        }
        return;
    }
    switch (job.kind) {
        case SourceKind::Gray:
            job.gray_row(job.width, job.lut, job.lut_length, row, out, job.window.mask,
                         job.window.shift);
            return;
        case SourceKind::Palette:
            levels_from_palette(job, row, levels);
            break;
        case SourceKind::Rgb555:
            levels_from_rgb555(job, row, levels);
            break;
        case SourceKind::Bytes:
        case SourceKind::Words:
            if (job.src_order == Z_ORDER_WIDE_BGR && (job.src_bits == 24 || job.src_bits == 48)) {
                (void)Z_ConvertBuffer(row, job.width, job.src_bits, job.src_bits, Z_ORDER_WIDE_BGR,
                                      Z_ORDER_BGR, nullptr, nullptr);
            }
            if (job.kind == SourceKind::Bytes) {
                levels_from_bytes(job, row, levels);
            } else {
                levels_from_words(job, row, levels);
            }
            break;
    }
    if (job.kind == SourceKind::Words) {
        fit_level16_row(job, levels, out);
    } else {
        fit_level8_row(job, levels, out);
    }
}

// ---- Steps ------------------------------------------------------------------------------------

bool uses_lut(const BitmapHandle &bm) {
    return bm.Lut != nullptr && (bm.Flags & Z_FLAG_USE_LUT) != 0;
}

Status validate(const BitmapHandle *bm, int32_t bits) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if ((bm->Flags & Z_FLAG_SIGNED) && !(bm->Flags & Z_FLAG_USE_LUT)) return Z_ERR_SIGNED_DATA;
    if (bits > 16) return Z_ERR_INVALID_BPP;
    if (bits != 8 && bits != 12 && bits != 16) return Z_ERR_INVALID_PARAMETER;
    return Z_SUCCESS;
}

bool already_gray(const BitmapHandle &bm, int32_t bits) {
    return bm.Order == Z_ORDER_GRAY && bm.BitsPerPixel == bits && !uses_lut(bm) && bm.LowBit <= 0 &&
           (bm.HighBit < 0 || bm.HighBit == bits - 1);
}

// Palette sources: the gray level of every index. Indexes without a palette entry (at or above
// Colors) read as black, as pixel colour access reads them. Fewer entries than Colors: no bitmap.
Status plan_palette(const BitmapHandle &bm, GrayJob &job) {
    std::memset(job.palette_gray, 0, sizeof job.palette_gray);
    const uint32_t want = bm.Colors < 256 ? bm.Colors : 256;
    if (want == 0) return Z_SUCCESS;
    PaletteEntry entries[256];
    if (Z_GetBitmapPaletteEntries(&bm, 0, want, entries) < want) return Z_ERR_NO_BITMAP;
    for (uint32_t i = 0; i < want; ++i) {
        job.palette_gray[i] = gray8(entries[i].Red, entries[i].Green, entries[i].Blue);
    }
    return Z_SUCCESS;
}

// Gray sources read their window with at most the target's bits, or with a table in use every
// bit of the sample (the table is indexed by the whole windowed value).
void plan_gray(const BitmapHandle &bm, GrayJob &job) {
    const bool lut = uses_lut(bm);
    const int32_t maxbits = lut ? bm.BitsPerPixel : job.dst_bits;
    job.window = gray_params(bm.BitsPerPixel, maxbits, bm.LowBit, bm.HighBit);
    job.gray_row = gray_row_converter(bm.BitsPerPixel, job.dst_bits);
    job.lut = lut ? bm.Lut : nullptr;
    job.lut_length = lut ? bm.LutLength : 0;
}

// Frees the result bitmap unless it was handed over.
class ResultGuard {
public:
    explicit ResultGuard(BitmapHandle *bm) : bm_(bm) {}
    ~ResultGuard() {
        if (bm_ != nullptr) Z_FreeBitmap(bm_);
    }
    ResultGuard(const ResultGuard &) = delete;
    ResultGuard &operator=(const ResultGuard &) = delete;
    void release() { bm_ = nullptr; }

private:
    BitmapHandle *bm_;
};

// Step 4: the result record, its storage, palette or gray parameters and attributes.
Status build_result(BitmapHandle *src, int32_t bits, BitmapHandle *out) {
    Status s = Z_InitBitmap(out, Z_BITMAPHANDLE_SIZE, src->Width, src->Height, bits);
    if (s != Z_SUCCESS) return s;
    out->Flags |= src->Flags & Z_FLAG_ATTRIBUTE;
    s = Z_AllocateBitmap(out, (src->Flags & Z_FLAG_DISK) ? Z_MEM_DISK : Z_MEM_CONVENTIONAL);
    if (s != Z_SUCCESS) return s;
    if (bits == 8) {
        out->Order = Z_ORDER_RGB;
        s = Z_CreateBitmapGrayPalette(out);
        if (s != Z_SUCCESS) {
            Z_FreeBitmap(out);
            return s;
        }
    } else {
        out->Order = Z_ORDER_GRAY;
        Z_InitGrayParams(out);
    }
    out->ViewPerspective = src->ViewPerspective;
    out->XResolution = src->XResolution;
    out->YResolution = src->YResolution;
    (void)Z_CopyPlaybackParms(out, src);
    return Z_SUCCESS;
}

// Step 5: every row, with progress. Both bitmaps are locked for the loop. Rows of memory storage
// are read and written where they lie (rows/direct_rows.h); the result's rows start zeroed, as the
// row buffer's pad bytes would be.
Status convert_rows(BitmapHandle *src, BitmapHandle *dst, const GrayJob &job) {
    std::vector<uint8_t> row(src->BytesPerLine > dst->BytesPerLine ? src->BytesPerLine
                                                                   : dst->BytesPerLine);
    std::vector<uint8_t> scratch(src->BytesPerLine);
    std::vector<uint8_t> out(dst->BytesPerLine, 0);
    std::vector<uint16_t> levels(size_t(job.width > 0 ? job.width : 0));
    store::ScopedLock lock_src(src), lock_dst(dst);
    const bool read_direct = rows::rows_addressable(*src) && !rewrites_source(job);
    const bool write_direct = rows::rows_addressable(*dst);
    platform::Progress progress(src->Height);
    Status s = progress.start();
    for (int32_t y = 0; s == Z_SUCCESS && y < src->Height; ++y) {
        uint8_t *from = row.data(), *to = out.data();
        if (read_direct) {
            s = rows::direct_row(src, y, &from);
        } else {
            const int32_t got = Z_GetBitmapRow(src, row.data(), y, src->BytesPerLine);
            if (got < 0) return got;
        }
        if (s == Z_SUCCESS && write_direct) s = rows::direct_row(dst, y, &to);
        if (s != Z_SUCCESS) return s;
        convert_row(job, from, levels.data(), scratch.data(), to);
        if (!write_direct) {
            const int32_t put = Z_PutBitmapRow(dst, out.data(), y, dst->BytesPerLine);
            if (put < 0) return put;
        }
        s = progress.row_done();
    }
    return s;
}

}  // namespace

Status gray_scale_bitmap(BitmapHandle *bm, int32_t bits) {
    Status s = validate(bm, bits);
    if (s != Z_SUCCESS) return s;
    if (already_gray(*bm, bits)) {
        platform::Progress progress(1);
        (void)progress.report(0);
        (void)progress.report(100);
        return Z_SUCCESS;
    }

    GrayJob job{};
    job.kind = source_kind(*bm);
    job.width = bm->Width;
    job.src_bits = bm->BitsPerPixel;
    job.dst_bits = bits;
    job.src_order = bm->Order;
    if (job.kind == SourceKind::Palette) {
        s = plan_palette(*bm, job);
        if (s != Z_SUCCESS) return s;
    } else if (job.kind == SourceKind::Gray) {
        plan_gray(*bm, job);
    }

    BitmapHandle result;
    s = build_result(bm, bits, &result);
    if (s != Z_SUCCESS) return s;
    ResultGuard guard(&result);
    s = convert_rows(bm, &result, job);
    if (s != Z_SUCCESS) return s;

    // Commit: the region moves over, the old storage goes, the caller's record takes the result.
    result.Region = bm->Region;
    bm->Region = nullptr;
    Z_FreeBitmap(bm);
    std::memcpy(bm, &result, Z_BITMAPHANDLE_SIZE);
    guard.release();
    return Z_SUCCESS;
}

}  // namespace z::color

extern "C" {

Z_API Z_STATUS Z_GrayScaleBitmap(BitmapHandle *bitmap, int32_t bits) {
    return z::guard_status([&] { return z::color::gray_scale_bitmap(bitmap, bits); });
}

}  // extern "C"
