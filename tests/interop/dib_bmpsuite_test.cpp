// The public BMP test suite through Z_ConvertFromDIBExt: good and questionable files decode to
// the reference pictures or are refused with a status; bad files are refused or decoded without
// reading or writing out of bounds (the sanitizer builds catch that).
//
// The suite lives outside the repository, in shared/testdata/bmpsuite beside the clone (or beside
// its parent folder); the test is skipped when it is not there. Reference pictures are PNG files,
// compared when libpng is available.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef ORVA_TEST_HAVE_PNG
#include <png.h>
#endif

#include "bmpsuite_files.h"
#include "orvakit.h"

namespace {

namespace fs = std::filesystem;

using orva_test::le32;
using orva_test::read_file;

// A BMP file as a DIB: the header from byte 14 up to the pixel offset, the pixels from there on.
Z_STATUS decode_bmp(const std::vector<uint8_t> &file, BitmapHandle *bm) {
    if (file.size() < 18 || file[0] != 'B' || file[1] != 'M') return 0;
    size_t offset = le32(file.data() + 10);
    if (offset < 18 || offset > file.size()) offset = file.size();
    return Z_ConvertFromDIBExt(bm, Z_BITMAPHANDLE_SIZE, file.data() + 14, offset - 14,
                               file.data() + offset, file.size() - offset);
}

struct Expectation {
    const char *file;
    Z_STATUS status;
    const char *reference;  // picture to compare with (under the suite), or null
    int tolerance;          // per channel
};

// Tolerances: 16-bit pixels keep 5 bits per channel, widened by bit replication (the references
// scale or round: 1 apart for 5-bit channels, up to 5 where 5-6-5 drops the lowest green bit, up
// to 8 where narrower or wider channels pass through 5 bits). 32-bit channels of 7 or more bits
// are stretched by truncation, 11 bits keep their top 8: up to 2 apart.
const Expectation kSuite[] = {
    {"g/pal1.bmp", Z_SUCCESS, "ref/pal1.png", 0},
    {"g/pal1bg.bmp", Z_SUCCESS, "ref/pal1bg.png", 0},
    {"g/pal1wb.bmp", Z_SUCCESS, "ref/pal1wb.png", 0},
    {"g/pal4.bmp", Z_SUCCESS, "ref/pal4.png", 0},
    {"g/pal4gs.bmp", Z_SUCCESS, "ref/pal4gs.png", 0},
    {"g/pal4rle.bmp", Z_SUCCESS, "ref/pal4.png", 0},
    {"g/pal8-0.bmp", Z_SUCCESS, "ref/pal8-0.png", 0},
    {"g/pal8.bmp", Z_SUCCESS, "ref/pal8.png", 0},
    {"g/pal8gs.bmp", Z_SUCCESS, "ref/pal8gs.png", 0},
    {"g/pal8nonsquare.bmp", Z_SUCCESS, "ref/pal8nonsquare.png", 0},
    {"g/pal8os2.bmp", Z_SUCCESS, "ref/pal8os2.png", 0},
    {"g/pal8rle.bmp", Z_SUCCESS, "ref/pal8rle.png", 0},
    {"g/pal8topdown.bmp", Z_SUCCESS, "ref/pal8topdown.png", 0},
    {"g/pal8v4.bmp", Z_SUCCESS, "ref/pal8v4.png", 0},
    {"g/pal8v5.bmp", Z_SUCCESS, "ref/pal8v5.png", 0},
    {"g/pal8w124.bmp", Z_SUCCESS, "ref/pal8w124.png", 0},
    {"g/pal8w125.bmp", Z_SUCCESS, "ref/pal8w125.png", 0},
    {"g/pal8w126.bmp", Z_SUCCESS, "ref/pal8w126.png", 0},
    {"g/rgb16-565.bmp", Z_SUCCESS, "ref/rgb16-565.png", 5},
    {"g/rgb16-565pal.bmp", Z_SUCCESS, "ref/rgb16-565pal.png", 5},
    {"g/rgb16.bmp", Z_SUCCESS, "ref/rgb16.png", 1},
    {"g/rgb16bfdef.bmp", Z_SUCCESS, "ref/rgb16bfdef.png", 1},
    {"g/rgb24.bmp", Z_SUCCESS, "ref/rgb24.png", 0},
    {"g/rgb24pal.bmp", Z_SUCCESS, "ref/rgb24pal.png", 0},
    {"g/rgb32.bmp", Z_SUCCESS, "ref/rgb32.png", 0},
    {"g/rgb32bf.bmp", Z_SUCCESS, "ref/rgb24.png", 0},
    {"g/rgb32bfdef.bmp", Z_SUCCESS, "ref/rgb32bfdef.png", 0},

    {"q/pal1huffmsb.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},  // 64-byte header
    {"q/pal1p1.bmp", Z_SUCCESS, "ref/pal1p1.png", 0},
    {"q/pal2.bmp", Z_SUCCESS, "upstream-ref/pal2.png", 0},
    {"q/pal2color.bmp", Z_SUCCESS, "upstream-ref/pal2color.png", 0},
    {"q/pal4rlecut.bmp", Z_SUCCESS, "upstream-ref/pal4rlecut-0.png", 0},
    {"q/pal4rletrns.bmp", Z_SUCCESS, "upstream-ref/pal4rletrns-0.png", 0},
    {"q/pal8offs.bmp", Z_SUCCESS, "ref/pal8offs.png", 0},
    {"q/pal8os2-hs.bmp", Z_SUCCESS, "ref/pal8os2-hs.png", 0},
    {"q/pal8os2-sz.bmp", Z_SUCCESS, "ref/pal8os2-sz.png", 0},
    {"q/pal8os2sp.bmp", Z_SUCCESS, "ref/pal8os2sp.png", 0},
    {"q/pal8os2v2-16.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"q/pal8os2v2-40sz.bmp", Z_SUCCESS, "ref/pal8os2v2-40sz.png", 0},
    {"q/pal8os2v2-sz.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"q/pal8os2v2.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"q/pal8oversizepal.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},  // 300 colours at 8 bits
    {"q/pal8rlecut.bmp", Z_SUCCESS, "upstream-ref/pal8rlecut-0.png", 0},
    {"q/pal8rletrns.bmp", Z_SUCCESS, "upstream-ref/pal8rletrns-0.png", 0},
    {"q/rgb16-231.bmp", Z_SUCCESS, "upstream-ref/rgb16-231.png", 8},
    {"q/rgb16-3103.bmp", Z_SUCCESS, "upstream-ref/rgb16-3103.png", 8},
    {"q/rgb16faketrns.bmp", Z_SUCCESS, "ref/rgb16faketrns.png", 1},
    {"q/rgb24jpeg.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},  // compression 4
    {"q/rgb24largepal.bmp", Z_SUCCESS, "ref/rgb24largepal.png", 0},
    {"q/rgb24lprof.bmp", Z_SUCCESS, "ref/rgb24lprof.png", 0},
    {"q/rgb24png.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},    // compression 5
    {"q/rgb24rle24.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},  // 64-byte header
    {"q/rgb32-111110.bmp", Z_SUCCESS, "upstream-ref/rgb24.png", 2},
    {"q/rgb32-7187.bmp", Z_SUCCESS, "upstream-ref/rgb32-7187.png", 2},
    {"q/rgb32-xbgr.bmp", Z_SUCCESS, "ref/rgb32-xbgr.png", 0},
    {"q/rgb32fakealpha.bmp", Z_SUCCESS, "ref/rgb32fakealpha.png", 0},
    {"q/rgb32h52.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"q/rgba16-1924.bmp", Z_SUCCESS, "upstream-ref/rgba16-1924.png", 8},
    {"q/rgba16-4444.bmp", Z_SUCCESS, "upstream-ref/rgba16-4444.png", 8},
    {"q/rgba16-5551.bmp", Z_SUCCESS, "ref/rgba16-5551.png", 1},
    {"q/rgba32-1.bmp", Z_SUCCESS, "ref/rgba32-1.png", 0},
    {"q/rgba32-1010102.bmp", Z_SUCCESS, "upstream-ref/rgba32-1010102.png", 2},
    {"q/rgba32-2.bmp", Z_SUCCESS, "upstream-ref/rgba32.png", 0},
    {"q/rgba32-61754.bmp", Z_SUCCESS, "upstream-ref/rgba32-61754.png", 2},
    {"q/rgba32-81284.bmp", Z_SUCCESS, "upstream-ref/rgba32-81284.png", 2},
    {"q/rgba32abf.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},  // compression 6
    {"q/rgba32h56.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"q/rgba64.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},

    {"b/badbitcount.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"b/badbitssize.bmp", Z_SUCCESS, nullptr, 0},  // the image size is not used for plain rows
    {"b/baddens1.bmp", Z_SUCCESS, nullptr, 0},
    {"b/baddens2.bmp", Z_SUCCESS, nullptr, 0},
    {"b/badfilesize.bmp", Z_SUCCESS, nullptr, 0},  // the file header's size is not read
    {"b/badheadersize.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"b/badpalettesize.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"b/badplanes.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"b/badrle.bmp", Z_SUCCESS, nullptr, 0},  // overruns clipped
    {"b/badrle4.bmp", Z_SUCCESS, nullptr, 0},
    {"b/badrle4bis.bmp", Z_SUCCESS, nullptr, 0},
    {"b/badrle4ter.bmp", Z_SUCCESS, nullptr, 0},
    {"b/badrlebis.bmp", Z_SUCCESS, nullptr, 0},
    {"b/badrleter.bmp", Z_SUCCESS, nullptr, 0},
    {"b/badwidth.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"b/pal8badindex.bmp", Z_SUCCESS, nullptr, 0},  // missing entries read as zero
    {"b/reallybig.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},
    {"b/rgb16-880.bmp", Z_ERR_INVALID_FORMAT, nullptr, 0},  // zero blue mask
    {"b/rletopdown.bmp", Z_SUCCESS, nullptr, 0},
    {"b/shortfile.bmp", Z_ERR_CORRUPT_DATA, nullptr, 0},
};

// The bitmap as displayed, 8-bit red, green, blue per pixel, top row first.
std::vector<uint8_t> displayed_rgb(BitmapHandle *bm) {
    const int32_t w = bm->Width, h = bm->Height;
    std::vector<uint8_t> row(Z_CalcConvertSize(w, bm->BitsPerPixel, w, 24)), out;
    const int32_t locked = Z_LockBitmap(bm);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t stored = bm->ViewPerspective == Z_VIEW_BOTTOM_LEFT ? h - 1 - y : y;
        Z_GetBitmapRow(bm, row.data(), stored, bm->BytesPerLine);
        Z_ConvertBuffer(row.data(), w, bm->BitsPerPixel, 24, static_cast<int32_t>(bm->Order),
                        Z_ORDER_BGR, bm->Palette, nullptr);
        for (int32_t x = 0; x < w; ++x)
            out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    Z_UnlockBitmap(bm, locked);
    return out;
}

#ifdef ORVA_TEST_HAVE_PNG
// RGBA, 8 bits per channel, top row first, as stored (no gamma correction: the pictures are
// compared sample for sample); empty when the file cannot be read.
std::vector<uint8_t> read_png(const fs::path &p, int32_t *w, int32_t *h) {
    FILE *f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) return {};
    std::vector<uint8_t> pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_set_expand(png);  // palette and low-bit gray to 8 bits, tRNS to alpha
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        *w = static_cast<int32_t>(png_get_image_width(png, info));
        *h = static_cast<int32_t>(png_get_image_height(png, info));
        pixels.resize(size_t(*w) * size_t(*h) * 4);
        std::vector<png_bytep> rows(static_cast<size_t>(*h));
        for (int32_t y = 0; y < *h; ++y) rows[y] = pixels.data() + size_t(y) * size_t(*w) * 4;
        png_read_image(png, rows.data());
    } else {
        pixels.clear();
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    std::fclose(f);
    return pixels;
}

// Largest channel difference over the pixels the reference shows (alpha > 0).
int max_difference(const std::vector<uint8_t> &ours, const std::vector<uint8_t> &ref) {
    int worst = 0;
    for (size_t i = 0, n = ours.size() / 3; i < n; ++i) {
        if (ref[4 * i + 3] == 0) continue;
        for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, std::abs(ours[3 * i + c] - ref[4 * i + c]));
        }
    }
    return worst;
}
#endif

TEST(DibBmpSuite, EveryFileBehavesAsExpected) {
    const fs::path dir = orva_test::bmpsuite_dir();
    if (dir.empty()) GTEST_SKIP() << "shared/testdata/bmpsuite not found beside the source tree";
    for (const Expectation &e : kSuite) {
        SCOPED_TRACE(e.file);
        const std::vector<uint8_t> file = read_file(dir / e.file);
        ASSERT_FALSE(file.empty());
        BitmapHandle bm{};
        ASSERT_EQ(decode_bmp(file, &bm), e.status);
        if (e.status != Z_SUCCESS) {
            EXPECT_FALSE(bm.Flags & Z_FLAG_ALLOCATED);
            continue;
        }
        const std::vector<uint8_t> ours = displayed_rgb(&bm);
#ifdef ORVA_TEST_HAVE_PNG
        if (e.reference != nullptr) {
            int32_t w = 0, h = 0;
            const std::vector<uint8_t> ref = read_png(dir / e.reference, &w, &h);
            ASSERT_FALSE(ref.empty()) << e.reference;
            ASSERT_EQ(w, bm.Width);
            ASSERT_EQ(h, bm.Height);
            EXPECT_LE(max_difference(ours, ref), e.tolerance) << e.reference;
        }
#endif
        Z_FreeBitmap(&bm);
    }
#ifndef ORVA_TEST_HAVE_PNG
    std::printf("note: built without libpng, decodes not compared with the reference pictures\n");
#endif
}

// Every file of the suite is listed above, so a new file cannot slip through untested.
TEST(DibBmpSuite, TableCoversTheSuite) {
    const fs::path dir = orva_test::bmpsuite_dir();
    if (dir.empty()) GTEST_SKIP() << "shared/testdata/bmpsuite not found beside the source tree";
    size_t files = 0;
    for (const char *sub : {"g", "q", "b"}) {
        for (const auto &entry : fs::directory_iterator(dir / sub)) {
            if (entry.path().extension() != ".bmp") continue;
            ++files;
            const std::string name = std::string(sub) + "/" + entry.path().filename().string();
            bool listed = false;
            for (const Expectation &e : kSuite) listed = listed || name == e.file;
            EXPECT_TRUE(listed) << name;
        }
    }
    EXPECT_EQ(files, std::size(kSuite));
}

}  // namespace
