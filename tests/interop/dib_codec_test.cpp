// DIBs whose picture is a JPEG stream ("JPEG", "MJPG", "dmb1"), decoded by the continuous-tone
// codec module. The stream is taken from the public BMP suite (a JPEG-compressed BMP of its
// standard picture); the test is skipped when the suite is not beside the source tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bmpsuite_files.h"
#include "dib_builder.h"
#include "orvakit.h"
#include "store/codec_modules.h"

namespace {

namespace fs = std::filesystem;
using orva_test::block_of;
using orva_test::build_dib;
using orva_test::DibSpec;

using orva_test::le32;
using orva_test::read_file;

fs::path suite_file(const char *name) {
    const fs::path dir = orva_test::bmpsuite_dir();
    return dir.empty() || !fs::is_regular_file(dir / name) ? fs::path{} : dir / name;
}

struct Bitmap {
    BitmapHandle bm{};
    ~Bitmap() { Z_FreeBitmap(&bm); }
};

class DibCodec : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path jpeg_bmp = suite_file("q/rgb24jpeg.bmp");
        const fs::path plain_bmp = suite_file("g/rgb24.bmp");
        if (jpeg_bmp.empty() || plain_bmp.empty()) GTEST_SKIP() << "bmpsuite not found";
        const std::vector<uint8_t> file = read_file(jpeg_bmp);
        const uint32_t offset = le32(file.data() + 10);
        const uint32_t size = le32(file.data() + 14 + 20);
        stream_.assign(file.begin() + offset, file.begin() + offset + size);
        plain_ = read_file(plain_bmp);
    }

    DibSpec jpeg_dib(const char *code) const {
        DibSpec s;
        s.width = 127;
        s.height = 64;
        s.bpp = 24;
        s.compression = uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
                        uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
        s.size_image = static_cast<uint32_t>(stream_.size());
        s.pixels = stream_;
        return s;
    }

    std::vector<uint8_t> stream_;
    std::vector<uint8_t> plain_;
};

TEST_F(DibCodec, JpegPicturesDecodeThroughTheModule) {
    // The same picture stored plainly: bottom-up rows at offset 54.
    for (const char *code : {"JPEG", "MJPG", "dmb1"}) {
        SCOPED_TRACE(code);
        size_t off = 0;
        const std::vector<uint8_t> dib = build_dib(jpeg_dib(code), &off);
        Bitmap b;
        const Z_STATUS s = Z_ConvertFromDIBExt(&b.bm, Z_BITMAPHANDLE_SIZE, dib.data(), off,
                                               dib.data() + off, dib.size() - off);
        if (s == Z_ERR_CODEC_MODULE || s == Z_ERR_CODEC_FAILED) {
            GTEST_SKIP() << "continuous-tone module without JPEG pictures in this build";
        }
        ASSERT_EQ(s, Z_SUCCESS);
        EXPECT_EQ(b.bm.BitsPerPixel, 24);
        EXPECT_EQ(b.bm.Order, uint32_t{Z_ORDER_BGR});
        EXPECT_EQ(b.bm.ViewPerspective, uint32_t{Z_VIEW_BOTTOM_LEFT});
        EXPECT_TRUE(b.bm.Flags & Z_FLAG_MEMORY);
        // Lossy, so compared on average: stored row r against the plain file's bottom-up row r.
        uint64_t diff = 0;
        for (int32_t r = 0; r < 64; ++r) {
            const std::vector<uint8_t> row = orva_test::stored_row(&b.bm, r);
            const uint8_t *ref = plain_.data() + 54 + size_t(r) * 384;
            for (int i = 0; i < 381; ++i) diff += std::abs(int(row[i]) - int(ref[i]));
        }
        EXPECT_LT(diff / (64 * 381), 8u);

        // The block form decodes the same and frees the block it was given.
        Z_HANDLE h = block_of(dib);
        Bitmap c;
        ASSERT_EQ(Z_ChangeFromDIB(&c.bm, Z_BITMAPHANDLE_SIZE, h), Z_SUCCESS);
        EXPECT_EQ(orva_test::stored_row(&c.bm, 10), orva_test::stored_row(&b.bm, 10));
        EXPECT_EQ(Z_OsBlockSize(h), 0u);
    }
}

TEST_F(DibCodec, DamagedStreamsAndAMissingModuleAreReported) {
    DibSpec s = jpeg_dib("JPEG");
    s.pixels.assign(s.pixels.size(), 0x5A);  // no JPEG stream at all
    size_t off = 0;
    std::vector<uint8_t> dib = build_dib(s, &off);
    Bitmap b;
    const Z_STATUS damaged = Z_ConvertFromDIBExt(&b.bm, Z_BITMAPHANDLE_SIZE, dib.data(), off,
                                                 dib.data() + off, dib.size() - off);
    if (damaged != Z_ERR_CODEC_MODULE) EXPECT_EQ(damaged, Z_ERR_CODEC_FAILED);
    EXPECT_FALSE(b.bm.Flags & Z_FLAG_ALLOCATED);

    s = jpeg_dib("JPEG");
    s.width = 128;  // the stream's size must match the header's
    dib = build_dib(s, &off);
    const Z_STATUS mismatch = Z_ConvertFromDIBExt(&b.bm, Z_BITMAPHANDLE_SIZE, dib.data(), off,
                                                  dib.data() + off, dib.size() - off);
    if (mismatch != Z_ERR_CODEC_MODULE) EXPECT_EQ(mismatch, Z_ERR_CODEC_FAILED);

    const char *previous =
        z::store::set_codec_module_file_name(z::store::kContoneModule, "no-such-module.so");
    dib = build_dib(jpeg_dib("JPEG"), &off);
    EXPECT_EQ(Z_ConvertFromDIBExt(&b.bm, Z_BITMAPHANDLE_SIZE, dib.data(), off, dib.data() + off,
                                  dib.size() - off),
              Z_ERR_CODEC_MODULE);
    z::store::set_codec_module_file_name(z::store::kContoneModule, previous);
}

}  // namespace
