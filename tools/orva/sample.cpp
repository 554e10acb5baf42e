// orva sample: the built-in sample picture through the library's main operations.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "orvakit.h"
#include "picture.h"

namespace orva {
namespace {

// Runs the sample picture through gray, palette and 1-bit conversion, compression, copying and
// filling, and prints a line with size, storage kind and checksum for each result. The checksum is
// taken over rows read back through the library, so pictures with the same pixel bytes can be
// compared across storage kinds. Each operation starts from the unchanged picture or from an
// earlier result. With an output folder, some results are also saved, and a failed save makes the
// command fail at the end.
uint32_t crc32(uint32_t crc, const uint8_t *p, size_t n) {
    // Inverting on entry undoes the inversion on return, so feeding rows one after another gives
    // the same value as one pass over all the bytes.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// CRC-32 of the stored rows (pad bytes excluded), a fingerprint of the pixels.
uint32_t fingerprint(BitmapHandle &bm) {
    // Rounds the row's bits up to whole bytes: 641 pixels at 1 bit give (641 + 7) / 8 = 81. The
    // 64-bit product keeps a wide row from overflowing.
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
    // Runs before the line is printed, because that line reports bm.Size.
    Z_UpdateBitmapSize(&bm);
    std::printf("  %-34s %4dx%-4d %2d bpp  %-16s %8" PRIu32 " bytes  crc %08" PRIx32 "\n", what,
                bm.Width, bm.Height, bm.BitsPerPixel, kind_of(type), bm.Size, fingerprint(bm));
    // An empty `file` means the result is printed but not saved, even when a folder was given.
    if (!out.folder.empty() && file[0] != 0) {
        const std::string path = out.folder + "/" + file;
        std::string detail;
        (save_picture(bm, path, &detail) == Z_SUCCESS ? out.written : out.failed).push_back(path);
    }
}

// Converts every row of `src` into `dst` (same size) with the buffer conversion.
void convert_rows(BitmapHandle &src, BitmapHandle &dst, int32_t dst_bits) {
    // Each row is converted in place, so this one buffer has to hold both the source row and the
    // converted one.
    std::vector<uint8_t> row(
        Z_CalcConvertSize(src.Width, src.BitsPerPixel, dst.Width, dst.BitsPerPixel));
    for (int32_t y = 0; y < src.Height; ++y) {
        Z_GetBitmapRow(&src, row.data(), y, src.BytesPerLine);
        // The target depth is a separate argument because the gray conversion asks for Z_BPP_GRAY8
        // and not a plain bit count.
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
    // The folder is prepared before any picture is made, so an unusable one ends the command
    // early.
    if (!out.folder.empty() && !ensure_folder(out.folder, &error)) return fail(error);

    const int32_t w = 640, h = 480;
    std::printf("Sample picture, %dx%d:\n", w, h);
    Picture owner;
    if (const int32_t made = make_sample(owner, w, h); made != Z_SUCCESS) {
        return fail("sample picture", made);
    }
    // `owner` frees this bitmap on return; the plain BitmapHandle records below have to be freed
    // by hand.
    BitmapHandle &picture = *owner;
    show("picture", picture, out, "picture.bmp");

    BitmapHandle gray;
    Z_CreateBitmap(&gray, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, w, h, 0, 0, nullptr, 1, nullptr,
                   0);
    convert_rows(picture, gray, Z_BPP_GRAY8);
    show("8-bit gray levels", gray, out, "gray.bmp");

    BitmapHandle gray16;
    // The gray-scale conversion works in place, so it gets a copy; later steps still need the
    // colour picture.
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
    // Compresses the same record in place, so its checksum can be compared with the line above.
    if (Z_ChangeBitmapCompression(&bitonal, 1) == Z_SUCCESS) {
        show("  the same, run-length compressed", bitonal, out, "");
    }

    BitmapHandle crop;
    // Takes columns 320 to 639 and rows 40 to 279.
    Z_CopyBitmapRect(&crop, &picture, Z_BITMAPHANDLE_SIZE, w / 2, 40, w / 2, h / 2);
    show("top-right quarter, copied", crop, out, "crop.bmp");
    // Fills the copy, after its pixels were shown and saved; the source picture is left as it was.
    Z_FillBitmap(&crop, 0x000000C0);
    show("  filled with dark red", crop, out, "");

    BitmapHandle disk;
    Z_CopyBitmap2(&disk, &picture, Z_MEM_DISK, Z_BITMAPHANDLE_SIZE);
    show("picture copied to a temporary file", disk, out, "");
    BitmapHandle strips;
    // When this kind cannot be created, its line is left out and the command goes on.
    if (Z_CopyBitmap2(&strips, &picture, Z_MEM_SUPER_COMPRESSED, Z_BITMAPHANDLE_SIZE) ==
        Z_SUCCESS) {
        show("picture in codec strips", strips, out, "");
        Z_FreeBitmap(&strips);
    }

    // The row comes first here, then the column: 480 * 0.22 gives 105 and 640 * 0.72 gives 460.
    // That pixel lies inside the disc, which is painted red 255, green 220, blue 60.
    const Z_COLOR sun =
        Z_GetPixelColor(&picture, static_cast<int32_t>(h * 0.22), static_cast<int32_t>(w * 0.72));
    std::printf("  colour at the sun's centre: 0x%06" PRIX32 "\n", sun);
    // gray16 and strips were freed where they were used, so they are not in this list.
    for (BitmapHandle *bm : {&gray, &palette8, &bitonal, &crop, &disk}) Z_FreeBitmap(bm);

    for (const std::string &path : out.written) std::printf("  wrote %s\n", path.c_str());
    // Failed saves are reported after the successful ones, and a single one is enough for a
    // failure exit code.
    for (const std::string &path : out.failed) fail("could not write " + path);
    return out.failed.empty() ? kExitOk : kExitFailure;
}

}  // namespace orva
