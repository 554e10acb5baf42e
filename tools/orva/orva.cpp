// orva: a small command-line front end to the library.
//
//   orva sample [--out DIR]   the built-in sample picture through the library's main operations
//   orva info                 version record, then a round trip through every storage kind
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvakit.h"

namespace {

// One row of the table that info() walks. memory_type is the kind asked for at creation; the kind
// printed afterwards is read back from the bitmap, so the two can be compared.
struct Kind {
    const char *name;
    uint32_t memory_type;
    int32_t bits_per_pixel;
    bool small_tiles;  // force tiles (some in files) through the thread's thresholds
};

// A new row here is enough to have another kind tested. Keep bits_per_pixel at 1 or 24: fill_row
// treats every depth other than 1 as three bytes per pixel and would run past a shorter row.
const Kind kKinds[] = {
    {"conventional", Z_MEM_CONVENTIONAL, 24, false},
    {"caller-supplied", Z_MEM_USER, 24, false},
    {"tiled", Z_MEM_TILED, 24, true},
    {"disk", Z_MEM_DISK, 24, false},
    {"compressed (1 bit)", Z_MEM_COMPRESSED, 1, false},
    {"super-compressed (24 bit)", Z_MEM_SUPER_COMPRESSED, 24, false},
    {"super-compressed (1 bit)", Z_MEM_SUPER_COMPRESSED, 1, false},
};

const char *kind_of(uint32_t memory_type) {
    switch (memory_type) {
    case Z_MEM_CONVENTIONAL: return "conventional";
    case Z_MEM_TILED: return "tiled";
    case Z_MEM_DISK: return "disk";
    case Z_MEM_COMPRESSED: return "compressed";
    case Z_MEM_SUPER_COMPRESSED: return "super-compressed";
    // Z_MEM_USER has no case of its own, so it would print as "other".
    default: return "other";
    }
}

// A deterministic test pattern: a diagonal gradient with a checker, so neighbouring rows differ.
void fill_row(std::vector<uint8_t> &row, int32_t y, int32_t bpp, int32_t width) {
    // Clearing the whole row also zeroes any pad bytes, which matters because round_trip compares
    // full BytesPerLine lengths. The 1-bit branch needs it too, since it only sets bits.
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < width; ++x) {
        if (bpp == 1) {
            // Cells are 8x8 pixels and the leftmost pixel is the top bit of its byte. Row 0
            // therefore comes out as 00 FF 00 FF and so on.
            if (((x / 8) + (y / 8)) % 2) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        } else {
            // The casts wrap modulo 256: x = 200, y = 100 gives 300, stored as 44.
            row[3 * x + 0] = static_cast<uint8_t>(x + y);
            row[3 * x + 1] = static_cast<uint8_t>(x * 3);
            row[3 * x + 2] = static_cast<uint8_t>(y * 5);
        }
    }
}

// Writes the pattern into a bitmap of the given kind, reads it back and compares. A kind that
// cannot be created is reported and counts as a pass; only a short write or a differing row
// returns false.
bool round_trip(const Kind &kind) {
    const int32_t width = 640, height = 480;
    int32_t saved[5];
    // The thresholds outlive this bitmap, so they are saved here and put back straight after
    // creation, ahead of the early return. Otherwise the kinds tested next would be created under
    // the small-tile settings.
    Z_GetMemoryThresholds(&saved[0], &saved[1], &saved[2], &saved[3], &saved[4]);
    if (kind.small_tiles) Z_SetMemoryThresholds(0, 0, 64 * 1024, 2, 1, 0x1F);

    BitmapHandle bm;
    std::vector<uint8_t> user;
    Z_STATUS s = Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, kind.memory_type, width, height,
                                kind.bits_per_pixel, Z_ORDER_BGR, nullptr, 0, nullptr, 0);
    // The caller provides the pixel memory for this kind, and its length is known only once
    // creation has filled in bm.Size. The vector has to stay alive and unresized until
    // Z_FreeBitmap.
    if (s == Z_SUCCESS && kind.memory_type == Z_MEM_USER) {
        user.assign(bm.Size, 0);
        s = Z_SetBitmapDataPointer(&bm, user.data(), bm.Size);
    }
    if (kind.small_tiles) Z_SetMemoryThresholds(saved[0], saved[1], saved[2], saved[3], saved[4], 0x1F);
    if (s != Z_SUCCESS) {
        std::printf("  %-26s not available (status %d)\n", kind.name, s);
        Z_FreeBitmap(&bm);
        return true;
    }

    std::vector<uint8_t> row(bm.BytesPerLine), back(bm.BytesPerLine);
    const int32_t lock = Z_LockBitmap(&bm);
    int32_t written = 0, mismatches = 0;
    for (int32_t y = 0; y < height; ++y) {
        fill_row(row, y, kind.bits_per_pixel, width);
        if (Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine) == static_cast<int32_t>(bm.BytesPerLine)) {
            ++written;
        }
    }
    // Reading starts only after every row is written, so a late write that damages an earlier row
    // is caught. The expected row is generated again from y instead of being kept.
    for (int32_t y = 0; y < height; ++y) {
        fill_row(row, y, kind.bits_per_pixel, width);
        // The filler keeps a read that delivers nothing from passing on bytes left over from the
        // previous row.
        std::fill(back.begin(), back.end(), 0xEE);
        Z_GetBitmapRow(&bm, back.data(), y, bm.BytesPerLine);
        if (std::memcmp(row.data(), back.data(), bm.BytesPerLine) != 0) ++mismatches;
    }
    Z_UnlockBitmap(&bm, lock);
    Z_UpdateBitmapSize(&bm);

    uint32_t type = 0;
    uint32_t tile_size = 0, tiles = 0, conv_tiles = 0, max_views = 0, views = 0;
    Z_GetBitmapMemoryInfo(&bm, &type, &tile_size, &tiles, &conv_tiles, &max_views, &views);
    std::printf("  %-26s %dx%d %2d bpp  kind %-16s rows written %d, read back %s, %" PRIu32
                " bytes stored",
                kind.name, width, height, kind.bits_per_pixel, kind_of(type), written,
                mismatches == 0 ? "exact" : "WITH DIFFERENCES", bm.Size);
    if (type == Z_MEM_TILED) {
        std::printf(" (%" PRIu32 " tiles of %" PRIu32 " bytes, %" PRIu32 " in memory)", tiles,
                    tile_size, conv_tiles);
    }
    std::printf("\n");
    Z_FreeBitmap(&bm);
    // A short write fails the kind even when the printed line says "exact", so both counts are
    // checked.
    return mismatches == 0 && written == height;
}

int info() {
    VersionInfo v;
    if (Z_VersionInfo(&v, Z_VERSIONINFO_SIZE) != Z_SUCCESS) return 1;
    std::printf("%s\n  product level %" PRIu32 ", version %" PRIu32 ".%" PRIu32 ", built %s %s\n",
                v.ProductName, v.ProductLevel, v.MajorVersion, v.MinorVersion, v.BuildDate,
                v.BuildTime);
    std::printf("  record size %" PRIu32 " bytes\n\nStorage kinds:\n", Z_BITMAPHANDLE_SIZE);
    bool ok = true;
    // round_trip stands to the left of && so that it still runs after an earlier failure; swapped,
    // the first failure would skip all the remaining kinds.
    for (const Kind &k : kKinds) ok = round_trip(k) && ok;
    std::printf("\n%s\n", ok ? "all storage kinds round-tripped exactly" : "FAILURES above");
    return ok ? 0 : 1;
}

// ---- The built-in sample picture --------------------------------------------------------------

uint32_t crc32(uint32_t crc, const uint8_t *p, size_t n) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// CRC-32 of the stored rows (pad bytes excluded), a fingerprint of the pixels.
uint32_t fingerprint(BitmapHandle &bm) {
    // Bits are rounded up to whole bytes: 10 pixels at 1 bit give (10 + 7) / 8 = 2. Spare bits
    // inside that last byte are still part of the sum. The 64-bit product avoids overflow for wide
    // bitmaps.
    const uint32_t used = static_cast<uint32_t>((static_cast<uint64_t>(bm.Width) * bm.BitsPerPixel + 7) / 8);
    std::vector<uint8_t> row(bm.BytesPerLine);
    uint32_t crc = 0;
    const int32_t lock = Z_LockBitmap(&bm);
    for (int32_t y = 0; y < bm.Height; ++y) {
        Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
        crc = crc32(crc, row.data(), used);
    }
    Z_UnlockBitmap(&bm, lock);
    return crc;
}

// A landscape: sky gradient, a sun, hills, a checkered field and a strip of text-like marks.
void sample_row(std::vector<uint8_t> &row, int32_t y, int32_t w, int32_t h) {
    for (int32_t x = 0; x < w; ++x) {
        double r, g, b;
        // The height of the hill line for this column. With h = 480 it stays within 264 ± 45,
        // above the field's lower edge at 408, so sky, field and text strip all appear in every
        // column.
        const double hill = h * 0.55 + 30.0 * std::sin(x * 0.02) + 15.0 * std::sin(x * 0.071);
        const double dx = x - w * 0.72, dy = y - h * 0.22;
        // Tested first, so the sun is drawn over the sky.
        if (dx * dx + dy * dy < (h * 0.09) * (h * 0.09)) {
            r = 255, g = 220, b = 60;
        } else if (y < hill) {
            // t runs from 0 at the top to just under 1 at the hill line, taking the sky from (70,
            // 130, 230) towards (180, 220, 210).
            const double t = static_cast<double>(y) / hill;
            r = 70 + 110 * t, g = 130 + 90 * t, b = 230 - 20 * t;
        } else if (y < h * 0.85) {
            const bool check = ((x / 24) + (y / 12)) % 2 == 0;
            r = check ? 60 : 40, g = check ? 160 : 120, b = 50;
        } else {
            // Marks are 6 pixels wide in 9-pixel cells and 10 rows high in every 16. Cells 3, 10,
            // 17 and so on stay blank, like gaps between words.
            const bool mark = (x % 9 < 6) && ((x / 9) % 7 != 3) && (y % 16 < 10) && x > 16 &&
                              x < w - 16;
            r = g = b = mark ? 20 : 245;
        }
        // Blue goes first to match the Z_ORDER_BGR the picture is created with.
        row[3 * x + 0] = static_cast<uint8_t>(b);
        row[3 * x + 1] = static_cast<uint8_t>(g);
        row[3 * x + 2] = static_cast<uint8_t>(r);
    }
}

// Writes a top-down BMP of a 1-, 8- or 24-bit bitmap (palette included).
bool write_bmp(BitmapHandle &bm, const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const uint32_t colors = bm.BitsPerPixel <= 8 ? bm.Colors : 0;
    // File header, info header and four bytes per palette entry: 54 with no palette, 62 for 2
    // colours, 1078 for 256. PaletteEntry is written raw below, so it must be four bytes in the
    // format's blue, green, red, reserved order.
    const uint32_t offset = 14 + 40 + 4 * colors;
    const uint32_t image = bm.BytesPerLine * static_cast<uint32_t>(bm.Height);
    // Bytes are emitted low first, whatever the host's byte order: u32(1078) writes 36 04 00 00.
    auto u16 = [&](uint32_t v) { std::fputc(v & 0xFF, f), std::fputc((v >> 8) & 0xFF, f); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    std::fputs("BM", f);
    u32(offset + image), u32(0), u32(offset);
    // The negative height marks the rows as top-down, which lets the loop below write them from y
    // = 0 onwards.
    u32(40), u32(static_cast<uint32_t>(bm.Width)), u32(static_cast<uint32_t>(-bm.Height));
    u16(1), u16(static_cast<uint32_t>(bm.BitsPerPixel)), u32(0), u32(image);
    // Resolution is in pixels per metre; 5906 is about 150 dpi.
    u32(5906), u32(5906), u32(colors), u32(0);
    std::vector<PaletteEntry> palette(colors);
    if (colors > 0) Z_GetBitmapPaletteEntries(&bm, 0, colors, palette.data());
    if (!palette.empty()) std::fwrite(palette.data(), sizeof(PaletteEntry), palette.size(), f);
    std::vector<uint8_t> row(bm.BytesPerLine);
    for (int32_t y = 0; y < bm.Height; ++y) {
        Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
        // Rows go out at full BytesPerLine. The format wants each row padded to a multiple of four
        // bytes, so this relies on BytesPerLine having that padding.
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

// Prints one result line and, given a directory and a non-empty file name, saves a BMP. The CRC is
// taken from rows read through the library, so equal pixels give equal values across storage
// kinds. A failed save is only reported and leaves the exit status alone.
void show(const char *what, BitmapHandle &bm, const std::string &out_dir, const char *file) {
    uint32_t type = 0;
    Z_GetBitmapMemoryInfo(&bm, &type, nullptr, nullptr, nullptr, nullptr, nullptr);
    Z_UpdateBitmapSize(&bm);
    std::printf("  %-34s %4dx%-4d %2d bpp  %-16s %8" PRIu32 " bytes  crc %08" PRIx32 "\n", what,
                bm.Width, bm.Height, bm.BitsPerPixel, kind_of(type), bm.Size, fingerprint(bm));
    if (!out_dir.empty() && file[0] != 0) {
        const std::string path = out_dir + "/" + file;
        if (!write_bmp(bm, path)) std::printf("    (could not write %s)\n", path.c_str());
    }
}

// Converts every row of `src` into `dst` (same size) with the buffer conversion.
void convert_rows(BitmapHandle &src, BitmapHandle &dst, int32_t dst_bits) {
    // Conversion happens in place, so one buffer has to hold both the source row and the converted
    // row, whichever is longer.
    std::vector<uint8_t> row(Z_CalcConvertSize(src.Width, src.BitsPerPixel, dst.Width, dst.BitsPerPixel));
    for (int32_t y = 0; y < src.Height; ++y) {
        Z_GetBitmapRow(&src, row.data(), y, src.BytesPerLine);
        // dst_bits is separate from dst.BitsPerPixel because the gray caller passes the special
        // value Z_BPP_GRAY8 instead of a plain depth.
        Z_ConvertBuffer(row.data(), src.Width, src.BitsPerPixel, dst_bits,
                        static_cast<int32_t>(src.Order), static_cast<int32_t>(dst.Order), nullptr,
                        dst.Palette);
        Z_PutBitmapRow(&dst, row.data(), y, dst.BytesPerLine);
    }
}

int sample(const std::string &out_dir) {
    const int32_t w = 640, h = 480;
    std::printf("Sample picture, %dx%d:\n", w, h);
    BitmapHandle picture;
    if (Z_CreateBitmap(&picture, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, 24, Z_ORDER_BGR,
                       nullptr, 1, nullptr, 0) != Z_SUCCESS) {
        return 1;
    }
    std::vector<uint8_t> row(picture.BytesPerLine);
    for (int32_t y = 0; y < h; ++y) {
        sample_row(row, y, w, h);
        Z_PutBitmapRow(&picture, row.data(), y, picture.BytesPerLine);
    }
    show("picture", picture, out_dir, "picture.bmp");

    BitmapHandle gray;
    Z_CreateBitmap(&gray, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, 0, 0, nullptr, 1, nullptr, 0);
    convert_rows(picture, gray, Z_BPP_GRAY8);
    show("8-bit gray levels", gray, out_dir, "gray.bmp");

    BitmapHandle gray16;
    // The conversion changes its bitmap, so it works on a copy; later steps still need the 24-bit
    // picture.
    if (Z_CopyBitmap(&gray16, &picture, Z_BITMAPHANDLE_SIZE) == Z_SUCCESS &&
        Z_GrayScaleBitmap(&gray16, 16) == Z_SUCCESS) {
        show("16-bit gray-scale conversion", gray16, out_dir, "");
    }
    Z_FreeBitmap(&gray16);

    BitmapHandle palette8;
    Z_CreateBitmap(&palette8, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, 8, 0, nullptr, 1, nullptr, 0);
    convert_rows(picture, palette8, 8);
    show("8-bit fixed palette, nearest", palette8, out_dir, "palette8.bmp");
    uint32_t distinct = 0;
    if (Z_GetBitmapColorCountExt(&palette8, &distinct, nullptr) == Z_SUCCESS) {
        std::printf("    %" PRIu32 " distinct colours\n", distinct);
    }

    BitmapHandle bitonal;
    Z_CreateBitmap(&bitonal, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, 1, 0, nullptr, 1, nullptr, 0);
    convert_rows(picture, bitonal, 1);
    show("1-bit black and white, nearest", bitonal, out_dir, "bitonal.bmp");
    // Only the storage changes here, so the CRC should match the line before while the byte count
    // differs.
    if (Z_ChangeBitmapCompression(&bitonal, 1) == Z_SUCCESS) {
        show("  the same, run-length compressed", bitonal, out_dir, "");
    }

    BitmapHandle crop;
    // Left 320, top 40, 320 wide and 240 high.
    Z_CopyBitmapRect(&crop, &picture, Z_BITMAPHANDLE_SIZE, w / 2, 40, w / 2, h / 2);
    show("top-right quarter, copied", crop, out_dir, "crop.bmp");
    // Red sits in the low byte of a colour value, so this is red 192 with no green or blue.
    Z_FillBitmap(&crop, 0x000000C0);
    show("  filled with dark red", crop, out_dir, "");

    BitmapHandle disk;
    Z_CopyBitmap2(&disk, &picture, Z_MEM_DISK, Z_BITMAPHANDLE_SIZE);
    show("picture copied to a temporary file", disk, out_dir, "");
    BitmapHandle strips;
    if (Z_CopyBitmap2(&strips, &picture, Z_MEM_SUPER_COMPRESSED, Z_BITMAPHANDLE_SIZE) == Z_SUCCESS) {
        show("picture in codec strips", strips, out_dir, "");
        Z_FreeBitmap(&strips);
    }

    // The row comes before the column: row 105, column 460. The sun's (255, 220, 60) should print
    // as 0x3CDCFF, red being the low byte.
    const Z_COLOR sun = Z_GetPixelColor(&picture, static_cast<int32_t>(h * 0.22), static_cast<int32_t>(w * 0.72));
    std::printf("  colour at the sun's centre: 0x%06" PRIX32 "\n", sun);
    if (!out_dir.empty()) std::printf("  pictures written to %s\n", out_dir.c_str());

    // gray16 and strips are absent because they were already freed above.
    for (BitmapHandle *bm : {&picture, &gray, &palette8, &bitonal, &crop, &disk}) Z_FreeBitmap(bm);
    return 0;
}

void usage() {
    std::printf("usage: orva sample [--out DIR]\n       orva info\n");
}

}  // namespace

int main(int argc, char **argv) {
    const std::string cmd = argc > 1 ? argv[1] : "sample";
    if (cmd == "info") return info();
    if (cmd == "sample") {
        std::string out_dir;
        // DIR must already exist, since fopen creates no directories. Without both arguments
        // out_dir stays empty and the sample only prints.
        if (argc > 3 && std::string(argv[2]) == "--out") out_dir = argv[3];
        return sample(out_dir);
    }
    usage();
    // Asking for help succeeds; an unknown command exits with 2, distinct from the 1 that info and
    // sample return on failure.
    return cmd == "help" || cmd == "--help" ? 0 : 2;
}
