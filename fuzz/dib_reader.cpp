// Device-independent bitmaps from outside: the input is taken as a BMP file (file header, DIB
// header, masks, colour table, pixels) and read through the length-bounded reader, and as a DIB
// block through the hand-over and mirror forms. Every outcome must be a status; a decoded picture
// must be readable row by row, survive a write-out and a read-back, and be released completely.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "orvakit.h"

namespace {

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Headers whose picture would not fit a small budget are left to the unit tests: decoding them
// is bounded by the data, but their storage is not.
bool small_enough(const uint8_t *h, size_t n) {
    if (n < 12) return true;
    const uint32_t size = le32(h);
    int64_t w, hgt, bpp;
    if (size == 12) {
        w = le16(h + 4), hgt = le16(h + 6), bpp = le16(h + 10);
    } else if (n >= 16) {
        w = static_cast<int32_t>(le32(h + 4)), hgt = static_cast<int32_t>(le32(h + 8));
        bpp = le16(h + 14);
    } else {
        return true;
    }
    if (w < 0) w = -w;
    if (hgt < 0) hgt = -hgt;
    if (bpp <= 0 || bpp > 64) bpp = 64;
    if (w > (1 << 20) || hgt > (1 << 20)) return false;
    return w * hgt * bpp / 8 <= (int64_t{32} << 20);
}

// Every row, inside a lock (a bitmap on a DIB block is a movable block: locked, it has rows).
void read_all(BitmapHandle &bm) {
    std::vector<uint8_t> row(bm.BytesPerLine);
    const int32_t lock = Z_LockBitmap(&bm);
    for (int32_t y = 0; y < bm.Height; ++y) {
        FUZZ_CHECK(Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine) ==
                   static_cast<int32_t>(bm.BytesPerLine));
    }
    Z_UnlockBitmap(&bm, lock);
}

void write_and_read_back(BitmapHandle &bm) {
    const Z_HANDLE dib = Z_ConvertToDIB(&bm, 40);
    if (dib == 0) return;
    const uint8_t *p = static_cast<const uint8_t *>(Z_OsBlockLock(dib));
    const uint32_t n = Z_OsBlockSize(dib);
    if (p != nullptr) {
        BitmapHandle back{};
        const Z_STATUS s = Z_ConvertFromDIBExt(&back, Z_BITMAPHANDLE_SIZE, p, n, nullptr, 0);
        FUZZ_CHECK(s == Z_SUCCESS || s < 0);
        Z_FreeBitmap(&back);
        Z_OsBlockUnlock(dib);
    }
    Z_OsBlockFree(dib);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::hold_codec_modules();
    if (size < 14 + 12) return 0;
    const uint8_t *header = data + 14;
    const size_t header_length = size - 14;
    if (!small_enough(header, header_length)) return 0;
    const uint32_t offset = le32(data + 10);
    const size_t bits_at = offset >= 14 && offset <= size ? offset : size;

    BitmapHandle bm{};
    const Z_STATUS s = Z_ConvertFromDIBExt(&bm, Z_BITMAPHANDLE_SIZE, header, header_length,
                                           data + bits_at, size - bits_at);
    FUZZ_CHECK(s == Z_SUCCESS || s < 0);
    if (s == Z_SUCCESS && bm.Flags & Z_FLAG_ALLOCATED) {
        read_all(bm);
        write_and_read_back(bm);
    }
    Z_FreeBitmap(&bm);

    // The same bytes as a DIB block (header first), handed over and mirrored.
    for (int mirror = 0; mirror < 2; ++mirror) {
        const Z_HANDLE block = Z_OsBlockAlloc(0, static_cast<uint32_t>(header_length));
        if (block == 0) return 0;
        void *p = Z_OsBlockLock(block);
        if (p != nullptr) std::memcpy(p, header, header_length);
        Z_OsBlockUnlock(block);
        BitmapHandle b{};
        const Z_STATUS t = mirror ? Z_MirrorFromDIB(&b, Z_BITMAPHANDLE_SIZE, block)
                                  : Z_ChangeFromDIB(&b, Z_BITMAPHANDLE_SIZE, block);
        FUZZ_CHECK(t == Z_SUCCESS || t < 0);
        if (t == Z_SUCCESS) read_all(b);
        Z_FreeBitmap(&b);
        // A mirror keeps the block the caller's; a failed hand-over does too.
        if (mirror || t != Z_SUCCESS) Z_OsBlockFree(block);
    }
    return 0;
}
