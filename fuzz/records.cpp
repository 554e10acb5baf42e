// Records with arbitrary field values through the allocation, row, copy, palette and pixel
// exports. Pointer fields stay null or hold what they claim (a palette of Colors entries: a
// caller's pointers are trusted) and records claim no storage kind they do not have; every other
// field is the fuzzer's. Every call must answer with a status
// or a value, never touch memory it does not own, and leave nothing allocated after Z_FreeBitmap.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "fuzz_support.h"
#include "orvakit.h"
#include "platform/checked.h"

namespace {

constexpr uint32_t kMemoryTypes[] = {Z_MEM_CONVENTIONAL,
                                     Z_MEM_DISK,
                                     Z_MEM_TILED,
                                     Z_MEM_COMPRESSED,
                                     Z_MEM_SUPER_COMPRESSED,
                                     Z_MEM_CONVENTIONAL | Z_MEM_NO_TILED,
                                     0,
                                     0x1234,
                                     Z_MEM_USER};
// Pictures larger than this are only asked for where the size itself must be refused.
constexpr uint64_t kMaxPictureBytes = 8u << 20;
constexpr uint32_t kMaxBuffer = 1u << 16;

// Caller numbers, INT32_MIN now and then.
int32_t number(fuzz::Reader &in) {
    return in.u8() % 32 == 0 ? std::numeric_limits<int32_t>::min() : in.edgy_i32();
}

// Bytes of the picture the record describes; 0 when a dimension is not positive.
uint64_t picture_bytes(const BitmapHandle &r) {
    if (r.Width <= 0 || r.Height <= 0 || r.BitsPerPixel <= 0 || r.BitsPerPixel > 64) return 0;
    return z::row_bytes64(r.Width, r.BitsPerPixel) * uint64_t(r.Height);
}

BitmapHandle arbitrary_record(fuzz::Reader &in) {
    BitmapHandle r{};
    in.bytes(&r, sizeof r);
    r.StructSize = in.u8() % 8 == 0 ? in.u32() : Z_BITMAPHANDLE_SIZE;
    r.StorageHandle = 0;
    r.Data = nullptr;
    r.Palette = nullptr;
    r.DitherData = nullptr;
    r.Region = nullptr;
    r.Lut = nullptr;
    r.LevelMap = nullptr;
    r.Overlays = nullptr;
    // Gray windows anywhere, inside the sample mostly.
    r.LowBit = in.u8() % 8 == 0 ? in.i32() : int32_t(in.u8() % 34) - 2;
    r.HighBit = in.u8() % 8 == 0 ? in.i32() : int32_t(in.u8() % 34) - 2;
    r.Flags &= ~Z_FLAG_STORAGE_MASK;
    r.Colors %= 257;
    // Now and then a palette of its own, as many entries as Colors says.
    if (r.Colors != 0 && in.u8() % 2 == 0) {
        std::vector<PaletteEntry> entries(r.Colors);
        in.bytes(entries.data(), entries.size() * sizeof(PaletteEntry));
        r.Palette = Z_CreateNewPalette(entries.data(), r.Colors);
    }
    r.Width = number(in);
    r.Height = number(in);
    r.BitsPerPixel = in.u8() % 4 == 0
                         ? number(in)
                         : int32_t(in.pick((const int32_t[]){1, 2, 4, 8, 12, 16, 24, 32, 48, 64}));
    // A record that says it is allocated (with no storage kind) only with a picture that could be
    // allocated here: copies of it size their targets from its geometry, and a copy several
    // gigabytes large is the fuzzer's out-of-memory, not a fault.
    const uint64_t bytes = picture_bytes(r);
    if (bytes == 0 || bytes > kMaxPictureBytes) r.Flags &= ~Z_FLAG_ALLOCATED;
    return r;
}

void rows_and_pixels(BitmapHandle *r, fuzz::Reader &in) {
    std::vector<uint8_t> buffer(kMaxBuffer);
    for (int i = 0; i < 6; ++i) {
        const int32_t row = number(in), col = number(in);
        const uint32_t count = in.below(kMaxBuffer + 1);
        switch (in.u8() % 6) {
            case 0:
                (void)Z_GetBitmapRow(r, buffer.data(), row, count);
                break;
            case 1:
                (void)Z_PutBitmapRowCol(r, buffer.data(), row, col, count);
                break;
            case 2:
                (void)Z_GetBitmapRowCol(r, buffer.data(), row, col, count);
                break;
            case 3:
                (void)Z_PutPixelColor(r, row, col, in.u32());
                break;
            case 4:
                (void)Z_GetPixelColor(r, row, col);
                break;
            default:
                (void)Z_GetPixelData(r, buffer.data(), row, col, int32_t(in.below(16)));
                break;
        }
    }
}

void palettes(BitmapHandle *r, fuzz::Reader &in) {
    std::vector<PaletteEntry> entries(256);
    in.bytes(entries.data(), entries.size() * sizeof(PaletteEntry));
    const int32_t start = int32_t(in.u8() % 16 == 0 ? number(in) : int32_t(in.u8()));
    const uint32_t count = in.below(257 - std::min<uint32_t>(256, uint32_t(std::max(start, 0))));
    (void)Z_GetBitmapColors(r, start, count, entries.data());
    (void)Z_PutBitmapColors(r, start, count, entries.data());
    (void)Z_IsGrayScaleBitmap(r);
    (void)Z_GetBitmapPaletteEntries(r, in.u8(), in.below(257), entries.data());
}

// A rectangle copy makes a target of exactly w x h pixels, wherever the rectangle lies. Targets
// the record's fields can hold but this process should not spend gigabytes on are left out;
// targets the fields cannot hold are asked for (they must be refused).
bool affordable(const BitmapHandle &r, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || r.BitsPerPixel <= 0 || r.BitsPerPixel > 64) return true;
    const uint64_t bytes = z::row_bytes64(w, r.BitsPerPixel) * uint64_t(h);
    return bytes <= kMaxPictureBytes || bytes > 0xFFFFFFFFull;
}

void copies(BitmapHandle *r, fuzz::Reader &in) {
    BitmapHandle t{};
    switch (in.u8() % 4) {
        case 0:
            (void)Z_CopyBitmap(&t, r, Z_BITMAPHANDLE_SIZE);
            break;
        case 1: {
            const int32_t left = number(in), top = number(in), w = number(in), h = number(in);
            if (!affordable(*r, w, h)) break;
            (void)Z_CopyBitmapRect(&t, r, Z_BITMAPHANDLE_SIZE, left, top, w, h);
            break;
        }
        case 2: {
            const int32_t left = number(in), top = number(in), w = number(in), h = number(in);
            if (!affordable(*r, w, h)) break;
            (void)Z_TrimBitmap(r, left, top, w, h);
            break;
        }
        default: {
            const int32_t h = number(in);
            // A taller picture only where the height alone stays small.
            if (h > 0 && r->BytesPerLine != 0 && uint64_t(h) * r->BytesPerLine > kMaxPictureBytes)
                break;
            (void)Z_ChangeBitmapHeight(r, h);
            break;
        }
    }
    Z_FreeBitmap(&t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::hold_codec_modules();
    fuzz::Reader in(data, size);
    BitmapHandle r = arbitrary_record(in);
    // The record as it came: every export refuses or answers without storage.
    rows_and_pixels(&r, in);
    palettes(&r, in);
    copies(&r, in);
    Z_FreeBitmap(&r);

    r.StructSize = Z_BITMAPHANDLE_SIZE;
    // Mostly the derived fields as Z_InitBitmap sets them, so that allocation gets past its
    // checks and the exports meet real storage; otherwise whatever the record held.
    if (in.u8() % 4 != 0) {
        r.BytesPerLine = z::row_bytes(r.Width, r.BitsPerPixel);
        r.Size = r.BytesPerLine * static_cast<uint32_t>(r.Height);
    }
    const uint32_t type = in.pick(kMemoryTypes);
    const uint64_t bytes = picture_bytes(r);
    const bool huge = bytes > kMaxPictureBytes;
    // Huge pictures are offered only where the record's 32-bit fields cannot hold them: that
    // refusal must not depend on memory.
    if (huge && bytes <= 0xFFFFFFFFull) return 0;
    const Z_STATUS s = Z_AllocateBitmap(&r, type);
    if (huge) FUZZ_CHECK(s != Z_SUCCESS);
    if (s == Z_SUCCESS) {
        rows_and_pixels(&r, in);
        palettes(&r, in);
        copies(&r, in);
        rows_and_pixels(&r, in);
    }
    Z_FreeBitmap(&r);
    return 0;
}
