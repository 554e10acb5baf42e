// Compressed 1-bit storage against conventional storage: one sequence of row, column, segment,
// pixel and run-list writes, height changes, heap trims and storage changes is applied to both,
// and wherever both report success their pixels must read back equal (rows as bytes, as runs and
// from arbitrary columns). A failure on either side ends the sequence: after a failed step the
// two need not agree.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "orvakit.h"

namespace {

struct Bitmap {
    BitmapHandle bm{};
    bool ok = false;
    Bitmap(int32_t width, int32_t height, uint32_t type) {
        ok = Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, width, height, 1) == Z_SUCCESS &&
             Z_AllocateBitmap(&bm, type) == Z_SUCCESS;
    }
    ~Bitmap() { Z_FreeBitmap(&bm); }
};

using fuzz::bit;
using fuzz::same_bits;

// Clears the bits of a packed 1-bit row past `width`: they are not part of the picture.
void mask_tail(std::vector<uint8_t> &row, int32_t width) {
    const size_t used = (size_t(width) + 7) / 8;
    if (width % 8 != 0) row[used - 1] &= uint8_t(0xFF << (8 - width % 8));
    row.resize(used);
}

std::vector<uint8_t> pixels_of(BitmapHandle *bm, int32_t row) {
    std::vector<uint8_t> bytes(bm->BytesPerLine);
    FUZZ_CHECK(Z_GetBitmapRow(bm, bytes.data(), row, bm->BytesPerLine) ==
               int32_t(bm->BytesPerLine));
    mask_tail(bytes, bm->Width);
    return bytes;
}

std::vector<uint8_t> runs_of(BitmapHandle *bm, int32_t row) {
    std::vector<uint8_t> work(bm->BytesPerLine + 8);
    std::vector<uint8_t> encoded(4 + 2 * (size_t(bm->Width) + 1));
    FUZZ_CHECK(Z_GetBitmapRowCompressed(bm, work.data(), encoded.data(), row, 1) == Z_SUCCESS);
    std::vector<uint8_t> bytes((size_t(bm->Width) + 7) / 8);
    FUZZ_CHECK(Z_ExpandRow(encoded.data(), bytes.data(), 0, uint32_t(bm->Width)) == Z_SUCCESS);
    return bytes;
}

void compare(BitmapHandle *a, BitmapHandle *b, fuzz::Reader &in) {
    FUZZ_CHECK(a->Width == b->Width && a->Height == b->Height &&
               a->BytesPerLine == b->BytesPerLine);
    for (int32_t row = 0; row < a->Height; ++row) {
        const std::vector<uint8_t> pa = pixels_of(a, row);
        FUZZ_CHECK(pa == pixels_of(b, row));
        FUZZ_CHECK(pa == runs_of(a, row));
        FUZZ_CHECK(pa == runs_of(b, row));
    }
    // One read from a column: whole bytes from the byte holding `col`, within the row.
    const int32_t row = int32_t(in.below(uint32_t(a->Height)));
    const int32_t col = int32_t(in.below(uint32_t(a->Width)));
    const uint32_t first = uint32_t(col) / 8;
    const uint32_t count = 1 + in.below((uint32_t(a->Width) + 7) / 8 - first);
    std::vector<uint8_t> ra(count), rb(count);
    const int32_t na = Z_GetBitmapRowCol(a, ra.data(), row, col, count);
    const int32_t nb = Z_GetBitmapRowCol(b, rb.data(), row, col, count);
    FUZZ_CHECK(na == int32_t(count) && nb == int32_t(count));
    const uint32_t end = std::min<uint32_t>((first + count) * 8, uint32_t(a->Width));
    FUZZ_CHECK(same_bits(ra.data(), 0, rb.data(), 0, end - first * 8));
}

std::vector<uint8_t> encoded_rows(fuzz::Reader &in, int32_t rows) {
    std::vector<uint8_t> out;
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t count = 1 + std::min<uint32_t>(in.u8() % 64, uint32_t(in.left() / 2));
        const size_t at = out.size();
        out.resize(at + 4 + 2 * size_t{count});
        std::memcpy(out.data() + at, &count, 4);
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t run = in.u8() % 8 == 0 ? in.u16() : in.u8() % 40;
            std::memcpy(out.data() + at + 4 + 2 * i, &run, 2);
        }
    }
    return out;
}

// One step on one bitmap; true when it succeeded. The same reader position feeds both sides.
bool apply(BitmapHandle *bm, uint8_t op, const std::vector<uint8_t> &args, bool compressed) {
    fuzz::Reader in(args.data(), args.size());
    const uint32_t bpl = bm->BytesPerLine;
    const auto height = uint32_t(bm->Height);
    const int32_t row = int32_t(in.below(height));
    switch (op % 9) {
        case 0: {  // whole rows from the first byte, possibly running on into the next rows
            const uint32_t rest = (height - uint32_t(row)) * bpl;
            const uint32_t count = 1 + in.below(std::min<uint32_t>(rest, 3 * bpl));
            const std::vector<uint8_t> data = in.vector(count);
            return Z_PutBitmapRow(bm, data.data(), row, count) == int32_t(count);
        }
        case 1: {  // from a column
            const int32_t col = int32_t(in.below(uint32_t(bm->Width)));
            const uint32_t rest = (height - uint32_t(row)) * bpl - uint32_t(col) / 8;
            const uint32_t count = 1 + in.below(std::min<uint32_t>(rest, 2 * bpl));
            const std::vector<uint8_t> data = in.vector(count);
            return Z_PutBitmapRowCol(bm, data.data(), row, col, count) == int32_t(count);
        }
        case 2: {  // segments of a byte-aligned buffer
            const int32_t col = int32_t(in.below((uint32_t(bm->Width) + 7) / 8)) * 8;
            const uint32_t span = uint32_t(bm->Width - col);
            std::vector<uint32_t> segs(2 * (1 + in.u8() % 4));
            for (size_t i = 0; i < segs.size(); i += 2) {
                segs[i] = in.below(span + 1);
                segs[i + 1] = segs[i] + in.below(span - segs[i] + 1);
            }
            const std::vector<uint8_t> data = in.vector((span + 7) / 8);
            return Z_PutBitmapRowSegments(bm, data.data(), row, col, segs.data(),
                                          uint32_t(segs.size()), 0) == Z_SUCCESS;
        }
        case 3: {  // run lists as whole rows
            const int32_t rows =
                1 + int32_t(in.below(std::min<uint32_t>(height - uint32_t(row), 4)));
            const std::vector<uint8_t> runs = encoded_rows(in, rows);
            std::vector<uint8_t> work(bpl + 8);
            return Z_PutBitmapRowCompressed(bm, work.data(), runs.data(), row, rows) == Z_SUCCESS;
        }
        case 4: {  // a run list spliced in from a column
            const int32_t col = int32_t(in.below(uint32_t(bm->Width)));
            const uint32_t count = in.below(uint32_t(bm->Width) + 16);
            const std::vector<uint8_t> runs = encoded_rows(in, 1);
            std::vector<uint8_t> work(bpl + 8);
            const int32_t n =
                Z_PutBitmapRowColCompressed(bm, work.data(), runs.data(), row, col, count);
            return n >= 0;
        }
        case 5: {  // height change
            const int32_t h = 1 + int32_t(in.below(48));
            return Z_ChangeBitmapHeight(bm, h) == Z_SUCCESS;
        }
        case 6:  // heap trim: only compressed storage has a heap
            return !compressed || Z_TrimBitmapHeap(bm) >= 0;
        case 7: {  // a storage change there and back
            const uint8_t how = in.u8() % 3;
            if (how == 0)
                return Z_ToggleBitmapCompression(bm) == Z_SUCCESS &&
                       Z_ToggleBitmapCompression(bm) == Z_SUCCESS;
            if (how == 1) {
                // Disk storage (a temporary file) only now and then: it costs a file each time.
                const bool disk = in.u8() % 4 == 0;
                const uint32_t there =
                    compressed ? (disk ? Z_MEM_DISK : Z_MEM_CONVENTIONAL) : Z_MEM_COMPRESSED;
                const uint32_t back = compressed ? Z_MEM_COMPRESSED : Z_MEM_CONVENTIONAL;
                return Z_SetBitmapMemoryInfo(bm, there, 0, 0, 0, 0, 0, Z_MEMINFO_TYPE) ==
                           Z_SUCCESS &&
                       Z_SetBitmapMemoryInfo(bm, back, 0, 0, 0, 0, 0, Z_MEMINFO_TYPE) == Z_SUCCESS;
            }
            return true;
        }
        default: {  // the bytes of one pixel
            const int32_t col = int32_t(in.below(uint32_t(bm->Width)));
            uint8_t value = 0;
            if (Z_GetPixelData(bm, &value, row, col, 1) != Z_SUCCESS) return false;
            value ^= uint8_t(0x80 >> (col % 8));
            return Z_PutPixelData(bm, &value, row, col, 1) == Z_SUCCESS;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    const uint8_t shape = in.u8();
    // Mostly narrow bitmaps; now and then rows wider than one run can hold.
    const int32_t width =
        shape % 16 == 0 ? 65530 + int32_t(in.below(20)) : 1 + int32_t(in.below(300));
    const int32_t height = 1 + int32_t(in.below(shape % 16 == 0 ? 4 : 40));
    Bitmap a(width, height, Z_MEM_COMPRESSED);
    Bitmap b(width, height, Z_MEM_CONVENTIONAL);
    if (!a.ok || !b.ok) return 0;
    for (int step = 0; step < 24 && !in.empty(); ++step) {
        const uint8_t op = in.u8();
        const std::vector<uint8_t> args = in.vector(in.u8());
        const bool ra = apply(&a.bm, op, args, true);
        const bool rb = apply(&b.bm, op, args, false);
        if (!ra || !rb) break;
        compare(&a.bm, &b.bm, in);
    }
    return 0;
}
