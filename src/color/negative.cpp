// Z_ClearNegativePixels: signed data to unsigned data, every negative value becoming 0.
//
//   kernels    clear negative 16-bit words, 12-bit samples, bytes; palette channels
//   steps      validate, the palette path, the row loop
//
// What is negative depends on the layout: the sign bit of a 16-bit little-endian word (16-bit
// gray, 48 and 64 bits), of a 12-bit sample (bit 11), of a byte (24 and 32 bits, alpha and row
// padding included), or of the Blue, Green and Red bytes of the palette (1 to 8 bits; indexes are
// not signed).
#include <algorithm>
#include <cstring>
#include <vector>

#include "color/packed.h"
#include "color/palettes.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"
#include "orvakit/platform.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "platform/progress.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::color {
namespace {

// ---- Row kernels ----------------------------------------------------------------------------

void clear_negative_words(uint8_t *row, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) {
        uint8_t *p = row + size_t{i} * 2;
        if (p[1] & 0x80) p[0] = p[1] = 0;
    }
}

void clear_negative_gray12(uint8_t *row, uint32_t samples) {
    for (uint32_t i = 0; i < samples; ++i) {
        if (read_gray12(row, i) & 0x800) write_gray12(row, i, 0);
    }
}

void clear_negative_bytes(uint8_t *row, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) {
        if (row[i] & 0x80) row[i] = 0;
    }
}

void clear_negative_channels(PaletteEntry *entries, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        PaletteEntry &e = entries[i];
        if (e.Blue & 0x80) e.Blue = 0;
        if (e.Green & 0x80) e.Green = 0;
        if (e.Red & 0x80) e.Red = 0;
    }
}

// ---- Steps ------------------------------------------------------------------------------------

bool left_alone(const BitmapHandle &bm) {
    if (!(bm.Flags & Z_FLAG_SIGNED)) return true;
    return bm.BitsPerPixel == 16 && bm.Order != Z_ORDER_GRAY;  // 1-5-5-5 colour has no sign
}

// The palette path: a corrected copy of the palette replaces the old one. The copy is made before
// the flag is cleared, so a failure leaves the bitmap signed and unchanged.
Status clear_palette(BitmapHandle *bm) {
    PaletteEntry *fixed = nullptr;
    uint32_t count = 0;
    if (bm->Palette != nullptr && bm->Colors > 0) {
        // No palette block holds more than 256 entries, whatever Colors says.
        const uint32_t entries = std::min(bm->Colors, kMaxPaletteEntries);
        fixed = static_cast<PaletteEntry *>(
            Z_OsAlloc(static_cast<uint32_t>(size_t{entries} * sizeof(PaletteEntry))));
        if (fixed == nullptr) return Z_ERR_NO_MEMORY;
        count = Z_GetBitmapPaletteEntries(bm, 0, entries, fixed);
        std::memset(fixed + count, 0, size_t{entries - count} * sizeof(PaletteEntry));
        clear_negative_channels(fixed, count);
    }
    bm->Flags &= ~Z_FLAG_SIGNED;
    platform::Progress progress(1);
    Status s = progress.report(0);
    if (s != Z_SUCCESS) {
        Z_OsFree(fixed);
        return s;
    }
    if (fixed != nullptr) {
        Z_OsFree(bm->Palette);
        bm->Palette = fixed;
    }
    return progress.report(100);
}

Status clear_rows(BitmapHandle *bm, std::vector<uint8_t> &row) {
    const uint32_t bpl = bm->BytesPerLine;
    const auto width = static_cast<uint32_t>(bm->Width);
    const int32_t bpp = bm->BitsPerPixel;
    bm->Flags &= ~Z_FLAG_SIGNED;
    store::ScopedLock lock(bm);
    platform::Progress progress(bm->Height);
    Status s = progress.start();
    for (int32_t y = 0; s == Z_SUCCESS && y < bm->Height; ++y) {
        const int32_t got = Z_GetBitmapRow(bm, row.data(), y, bpl);
        if (got < 0) return got;
        if (bpp == 16) {
            clear_negative_words(row.data(), width);
        } else if (bpp == 12) {
            clear_negative_gray12(row.data(), width);
        } else if (bpp == 24 || bpp == 32) {
            clear_negative_bytes(row.data(), bpl);
        } else {
            clear_negative_words(row.data(), bpl / 2);
        }
        const int32_t put = Z_PutBitmapRow(bm, row.data(), y, bpl);
        if (put < 0) return put;
        s = progress.row_done();
    }
    return s;
}

}  // namespace

Status clear_negative_pixels(BitmapHandle *bm) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    std::vector<uint8_t> row(bm->BytesPerLine);
    if (left_alone(*bm)) {
        platform::Progress progress(1);
        (void)progress.report(0);
        (void)progress.report(100);
        return Z_SUCCESS;
    }
    if (bm->BitsPerPixel <= 8) return clear_palette(bm);
    return clear_rows(bm, row);
}

}  // namespace z::color

extern "C" {

Z_API Z_STATUS Z_ClearNegativePixels(BitmapHandle *bitmap) {
    return z::guard_status([&] { return z::color::clear_negative_pixels(bitmap); });
}

}  // extern "C"
