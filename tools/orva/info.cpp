// orva info: the version record, then a round trip through every storage kind.
#include <cinttypes>
#include <cmath>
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

// Prints the library's version record and then tests its storage: for each entry in a table it
// creates a bitmap of that memory type, writes a generated pattern row by row, reads the rows back
// and compares them. The pattern is computed again for the comparison, so no second copy of the
// picture is held. Given a file argument, the command describes that picture instead and runs no
// test. A kind that cannot be created is reported without counting as a failure.
struct Kind {
    const char *name;
    uint32_t memory_type;
    int32_t bits_per_pixel;
    bool small_tiles;  // force tiles (some in files) through the thread's thresholds
};

const Kind kKinds[] = {
    {"conventional", Z_MEM_CONVENTIONAL, 24, false},
    {"caller-supplied", Z_MEM_USER, 24, false},
    {"tiled", Z_MEM_TILED, 24, true},
    {"disk", Z_MEM_DISK, 24, false},
    {"compressed (1 bit)", Z_MEM_COMPRESSED, 1, false},
    {"super-compressed (24 bit)", Z_MEM_SUPER_COMPRESSED, 24, false},
    {"super-compressed (1 bit)", Z_MEM_SUPER_COMPRESSED, 1, false},
};

// A deterministic test pattern: a diagonal gradient with a checker, so neighbouring rows differ.
void fill_row(std::vector<uint8_t> &row, int32_t y, int32_t bpp, int32_t width) {
    // The 1-bit branch only ORs bits in, so marks left from the previous row would stay without
    // this. It also gives bytes past the last pixel a known value for the comparison in
    // round_trip.
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < width; ++x) {
        if (bpp == 1) {
            // At y = 0, x = 8 the sum is 1 + 0, which is odd, so the top bit of row[1] is set; row
            // 0 thus alternates bytes 0x00 and 0xFF.
            if (((x / 8) + (y / 8)) % 2) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        } else {
            row[3 * x + 0] = static_cast<uint8_t>(x + y);
            row[3 * x + 1] = static_cast<uint8_t>(x * 3);
            row[3 * x + 2] = static_cast<uint8_t>(y * 5);
        }
    }
}

bool round_trip(const Kind &kind) {
    const int32_t width = 640, height = 480;
    int32_t saved[5];
    Z_GetMemoryThresholds(&saved[0], &saved[1], &saved[2], &saved[3], &saved[4]);
    // The picture takes 640 * 480 * 3 = 921,600 bytes, about fourteen times the 65,536 passed
    // here.
    if (kind.small_tiles) Z_SetMemoryThresholds(0, 0, 64 * 1024, 2, 1, 0x1F);

    BitmapHandle bm;
    std::vector<uint8_t> user;
    Z_STATUS s = Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, kind.memory_type, width, height,
                                kind.bits_per_pixel, Z_ORDER_BGR, nullptr, 0, nullptr, 0);
    if (s == Z_SUCCESS && kind.memory_type == Z_MEM_USER) {
        // The buffer can be sized only after creation, which fills in bm.Size. It must stay
        // allocated until the bitmap's last use below.
        user.assign(bm.Size, 0);
        s = Z_SetBitmapDataPointer(&bm, user.data(), bm.Size);
    }
    // Restored before the status is checked, so the early return below cannot leave the changed
    // thresholds in force for the next kind.
    if (kind.small_tiles)
        Z_SetMemoryThresholds(saved[0], saved[1], saved[2], saved[3], saved[4], 0x1F);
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
        if (Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine) ==
            static_cast<int32_t>(bm.BytesPerLine)) {
            ++written;
        }
    }
    // Reading starts only after the last row is written, so each kind has to keep the whole
    // picture and not just its latest row.
    for (int32_t y = 0; y < height; ++y) {
        fill_row(row, y, kind.bits_per_pixel, width);
        // A read that delivers nothing must not match by accident. The 1-bit pattern is the same
        // for rows 0 to 7, so a stale buffer would compare equal there.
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
    // Both conditions count: a short or failed write fails the kind even if the bytes read back
    // happen to match.
    return mismatches == 0 && written == height;
}

}  // namespace

int run_info(const std::vector<std::string> &args) {
    Options opts(kInfo, args, {}, {}, 1);
    if (opts.stop()) return opts.exit_code();
    if (!opts.positional().empty()) return describe(opts.positional()[0]);

    VersionInfo v;
    const Z_STATUS s = Z_VersionInfo(&v, Z_VERSIONINFO_SIZE);
    if (s != Z_SUCCESS) return fail("version record", s);
    std::printf("%s\n  product level %" PRIu32 ", version %" PRIu32 ".%" PRIu32 ", built %s %s\n",
                v.ProductName, v.ProductLevel, v.MajorVersion, v.MinorVersion, v.BuildDate,
                v.BuildTime);
    std::printf("  record size %" PRIu32 " bytes\n\nStorage kinds:\n", Z_BITMAPHANDLE_SIZE);
    bool ok = true;
    // The call stands left of && so that a failed kind does not stop the remaining ones from being
    // tested.
    for (const Kind &k : kKinds) ok = round_trip(k) && ok;
    std::printf("\n%s\n", ok ? "all storage kinds round-tripped exactly" : "FAILURES above");
    return ok ? kExitOk : kExitFailure;
}

}  // namespace orva
