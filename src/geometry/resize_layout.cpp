// Working layouts of the filtered resize methods (see resize_layout.h).
#include "geometry/resize_layout.h"

#include <algorithm>
#include <cstring>

#include "color/packed.h"
#include "geometry/linear_rows.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"
#include "orvakit/reduce.h"
#include "platform/checked.h"
#include "rows/row_access.h"

namespace z::geometry {
namespace {

// Reads one whole stored row; a short read is a read failure.
Status read_row(BitmapHandle &bm, uint8_t *buffer, int32_t row) {
    const int32_t got = rows::get_row(&bm, buffer, row, 0, bm.BytesPerLine, false);
    // A negative result is already a status code and is passed on as it is. It must be tested
    // before the cast to unsigned, which would turn it into a large byte count.
    if (got < 0) return got;
    return static_cast<uint32_t>(got) == bm.BytesPerLine ? Z_SUCCESS : Z_ERR_FILE_READ;
}

// Writes one whole stored row, padding included, so `buffer` must hold BytesPerLine bytes. A
// negative result goes back unchanged and a partial write becomes Z_ERR_FILE_WRITE.
Status write_row(BitmapHandle &bm, const uint8_t *buffer, int32_t row) {
    const int32_t put = rows::put_row(&bm, buffer, row, 0, bm.BytesPerLine, false);
    if (put < 0) return put;
    return static_cast<uint32_t>(put) == bm.BytesPerLine ? Z_SUCCESS : Z_ERR_FILE_WRITE;
}

// Widens packed samples to 16 bits each. `in` and `out` must not overlap: output advances two
// bytes per pixel and input one and a half, so writing would overtake the samples still to be
// read.
void unpack12(const uint8_t *in, int32_t width, uint16_t *out, bool is_signed) {
    for (int32_t x = 0; x < width; ++x) {
        uint32_t v = color::read_gray12(in, static_cast<uint32_t>(x));
        // Bit 11 is the sign of a 12-bit sample and is copied into the four upper bits: 0xFFF
        // becomes 0xFFFF, which is -1 as a 16-bit value, while 0x7FF stays 2047.
        if (is_signed && (v & 0x800u)) v |= 0xF000u;
        out[x] = static_cast<uint16_t>(v);
    }
}

// Values outside the 12-bit range (spline overshoot) are clamped.
void pack12(const uint16_t *in, int32_t width, uint8_t *out, bool is_signed) {
    for (int32_t x = 0; x < width; ++x) {
        int32_t v = is_signed ? int32_t{static_cast<int16_t>(in[x])} : int32_t{in[x]};
        v = is_signed ? std::clamp(v, -2048, 2047) : std::min(v, 4095);
        // The mask drops the sign extension again: -1 is 0xFFFFFFFF here and is stored as 0xFFF.
        color::write_gray12(out, static_cast<uint32_t>(x), static_cast<uint32_t>(v) & 0xFFFu);
    }
}

}  // namespace

// The order of the tests matters: 16-bit gray is taken out before the general 16-bit case, and
// whatever no test accepts ends in the palette kind.
WorkLayout choose_work_layout(const BitmapHandle &src) {
    const bool is_signed = (src.Flags & Z_FLAG_SIGNED) != 0;
    const ValueType wide = is_signed ? ValueType::S16 : ValueType::U16;
    const int32_t bpp = src.BitsPerPixel;
    // Every 12-bit picture is a gray one: the conversions know no 12-bit colour layout.
    if (bpp == 12) return {WorkKind::Gray12, wide, 1};
    if (bpp == 16 && src.Order == Z_ORDER_GRAY) return {WorkKind::Raw, wide, 1};
    if (bpp == 16) return {WorkKind::Color16, ValueType::U8, 4};
    if (bpp == 24 || bpp == 32) return {WorkKind::Raw, ValueType::U8, bpp / 8};
    if (bpp == 48 || bpp == 64) return {WorkKind::Raw, wide, bpp / 16};
    // Stored bytes can be averaged directly only when index and gray level are the same number,
    // which takes the full ramp of 256 entries from black. With another palette the mean of two
    // indices names an unrelated colour.
    if (bpp == 8 && Z_IsGrayScaleBitmap(&src) == Z_PALETTE_GRAY_FROM_BLACK && src.Colors == 256) {
        return {WorkKind::Raw, ValueType::U8, 1};
    }
    return {WorkKind::Palette, ValueType::U8, 3};
}

// Both bitmaps are held by reference and must outlive the codec. Nothing is allocated here, so
// start() has to succeed before read() or write().
RowCodec::RowCodec(const WorkLayout &layout, BitmapHandle &src, BitmapHandle &dst)
    : layout_(layout), src_(src), dst_(dst) {}

RowCodec::~RowCodec() {
    // The flag is set only after dithering has really started, so a codec whose start() failed or
    // was never called stops nothing.
    if (dithering_) Z_StopDithering(&work_);
}

Status RowCodec::start() {
    // Bytes of one working pixel. For 12-bit gray this is 2, so a row of 100 pixels needs 200
    // bytes although its packed samples take 150; the larger of the two sizes decides.
    const size_t vb = static_cast<size_t>(layout_.value_bytes()) * layout_.channels;
    // Conversions run in place, so each buffer holds both the stored and the working row.
    in_.assign(std::max<size_t>(src_.BytesPerLine, vb * src_.Width) + 8, 0);
    out_.assign(std::max<size_t>(dst_.BytesPerLine, vb * dst_.Width) + 8, 0);
    if (layout_.kind != WorkKind::Palette) return Z_SUCCESS;
    palette_.assign(256, PaletteEntry{});
    Z_GetBitmapPaletteEntries(&dst_, 0, 256, palette_.data());
    work_.StructSize = Z_BITMAPHANDLE_SIZE;
    work_.Width = dst_.Width;
    work_.Height = dst_.Height;
    work_.BitsPerPixel = 24;
    work_.BytesPerLine = row_bytes(dst_.Width, 24);
    work_.Order = Z_ORDER_BGR;
    work_.ViewPerspective = dst_.ViewPerspective;
    work_.DitheringMethod = Z_DITHER_FLOYD_STEINBERG;
    // At least one colour and at most the 256 entries fetched above are passed on, whatever the
    // bitmap's count says.
    const uint32_t colors = std::clamp<uint32_t>(dst_.Colors, 1, 256);
    const Status s = Z_StartDitheringExt(&work_, palette_.data(), colors,
                                         static_cast<uint32_t>(dst_.BitsPerPixel), nullptr);
    if (s != Z_SUCCESS) return s;
    dithering_ = true;
    return Z_SUCCESS;
}

Status RowCodec::read(int32_t row, const void **out_values) {
    // Rows of one memory block are used where they lie.
    if (layout_.kind == WorkKind::Raw) {
        // The pointer handed out here leads into the source bitmap itself, so the caller must not
        // write through it. A row outside the bitmap takes the ordinary read below instead.
        if (const uint8_t *rows = linear_rows(src_);
            rows != nullptr && row >= 0 && row < src_.Height) {
            *out_values = rows + static_cast<size_t>(row) * src_.BytesPerLine;
            return Z_SUCCESS;
        }
    }
    if (Status s = read_row(src_, in_.data(), row); s != Z_SUCCESS) return s;
    const int32_t w = src_.Width;
    switch (layout_.kind) {
        case WorkKind::Raw:
            break;
        case WorkKind::Gray12: {
            // Unpacked into the second half of a copy, so the packed bytes are not overwritten.
            std::vector<uint8_t> packed(in_.begin(), in_.begin() + src_.BytesPerLine);
            unpack12(packed.data(), w, reinterpret_cast<uint16_t *>(in_.data()),
                     layout_.type == ValueType::S16);
            break;
        }
        case WorkKind::Color16:
            if (Status s = Z_ConvertBufferExt(in_.data(), w, 16, 32, src_.Order, src_.Order,
                                              nullptr, nullptr, 0, 0, -1);
                s != Z_SUCCESS) {
                return s;
            }
            break;
        case WorkKind::Palette:
            // The row grows in place from packed indices to three bytes per pixel, which in_ was
            // sized for.
            if (Status s = Z_ConvertBufferExt(in_.data(), w, src_.BitsPerPixel, 24, Z_ORDER_BGR,
                                              Z_ORDER_BGR, palette_.data(), nullptr, 0, 0, -1);
                s != Z_SUCCESS) {
                return s;
            }
            break;
    }
    *out_values = in_.data();
    return Z_SUCCESS;
}

// Takes the values in the layout that read() delivers. `values` may be changed, since the 16-bit
// colour case converts inside the caller's buffer.
Status RowCodec::write(int32_t row, void *values) {
    const int32_t w = dst_.Width;
    auto *v = static_cast<uint8_t *>(values);
    switch (layout_.kind) {
        case WorkKind::Raw:
            // The whole stored row is written from the caller's buffer, so that buffer must reach
            // BytesPerLine bytes even where padding makes this more than the pixels need.
            return write_row(dst_, v, row);
        case WorkKind::Gray12:
            // Clearing the row first gives the padding after the last pixel a fixed value instead
            // of bytes from the row before.
            std::memset(out_.data(), 0, dst_.BytesPerLine);
            pack12(reinterpret_cast<const uint16_t *>(v), w, out_.data(),
                   layout_.type == ValueType::S16);
            return write_row(dst_, out_.data(), row);
        case WorkKind::Color16:
            if (Status s = Z_ConvertBufferExt(v, w, 32, 16, dst_.Order, dst_.Order, nullptr,
                                              nullptr, 0, 0, -1);
                s != Z_SUCCESS) {
                return s;
            }
            return write_row(dst_, v, row);
        case WorkKind::Palette:
            std::memset(out_.data(), 0, dst_.BytesPerLine);
            // Floyd-Steinberg passes each line's error on to the next one, so rows must be written
            // once each and in picture order.
            if (Status s = Z_DitherLine(&work_, v, out_.data()); s != Z_SUCCESS) return s;
            return write_row(dst_, out_.data(), row);
    }
    return Z_ERR_INVALID_PARAMETER;
}

}  // namespace z::geometry
