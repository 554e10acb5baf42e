// orva sample: the built-in sample picture through the library's main operations.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "orvakit.h"

namespace orva {
namespace {

uint32_t crc32(uint32_t crc, const uint8_t *p, size_t n) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// CRC-32 of the stored rows (pad bytes excluded), a fingerprint of the pixels.
uint32_t fingerprint(BitmapHandle &bm) {
    const uint32_t used =
        static_cast<uint32_t>((static_cast<uint64_t>(bm.Width) * bm.BitsPerPixel + 7) / 8);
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
        const double hill = h * 0.55 + 30.0 * std::sin(x * 0.02) + 15.0 * std::sin(x * 0.071);
        const double dx = x - w * 0.72, dy = y - h * 0.22;
        if (dx * dx + dy * dy < (h * 0.09) * (h * 0.09)) {
            r = 255, g = 220, b = 60;
        } else if (y < hill) {
            const double t = static_cast<double>(y) / hill;
            r = 70 + 110 * t, g = 130 + 90 * t, b = 230 - 20 * t;
        } else if (y < h * 0.85) {
            const bool check = ((x / 24) + (y / 12)) % 2 == 0;
            r = check ? 60 : 40, g = check ? 160 : 120, b = 50;
        } else {
            const bool mark =
                (x % 9 < 6) && ((x / 9) % 7 != 3) && (y % 16 < 10) && x > 16 && x < w - 16;
            r = g = b = mark ? 20 : 245;
        }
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
    const uint32_t offset = 14 + 40 + 4 * colors;
    const uint32_t image = bm.BytesPerLine * static_cast<uint32_t>(bm.Height);
    auto u16 = [&](uint32_t v) { std::fputc(v & 0xFF, f), std::fputc((v >> 8) & 0xFF, f); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    std::fputs("BM", f);
    u32(offset + image), u32(0), u32(offset);
    u32(40), u32(static_cast<uint32_t>(bm.Width)), u32(static_cast<uint32_t>(-bm.Height));
    u16(1), u16(static_cast<uint32_t>(bm.BitsPerPixel)), u32(0), u32(image);
    u32(5906), u32(5906), u32(colors), u32(0);
    std::vector<PaletteEntry> palette(colors);
    if (colors > 0) Z_GetBitmapPaletteEntries(&bm, 0, colors, palette.data());
    if (!palette.empty()) std::fwrite(palette.data(), sizeof(PaletteEntry), palette.size(), f);
    std::vector<uint8_t> row(bm.BytesPerLine);
    for (int32_t y = 0; y < bm.Height; ++y) {
        Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

// Prints one result line; with an output folder also writes the picture, and remembers a file that
// could not be written (the command then fails).
struct Output {
    std::string folder;
    std::vector<std::string> written;
    std::vector<std::string> failed;
};

void show(const char *what, BitmapHandle &bm, Output &out, const char *file) {
    uint32_t type = 0;
    Z_GetBitmapMemoryInfo(&bm, &type, nullptr, nullptr, nullptr, nullptr, nullptr);
    Z_UpdateBitmapSize(&bm);
    std::printf("  %-34s %4dx%-4d %2d bpp  %-16s %8" PRIu32 " bytes  crc %08" PRIx32 "\n", what,
                bm.Width, bm.Height, bm.BitsPerPixel, kind_of(type), bm.Size, fingerprint(bm));
    if (!out.folder.empty() && file[0] != 0) {
        const std::string path = out.folder + "/" + file;
        (write_bmp(bm, path) ? out.written : out.failed).push_back(path);
    }
}

// Converts every row of `src` into `dst` (same size) with the buffer conversion.
void convert_rows(BitmapHandle &src, BitmapHandle &dst, int32_t dst_bits) {
    std::vector<uint8_t> row(
        Z_CalcConvertSize(src.Width, src.BitsPerPixel, dst.Width, dst.BitsPerPixel));
    for (int32_t y = 0; y < src.Height; ++y) {
        Z_GetBitmapRow(&src, row.data(), y, src.BytesPerLine);
        Z_ConvertBuffer(row.data(), src.Width, src.BitsPerPixel, dst_bits,
                        static_cast<int32_t>(src.Order), static_cast<int32_t>(dst.Order), nullptr,
                        dst.Palette);
        Z_PutBitmapRow(&dst, row.data(), y, dst.BytesPerLine);
    }
}

}  // namespace

int run_sample(const std::vector<std::string> &args) {
    Options opts(kSample, args, {}, {"--out"}, 0);
    if (opts.stop()) return opts.exit_code();
    Output out;
    out.folder = opts.value("--out");
    std::string error;
    if (!out.folder.empty() && !ensure_folder(out.folder, &error)) return fail(error);

    const int32_t w = 640, h = 480;
    std::printf("Sample picture, %dx%d:\n", w, h);
    BitmapHandle picture;
    if (Z_CreateBitmap(&picture, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, 24, Z_ORDER_BGR,
                       nullptr, 1, nullptr, 0) != Z_SUCCESS) {
        return fail("sample picture", Z_ERR_NO_MEMORY);
    }
    std::vector<uint8_t> row(picture.BytesPerLine);
    for (int32_t y = 0; y < h; ++y) {
        sample_row(row, y, w, h);
        Z_PutBitmapRow(&picture, row.data(), y, picture.BytesPerLine);
    }
    show("picture", picture, out, "picture.bmp");

    BitmapHandle gray;
    Z_CreateBitmap(&gray, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, 0, 0, nullptr, 1, nullptr,
                   0);
    convert_rows(picture, gray, Z_BPP_GRAY8);
    show("8-bit gray levels", gray, out, "gray.bmp");

    BitmapHandle gray16;
    if (Z_CopyBitmap(&gray16, &picture, Z_BITMAPHANDLE_SIZE) == Z_SUCCESS &&
        Z_GrayScaleBitmap(&gray16, 16) == Z_SUCCESS) {
        show("16-bit gray-scale conversion", gray16, out, "");
    }
    Z_FreeBitmap(&gray16);

    BitmapHandle palette8;
    Z_CreateBitmap(&palette8, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, 8, 0, nullptr, 1,
                   nullptr, 0);
    convert_rows(picture, palette8, 8);
    show("8-bit fixed palette, nearest", palette8, out, "palette8.bmp");
    uint32_t distinct = 0;
    if (Z_GetBitmapColorCountExt(&palette8, &distinct, nullptr) == Z_SUCCESS) {
        std::printf("    %" PRIu32 " distinct colours\n", distinct);
    }

    BitmapHandle bitonal;
    Z_CreateBitmap(&bitonal, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, 1, 0, nullptr, 1,
                   nullptr, 0);
    convert_rows(picture, bitonal, 1);
    show("1-bit black and white, nearest", bitonal, out, "bitonal.bmp");
    if (Z_ChangeBitmapCompression(&bitonal, 1) == Z_SUCCESS) {
        show("  the same, run-length compressed", bitonal, out, "");
    }

    BitmapHandle crop;
    Z_CopyBitmapRect(&crop, &picture, Z_BITMAPHANDLE_SIZE, w / 2, 40, w / 2, h / 2);
    show("top-right quarter, copied", crop, out, "crop.bmp");
    Z_FillBitmap(&crop, 0x000000C0);
    show("  filled with dark red", crop, out, "");

    BitmapHandle disk;
    Z_CopyBitmap2(&disk, &picture, Z_MEM_DISK, Z_BITMAPHANDLE_SIZE);
    show("picture copied to a temporary file", disk, out, "");
    BitmapHandle strips;
    if (Z_CopyBitmap2(&strips, &picture, Z_MEM_SUPER_COMPRESSED, Z_BITMAPHANDLE_SIZE) ==
        Z_SUCCESS) {
        show("picture in codec strips", strips, out, "");
        Z_FreeBitmap(&strips);
    }

    const Z_COLOR sun =
        Z_GetPixelColor(&picture, static_cast<int32_t>(h * 0.22), static_cast<int32_t>(w * 0.72));
    std::printf("  colour at the sun's centre: 0x%06" PRIX32 "\n", sun);
    for (BitmapHandle *bm : {&picture, &gray, &palette8, &bitonal, &crop, &disk}) Z_FreeBitmap(bm);

    for (const std::string &path : out.written) std::printf("  wrote %s\n", path.c_str());
    for (const std::string &path : out.failed) fail("could not write " + path);
    return out.failed.empty() ? kExitOk : kExitFailure;
}

}  // namespace orva
