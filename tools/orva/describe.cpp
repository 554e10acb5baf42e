// orva info FILE and orva storage: what a picture holds, and the picture in each storage kind.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "picture.h"

namespace orva {
namespace {

// Reports on one picture: describe prints its size, depth, palette and storage, and run_storage
// copies it into several storage kinds and checks that the pixels survive. Both load through
// open_input and refresh Size before printing it. run_storage first derives a 1-bit page, then for
// each table entry copies either the picture or the page, compares the copy with its source
// through same_rows and prints a line. For one kind it changes the library's memory thresholds and
// restores them straight after the copy.
const char *const kViewNames[] = {
    "",         "top-left",  "top-right",    "bottom-right", "bottom-left",
    "left-top", "right-top", "right-bottom", "left-bottom"};

// A depth of 8 bits or less is reported as palette without looking at Order, so the gray case
// below is reached just by deeper bitmaps.
const char *order_name(const BitmapHandle &bm) {
    if (bm.BitsPerPixel <= 8) return "palette";
    switch (bm.Order) {
        case Z_ORDER_RGB:
            return "RGB";
        case Z_ORDER_BGR:
            return "BGR";
        case Z_ORDER_GRAY:
            return "gray";
        case Z_ORDER_WIDE_BGR:
            return "wide BGR";
        default:
            return "other";
    }
}

std::string palette_text(const BitmapHandle &bm) {
    if (bm.Palette == nullptr || bm.Colors == 0) return "none";
    std::string text = std::to_string(bm.Colors) + " entries";
    switch (Z_IsGrayScalePalette(bm.Palette, bm.Colors)) {
        case Z_PALETTE_GRAY_FROM_BLACK:
            return text + ", gray ramp from black";
        case Z_PALETTE_GRAY_FROM_WHITE:
            return text + ", gray ramp from white";
        case Z_PALETTE_GRAY_UNEVEN:
            return text + ", gray";
        default:
            return text + ", colour";
    }
}

// True when every stored row of `a` and `b` (same size and depth) holds the same bytes.
bool same_rows(BitmapHandle &a, BitmapHandle &b) {
    if (a.Width != b.Width || a.Height != b.Height || a.BitsPerPixel != b.BitsPerPixel)
        return false;
    // Bytes that hold pixels, rounded up: 5 pixels of 24 bits make 120 bits, so 15 bytes. Row
    // padding beyond that is left out of the comparison, because it carries no pixels and the two
    // bitmaps may differ in BytesPerLine.
    const size_t used = (static_cast<size_t>(a.Width) * a.BitsPerPixel + 7) / 8;
    std::vector<uint8_t> ra(a.BytesPerLine), rb(b.BytesPerLine);
    for (int32_t y = 0; y < a.Height; ++y) {
        if (Z_GetBitmapRow(&a, ra.data(), y, a.BytesPerLine) < 0 ||
            Z_GetBitmapRow(&b, rb.data(), y, b.BytesPerLine) < 0 ||
            std::memcmp(ra.data(), rb.data(), used) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

int describe(const std::string &path) {
    Picture pic;
    if (!open_input(path, pic)) return kExitFailure;
    BitmapHandle &bm = *pic;
    uint32_t type = 0;
    Z_GetBitmapMemoryInfo(&bm, &type, nullptr, nullptr, nullptr, nullptr, nullptr);
    Z_UpdateBitmapSize(&bm);
    // Values above 8 map to entry 0, the empty name, which keeps the lookup within the nine
    // entries of kViewNames; the raw number is still printed.
    const uint32_t view = bm.ViewPerspective <= 8 ? bm.ViewPerspective : 0;
    std::printf("%s\n", path.c_str());
    // Perspectives 5 to 8 start at a left or right side, so width and height trade places on
    // display: rows stored as 400 x 300 with perspective 6 print as 300 x 400, followed by the
    // stored size.
    std::printf("  size         %d x %d pixels (stored rows %d x %d)\n",
                view >= 5 ? bm.Height : bm.Width, view >= 5 ? bm.Width : bm.Height, bm.Width,
                bm.Height);
    std::printf("  depth        %d bits per pixel, %s\n", bm.BitsPerPixel, order_name(bm));
    std::printf("  palette      %s\n", palette_text(bm).c_str());
    std::printf("  perspective  %u (%s)\n", bm.ViewPerspective, kViewNames[view]);
    std::printf("  resolution   %d x %d dpi\n", bm.XResolution, bm.YResolution);
    std::printf("  storage      %s, %" PRIu32 " bytes, %" PRIu32 " bytes per row\n", kind_of(type),
                bm.Size, bm.BytesPerLine);
    return kExitOk;
}

int run_storage(const std::vector<std::string> &args) {
    Options opts(kStorage, args, {}, {}, 1);
    if (opts.stop()) return opts.exit_code();
    Picture pic;
    if (!open_input(opts.positional().empty() ? "" : opts.positional()[0], pic)) {
        return kExitFailure;
    }
    Picture page;  // the 1-bit form, for the run-length-compressed kind
    Z_STATUS s =
        Z_ColorResBitmap(pic.get(), page.get(), Z_BITMAPHANDLE_SIZE, 1,
                         Z_COLORRES_FIXED_PALETTE | (Z_DITHER_NONE << Z_COLORRES_DITHER_SHIFT),
                         nullptr, nullptr, 0, nullptr, nullptr);
    if (s != Z_SUCCESS) return fail("1-bit form", s);
    page.adopt();

    struct Kind {
        const char *name;
        uint32_t memory_type;
        bool one_bit;
        bool small_tiles;
    };
    const Kind kinds[] = {
        {"conventional", Z_MEM_CONVENTIONAL, false, false},
        {"tiled", Z_MEM_TILED, false, true},
        {"disk", Z_MEM_DISK, false, false},
        {"super-compressed", Z_MEM_SUPER_COMPRESSED, false, false},
        {"conventional (1 bit)", Z_MEM_CONVENTIONAL, true, false},
        {"compressed (1 bit)", Z_MEM_COMPRESSED, true, false},
        {"super-compressed (1 bit)", Z_MEM_SUPER_COMPRESSED, true, false},
    };
    if (!quiet()) {
        std::printf("%d x %d, %d bpp; its 1-bit form takes the nearest of black and white\n",
                    pic->Width, pic->Height, pic->BitsPerPixel);
    }
    bool ok = true;
    for (const Kind &k : kinds) {
        BitmapHandle &from = k.one_bit ? *page : *pic;
        int32_t saved[5];
        // The thresholds are set without naming a bitmap, so a change would also govern later
        // copies. They are saved here and put back right after the copy, before any continue below
        // can skip the rest of the loop body.
        Z_GetMemoryThresholds(&saved[0], &saved[1], &saved[2], &saved[3], &saved[4]);
        if (k.small_tiles) Z_SetMemoryThresholds(0, 0, 64 * 1024, 2, 1, 0x1F);
        Picture copy;
        {
            ProgressBar bar("storage");
            s = Z_CopyBitmap2(copy.get(), &from, k.memory_type, Z_BITMAPHANDLE_SIZE);
        }
        if (k.small_tiles)
            Z_SetMemoryThresholds(saved[0], saved[1], saved[2], saved[3], saved[4], 0x1F);
        // A missing codec is reported and passed over without touching ok, so the command can
        // still succeed. Other errors turn the exit code into a failure, while the remaining kinds
        // are still tried.
        if (s == Z_ERR_CODEC_MODULE || s == Z_ERR_FAX_CODEC_MODULE) {
            if (!quiet()) std::printf("  %-26s not available: %s\n", k.name, status_text(s));
            continue;
        }
        if (s != Z_SUCCESS) {
            fail(std::string("copy into ") + k.name + " storage", s);
            ok = false;
            continue;
        }
        copy.adopt();
        // The type is read back from the copy and not taken from the table, so the line shows the
        // kind the library really used.
        uint32_t type = 0, tile_size = 0, tiles = 0, conv_tiles = 0;
        Z_GetBitmapMemoryInfo(copy.get(), &type, &tile_size, &tiles, &conv_tiles, nullptr, nullptr);
        Z_UpdateBitmapSize(copy.get());
        const bool same = same_rows(from, *copy);
        ok = ok && same;
        if (!quiet()) {
            std::printf("  %-26s %-16s %10" PRIu32 " bytes  %s", k.name, kind_of(type), copy->Size,
                        same ? "pixels unchanged" : "PIXELS DIFFER");
            if (type == Z_MEM_TILED) {
                std::printf("  (%" PRIu32 " tiles of %" PRIu32 " bytes, %" PRIu32 " in memory)",
                            tiles, tile_size, conv_tiles);
            }
            std::printf("\n");
        }
    }
    return ok ? kExitOk : kExitFailure;
}

}  // namespace orva
