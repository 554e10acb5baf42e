// Picture files: BMP through the library's DIB exchange; PNG, JPEG and TIFF through the system's
// codec libraries when the build found them (ORVA_HAVE_PNG, ORVA_HAVE_JPEG, ORVA_HAVE_TIFF).
#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "picture.h"

#if ORVA_HAVE_PNG
#include <png.h>
#endif
#if ORVA_HAVE_JPEG
#include <jpeglib.h>
#endif
#if ORVA_HAVE_TIFF
#include <tiffio.h>
#endif

namespace orva {
namespace {

// Loads and saves picture files through one pair of entry points. load_picture picks a loader from
// the file's first bytes, while save_picture picks a writer from the name's extension. The PNG,
// JPEG and TIFF loaders decode pixels, create a bitmap in the caller's Picture and store it row by
// row; the BMP pair exchanges whole blocks with the library instead. The PNG, JPEG and TIFF
// writers first call prepare, which settles on one of six row layouts, converting when needed.
// Results are Z_ status codes, with a text in detail for some failures.
bool read_file(const std::string &path, std::vector<uint8_t> &data) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t chunk[65536];
    size_t n;
    // Appends to data, so the caller passes an empty vector. A count of zero means either the end
    // of the file or an error, and ferror below tells them apart.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// Reads four bytes as a little-endian number whatever the machine's own byte order. The last byte
// is cast first because 0x80 or more shifted left by 24 does not fit a signed int. The bytes 36 04
// 00 00 give 0x436, or 1078.
uint32_t le32(const uint8_t *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t load_bmp(const std::string &path, Picture &out, std::string *detail) {
    std::vector<uint8_t> file;
    if (!read_file(path, file)) return Z_ERR_FILE_READ;
    if (file.size() < 18 || file[0] != 'B' || file[1] != 'M') return Z_ERR_INVALID_FORMAT;
    const uint32_t offset = le32(&file[10]);
    // Checking the offset against both ends keeps the two lengths passed below from wrapping
    // around, since they are unsigned differences.
    if (offset < 18 || offset > file.size()) {
        *detail = "pixel offset outside the file";
        return Z_ERR_CORRUPT_DATA;
    }
    out.reset();
    // The library gets the file in two parts: what lies between the 14-byte file header and the
    // pixels, and the pixels themselves. With an offset of 1078 the first part is 1064 bytes, a
    // 40-byte header and 256 palette entries of 4 bytes.
    const Z_STATUS s = Z_ConvertFromDIBExt(out.get(), Z_BITMAPHANDLE_SIZE, file.data() + 14,
                                           offset - 14, file.data() + offset, file.size() - offset);
    if (s == Z_SUCCESS) out.adopt();
    return s;
}

int32_t save_bmp(BitmapHandle &bm, const std::string &path) {
    // The handle belongs to this function, and each path after the null check ends at
    // Z_OsBlockFree. status starts as a write failure, so a block that cannot be locked or is
    // shorter than a 40-byte header reports that as well.
    const Z_HANDLE dib = Z_ConvertToDIB(&bm, 0);
    if (dib == 0) return Z_ERR_INVALID_BITMAP;
    const uint32_t size = Z_OsBlockSize(dib);
    const auto *p = static_cast<const uint8_t *>(Z_OsBlockLock(dib));
    int32_t status = Z_ERR_FILE_WRITE;
    if (p != nullptr && size >= 40) {
        const uint32_t header = le32(p);
        const uint32_t bits = p[14] | (p[15] << 8);
        const uint32_t compression = le32(p + 16);
        uint32_t colors = le32(p + 32);
        // A colour count of zero means the full palette for the depth: 256 entries for 8 bits, 16
        // for 4. Above 8 bits, zero means no palette.
        if (colors == 0 && bits <= 8) colors = 1u << bits;
        // Compression 3 is bit fields. After a 40-byte header the three 4-byte colour masks follow
        // separately and push the pixels back by 12 bytes; larger headers contain the masks.
        const uint32_t masks = compression == 3 && header == 40 ? 12 : 0;
        // An 8-bit picture with a 40-byte header, no masks and 256 colours has its pixels at 14 +
        // 40 + 0 + 1024 = 1078.
        const uint32_t offset = 14 + header + masks + 4 * colors;
        uint8_t head[14] = {'B', 'M'};
        const uint32_t total = 14 + size;
        for (int i = 0; i < 4; ++i) {
            head[2 + i] = static_cast<uint8_t>(total >> (8 * i));
            head[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
        }
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f != nullptr) {
            const bool ok = std::fwrite(head, 1, 14, f) == 14 && std::fwrite(p, 1, size, f) == size;
            // fclose runs whether or not the writes worked, and its result counts, because
            // buffered data may fail to reach the disk as late as this.
            if (std::fclose(f) == 0 && ok) status = Z_SUCCESS;
        }
    }
    Z_OsBlockFree(dib);
    return status;
}

// How a prepared bitmap's rows are laid out for the codec libraries.
enum class Rows { Bits1, Gray8, Bgr24, Rgb24, Bgra32, Rgba32 };

bool is_black(const PaletteEntry &e) {
    return e.Red == 0 && e.Green == 0 && e.Blue == 0;
}
bool is_white(const PaletteEntry &e) {
    return e.Red == 255 && e.Green == 255 && e.Blue == 255;
}

// Stops at the first fourth byte that is not zero. A 32-bit bitmap whose fourth bytes are all zero
// counts as having no alpha, so prepare converts it to 24 bits instead of writing a fully
// transparent picture. A row that cannot be read gives false too. The bitmap must have 32 bits per
// pixel, as the index steps by 4.
bool has_alpha(BitmapHandle &bm) {
    std::vector<uint8_t> row(bm.BytesPerLine);
    for (int32_t y = 0; y < bm.Height; ++y) {
        if (Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine) < 0) return false;
        for (int32_t x = 0; x < bm.Width; ++x) {
            if (row[4 * x + 3] != 0) return true;
        }
    }
    return false;
}

// The bitmap to write, in a layout the codecs take: the source itself or a converted copy in
// `scratch`. `displayed` applies the view perspective.
int32_t prepare(BitmapHandle &bm, bool displayed, Picture &scratch, BitmapHandle **use,
                Rows *rows) {
    // cur moves from the source to whatever replaces it. When the result lies in scratch, the
    // caller has to keep scratch alive for as long as it uses the returned pointer.
    BitmapHandle *cur = &bm;
    // Done first, so that the layout choice below sees the turned bitmap. save_tiff passes false
    // because it stores the perspective in the orientation tag instead.
    if (displayed && cur->ViewPerspective != Z_VIEW_TOP_LEFT) {
        const Z_STATUS s =
            Z_ChangeBitmapViewPerspective(scratch.get(), cur, Z_BITMAPHANDLE_SIZE, Z_VIEW_TOP_LEFT);
        if (s != Z_SUCCESS) return s;
        scratch.adopt();
        cur = scratch.get();
    }
    const bool palette = cur->Palette != nullptr && cur->Colors > 0;
    if (cur->BitsPerPixel == 1 && palette && cur->Colors >= 2 &&
        ((is_black(cur->Palette[0]) && is_white(cur->Palette[1])) ||
         (is_white(cur->Palette[0]) && is_black(cur->Palette[1])))) {
        *rows = Rows::Bits1;
    } else if (cur->BitsPerPixel == 8 && palette && cur->Colors == 256 &&
               Z_IsGrayScalePalette(cur->Palette, cur->Colors) == Z_PALETTE_GRAY_FROM_BLACK) {
        *rows = Rows::Gray8;
    } else if (cur->BitsPerPixel == 24 && cur->Order == Z_ORDER_BGR) {
        *rows = Rows::Bgr24;
    } else if (cur->BitsPerPixel == 24 && cur->Order == Z_ORDER_RGB) {
        *rows = Rows::Rgb24;
    } else if (cur->BitsPerPixel == 32 &&
               (cur->Order == Z_ORDER_BGR || cur->Order == Z_ORDER_RGB) && has_alpha(*cur)) {
        *rows = cur->Order == Z_ORDER_BGR ? Rows::Bgra32 : Rows::Rgba32;
    } else {
        // This branch takes the rest: colour palettes, other gray ramps, other channel orders and
        // 32 bits without alpha. The result needs a Picture of its own, since cur may already be
        // scratch, the turned bitmap being read here. Once the conversion is done, scratch takes
        // the result over and cur is set again.
        Picture converted;
        const Z_STATUS s =
            Z_ColorResBitmap(cur, converted.get(), Z_BITMAPHANDLE_SIZE, 24, Z_COLORRES_ORDER_BGR,
                             nullptr, nullptr, 0, nullptr, nullptr);
        if (s != Z_SUCCESS) return s;
        converted.adopt();
        scratch.take(converted);
        cur = scratch.get();
        *rows = Rows::Bgr24;
    }
    *use = cur;
    return Z_SUCCESS;
}

// Row y of a prepared bitmap as 8-bit gray (1-bit rows expanded, white = 255).
void gray_row(BitmapHandle &bm, Rows rows, int32_t y, std::vector<uint8_t> &raw, uint8_t *out) {
    Z_GetBitmapRow(&bm, raw.data(), y, bm.BytesPerLine);
    if (rows == Rows::Gray8) {
        std::memcpy(out, raw.data(), bm.Width);
        return;
    }
    // This is the gray value of a set bit, and 255 minus it that of a clear bit, so either palette
    // order comes out right. prepare has made sure that a Bits1 palette starts with black and
    // white.
    const uint8_t one = is_white(bm.Palette[1]) ? 255 : 0;
    for (int32_t x = 0; x < bm.Width; ++x) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 7 - 2 = 5.
        out[x] = (raw[x / 8] >> (7 - x % 8)) & 1 ? one : static_cast<uint8_t>(255 - one);
    }
}

#if ORVA_HAVE_PNG
int32_t load_png(const std::string &path, Picture &out, std::string *detail) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        *detail = image.message;
        return Z_ERR_INVALID_FORMAT;
    }
    int32_t bits;
    uint32_t order = Z_ORDER_BGR;
    // The output format is chosen before the buffer is sized, because PNG_IMAGE_SIZE and the row
    // stride are computed from image.format. Alpha is tested first, so gray with alpha becomes
    // BGRA. The three formats have 8-bit channels, and libpng converts 16-bit and palette files to
    // them.
    if ((image.format & PNG_FORMAT_FLAG_ALPHA) != 0) {
        image.format = PNG_FORMAT_BGRA, bits = 32;
    } else if ((image.format & PNG_FORMAT_FLAG_COLOR) == 0) {
        image.format = PNG_FORMAT_GRAY, bits = 0, order = 0;
    } else {
        image.format = PNG_FORMAT_BGR, bits = 24;
    }
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        *detail = image.message;
        png_image_free(&image);
        return Z_ERR_CORRUPT_DATA;
    }
    out.reset();
    const Z_STATUS s = Z_CreateBitmap(
        out.get(), Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, static_cast<int32_t>(image.width),
        static_cast<int32_t>(image.height), bits, order, nullptr, Z_VIEW_TOP_LEFT, nullptr, 0);
    if (s != Z_SUCCESS) return s;
    out.adopt();
    const size_t stride = PNG_IMAGE_ROW_STRIDE(image);
    // BytesPerLine may exceed the packed PNG row, so each row passes through a buffer of the
    // bitmap's own row length.
    std::vector<uint8_t> row(out->BytesPerLine);
    for (uint32_t y = 0; y < image.height; ++y) {
        std::memcpy(row.data(), pixels.data() + y * stride, stride);
        const Z_STATUS put =
            Z_PutBitmapRow(out.get(), row.data(), static_cast<int32_t>(y), out->BytesPerLine);
        if (put < 0) return put;
    }
    return Z_SUCCESS;
}

int32_t save_png(BitmapHandle &bm, const std::string &path, std::string *detail) {
    Picture scratch;
    BitmapHandle *use = nullptr;
    Rows rows;
    // The view perspective is applied to the pixels here, as png_image has no field to carry it.
    const int32_t s = prepare(bm, true, scratch, &use, &rows);
    if (s != Z_SUCCESS) return s;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(use->Width);
    image.height = static_cast<png_uint_32>(use->Height);
    size_t channels = 3;
    switch (rows) {
        case Rows::Bits1:
        case Rows::Gray8:
            image.format = PNG_FORMAT_GRAY, channels = 1;
            break;
        case Rows::Bgr24:
            image.format = PNG_FORMAT_BGR;
            break;
        case Rows::Rgb24:
            image.format = PNG_FORMAT_RGB;
            break;
        case Rows::Bgra32:
            image.format = PNG_FORMAT_BGRA, channels = 4;
            break;
        case Rows::Rgba32:
            image.format = PNG_FORMAT_RGBA, channels = 4;
            break;
    }
    // Channels are one byte wide, so a row of 100 BGR pixels takes 300 bytes. 1-bit rows count as
    // one channel because gray_row expands them to a byte per pixel.
    const size_t stride = channels * image.width;
    std::vector<uint8_t> pixels(stride * image.height);
    std::vector<uint8_t> raw(use->BytesPerLine);
    for (int32_t y = 0; y < use->Height; ++y) {
        uint8_t *dst = pixels.data() + y * stride;
        if (rows == Rows::Bits1 || rows == Rows::Gray8) {
            gray_row(*use, rows, y, raw, dst);
        } else {
            Z_GetBitmapRow(use, raw.data(), y, use->BytesPerLine);
            std::memcpy(dst, raw.data(), stride);
        }
    }
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) == 0) {
        *detail = image.message;
        return Z_ERR_FILE_WRITE;
    }
    return Z_SUCCESS;
}
#endif

#if ORVA_HAVE_JPEG
// mgr has to stay the first member: libjpeg holds a pointer to it alone, and jpeg_fail casts that
// pointer back to the whole struct to reach jump and message.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, and its default ends the process. This one
// formats the message into JpegError and jumps to the setjmp in load_jpeg or save_jpeg, which must
// have run before any libjpeg call that can fail.
extern "C" void jpeg_fail(j_common_ptr cinfo) {
    auto *err = reinterpret_cast<JpegError *>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (a stream that ends early, say) are not printed; a decode that fails says why.
extern "C" void jpeg_silent(j_common_ptr) {}

int32_t load_jpeg(const std::string &path, Picture &out, std::string *detail) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return Z_ERR_FILE_READ;
    // Zeroing cinfo lets the recovery branch call jpeg_destroy_decompress even when
    // jpeg_create_decompress itself failed, since destroying skips a null memory manager.
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.output_message = jpeg_silent;
    static std::vector<uint8_t> row;  // outlives a longjmp
    // setjmp returns 0 now and 1 after jpeg_fail jumps back. The jump skips the rest of the
    // function, so the decoder and the file are both released here.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        *detail = err.message;
        return Z_ERR_CORRUPT_DATA;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    // This has to sit between jpeg_read_header, which fills in a default, and
    // jpeg_start_decompress, which acts on it. Gray files stay gray; the rest are requested as
    // BGR, a libjpeg-turbo extension that matches Z_ORDER_BGR without swapping bytes.
    cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    out.reset();
    Z_STATUS s = Z_CreateBitmap(out.get(), Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL,
                                static_cast<int32_t>(cinfo.output_width),
                                static_cast<int32_t>(cinfo.output_height), gray ? 0 : 24,
                                gray ? 0 : Z_ORDER_BGR, nullptr, Z_VIEW_TOP_LEFT, nullptr, 0);
    if (s == Z_SUCCESS) {
        out.adopt();
        // Unit 1 is dots per inch and unit 2 dots per centimetre. The latter is scaled by 2.54 in
        // integers with rounding: 118 gives (29972 + 50) / 100 = 300. For other units the
        // resolution stays as created.
        if (cinfo.density_unit == 1 && cinfo.X_density > 0) {
            out->XResolution = cinfo.X_density, out->YResolution = cinfo.Y_density;
        } else if (cinfo.density_unit == 2 && cinfo.X_density > 0) {
            out->XResolution = (cinfo.X_density * 254 + 50) / 100;
            out->YResolution = (cinfo.Y_density * 254 + 50) / 100;
        }
        row.assign(out->BytesPerLine, 0);
        while (s == Z_SUCCESS && cinfo.output_scanline < cinfo.output_height) {
            const int32_t y = static_cast<int32_t>(cinfo.output_scanline);
            JSAMPROW p = row.data();
            jpeg_read_scanlines(&cinfo, &p, 1);
            if (Z_PutBitmapRow(out.get(), row.data(), y, out->BytesPerLine) < 0)
                s = Z_ERR_FILE_READ;
        }
        // Finishing belongs to a complete read: with rows still pending, libjpeg would raise an
        // error. After a failed store, destroying the decoder is enough.
        if (s == Z_SUCCESS) jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return s;
}

int32_t save_jpeg(BitmapHandle &bm, const std::string &path, std::string *detail) {
    Picture scratch;
    // The prepared bitmap stays in memory that libjpeg can see, so a longjmp cannot clobber it.
    struct Job {
        BitmapHandle *use = nullptr;
        Rows rows = Rows::Bgr24;
    } job;
    const int32_t s = prepare(bm, true, scratch, &job.use, &job.rows);
    if (s != Z_SUCCESS) return s;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return Z_ERR_FILE_WRITE;
    jpeg_compress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.output_message = jpeg_silent;
    cinfo.client_data = &job;
    static std::vector<uint8_t> raw, line;  // outlive a longjmp
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(f);
        *detail = err.message;
        return Z_ERR_FILE_WRITE;
    }
    jpeg_create_compress(&cinfo);
    BitmapHandle *use = job.use;
    const Rows rows = job.rows;
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(use->Width);
    cinfo.image_height = static_cast<JDIMENSION>(use->Height);
    const bool gray = rows == Rows::Bits1 || rows == Rows::Gray8;
    // JPEG has no alpha, so four-byte rows are passed with the fourth byte as filler, and the BGRX
    // and RGBX colour spaces make libjpeg skip it.
    cinfo.input_components = gray ? 1 : (rows == Rows::Bgr24 || rows == Rows::Rgb24 ? 3 : 4);
    cinfo.in_color_space = gray                   ? JCS_GRAYSCALE
                           : rows == Rows::Bgr24  ? JCS_EXT_BGR
                           : rows == Rows::Rgb24  ? JCS_RGB
                           : rows == Rows::Bgra32 ? JCS_EXT_BGRX
                                                  : JCS_EXT_RGBX;
    // jpeg_set_defaults reads in_color_space, so it follows the lines above. It also resets
    // quality and density, so those are set after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.density_unit = 1;
    // The density fields are 16 bits wide, so the resolution is clamped: 0 becomes 1 and 70000
    // becomes 65535.
    cinfo.X_density = static_cast<UINT16>(std::clamp(use->XResolution, 1, 65535));
    cinfo.Y_density = static_cast<UINT16>(std::clamp(use->YResolution, 1, 65535));
    jpeg_start_compress(&cinfo, TRUE);
    raw.assign(use->BytesPerLine, 0);
    line.assign(static_cast<size_t>(use->Width) * 4 + 4, 0);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int32_t y = static_cast<int32_t>(cinfo.next_scanline);
        if (gray) {
            gray_row(*use, rows, y, raw, line.data());
        } else {
            Z_GetBitmapRow(use, raw.data(), y, use->BytesPerLine);
            // Copies the shorter of the two lengths, so that neither the raw row nor the line
            // buffer is overrun.
            std::memcpy(line.data(), raw.data(),
                        line.size() < raw.size() ? line.size() : raw.size());
        }
        JSAMPROW p = line.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0 ? Z_SUCCESS : Z_ERR_FILE_WRITE;
}
#endif

#if ORVA_HAVE_TIFF
thread_local std::string tiff_message;

// Keeps the latest libtiff error as text, cut to 511 characters, in place of libtiff's own
// printing. load_tiff and save_tiff clear the message before opening, so an old error is not
// reported for a new file.
extern "C" void tiff_error(const char *module, const char *fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    tiff_message = text;
}

// Stored rows read as they are: 1-bit and 8-bit gray, 8-bit palette and 8-bit RGB strips.
int32_t load_tiff_rows(TIFF *tif, uint32_t w, uint32_t h, uint16_t bps, uint16_t spp,
                       uint16_t photometric, uint16_t orientation, Picture &out) {
    int32_t bits = spp == 3 ? 24 : bps;
    uint32_t order = spp == 3 ? Z_ORDER_RGB : 0;
    std::vector<PaletteEntry> palette;
    if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r, *g, *b;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) == 0) return Z_ERR_INVALID_FORMAT;
        // Colour map entries have 16 bits and the high byte is kept, so 0xFFFF becomes 255.
        // PaletteEntry is filled in the order blue, green, red. Entries past 1 << bps stay zero: a
        // 4-bit file fills 16 of the 256.
        palette.resize(256);
        for (uint32_t i = 0; i < (1u << bps); ++i) {
            palette[i] = {static_cast<uint8_t>(b[i] >> 8), static_cast<uint8_t>(g[i] >> 8),
                          static_cast<uint8_t>(r[i] >> 8), 0};
        }
    } else if (spp == 1) {
        const uint32_t n = 1u << bps;
        palette.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            // Spreads the gray levels evenly over 0 to 255. At 1 bit n is 2, giving 0 and 255; at
            // 8 bits n is 256 and the level equals the index. For white-is-zero files the palette
            // is inverted and the row bytes stay as they are.
            uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
            if (photometric == PHOTOMETRIC_MINISWHITE) v = static_cast<uint8_t>(255 - v);
            palette[i] = {v, v, v, 0};
        }
    }
    out.reset();
    const Z_STATUS s =
        Z_CreateBitmap(out.get(), Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, static_cast<int32_t>(w),
                       static_cast<int32_t>(h), bits, order,
                       palette.empty() ? nullptr : palette.data(), orientation, nullptr, 0);
    if (s != Z_SUCCESS) return s;
    out.adopt();
    // Long enough for both sides: libtiff writes TIFFScanlineSize bytes, and Z_PutBitmapRow is
    // given BytesPerLine.
    std::vector<uint8_t> row(std::max<size_t>(out->BytesPerLine, TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) return Z_ERR_CORRUPT_DATA;
        const Z_STATUS put =
            Z_PutBitmapRow(out.get(), row.data(), static_cast<int32_t>(y), out->BytesPerLine);
        if (put < 0) return put;
    }
    return Z_SUCCESS;
}

// Anything else through the RGBA reader, rows in the file's own order.
int32_t load_tiff_rgba(TIFF *tif, uint32_t w, uint32_t h, uint16_t orientation, Picture &out) {
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    const int req = orientation <= 4 ? orientation : ORIENTATION_TOPLEFT;
    if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), req, 0) == 0) return Z_ERR_CORRUPT_DATA;
    out.reset();
    const Z_STATUS s =
        Z_CreateBitmap(out.get(), Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, static_cast<int32_t>(w),
                       static_cast<int32_t>(h), 32, Z_ORDER_RGB, nullptr, orientation, nullptr, 0);
    if (s != Z_SUCCESS) return s;
    out.adopt();
    std::vector<uint8_t> row(out->BytesPerLine);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // libtiff packs each pixel into a 32-bit word; the TIFFGet macros extract channels by
            // value, so the result does not depend on the machine's byte order.
            const uint32_t p = raster[static_cast<size_t>(y) * w + x];
            row[4 * x + 0] = static_cast<uint8_t>(TIFFGetR(p));
            row[4 * x + 1] = static_cast<uint8_t>(TIFFGetG(p));
            row[4 * x + 2] = static_cast<uint8_t>(TIFFGetB(p));
            row[4 * x + 3] = static_cast<uint8_t>(TIFFGetA(p));
        }
        const Z_STATUS put =
            Z_PutBitmapRow(out.get(), row.data(), static_cast<int32_t>(y), out->BytesPerLine);
        if (put < 0) return put;
    }
    return Z_SUCCESS;
}

int32_t load_tiff(const std::string &path, Picture &out, std::string *detail) {
    TIFFSetErrorHandler(tiff_error);
    TIFFSetWarningHandler(nullptr);
    tiff_message.clear();
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
        *detail = tiff_message;
        return Z_ERR_INVALID_FORMAT;
    }
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT, unit = RESUNIT_INCH;
    float xres = 0, yres = 0;
    // TIFFGetField leaves the variable alone when the tag is missing, so the initial values above
    // serve as fallbacks. The Defaulted form supplies the TIFF default instead.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    if (orientation < 1 || orientation > 8) orientation = ORIENTATION_TOPLEFT;
    int32_t s;
    // Width and height are unsigned in the file but int32_t in the bitmap, so larger values are
    // refused before the casts.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
        s = Z_ERR_INVALID_FORMAT;
    } else {
        const bool gray =
            spp == 1 &&
            (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
            (bps == 1 || bps == 8);
        const bool indexed = spp == 1 && photometric == PHOTOMETRIC_PALETTE && bps <= 8;
        const bool rgb = spp == 3 && photometric == PHOTOMETRIC_RGB && bps == 8;
        // The row reader takes untiled files with interleaved samples in one of three pixel kinds.
        // Tiles, separate planes, CMYK, 16-bit samples or an alpha channel lead to the RGBA
        // reader.
        if (!TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG && (gray || indexed || rgb)) {
            s = load_tiff_rows(tif, w, h, bps, spp, photometric, orientation, out);
        } else {
            s = load_tiff_rgba(tif, w, h, orientation, out);
        }
    }
    if (s == Z_SUCCESS && xres > 0 && yres > 0) {
        // Dots per centimetre become dots per inch: 118.11 * 2.54 + 0.5 truncates to 300. Both
        // values must be positive, so a file that lacks one keeps the resolution the bitmap was
        // created with.
        const float scale = unit == RESUNIT_CENTIMETER ? 2.54f : 1.0f;
        out->XResolution = static_cast<int32_t>(xres * scale + 0.5f);
        out->YResolution = static_cast<int32_t>(yres * scale + 0.5f);
    }
    if (s != Z_SUCCESS) *detail = tiff_message;
    TIFFClose(tif);
    return s;
}

int32_t save_tiff(BitmapHandle &bm, const std::string &path, std::string *detail) {
    Picture scratch;
    BitmapHandle *use = nullptr;
    Rows rows;
    const int32_t s = prepare(bm, false, scratch, &use, &rows);
    if (s != Z_SUCCESS) return s;
    TIFFSetErrorHandler(tiff_error);
    TIFFSetWarningHandler(nullptr);
    tiff_message.clear();
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) {
        *detail = tiff_message;
        return Z_ERR_FILE_WRITE;
    }
    const bool bits1 = rows == Rows::Bits1;
    const uint16_t spp =
        bits1 || rows == Rows::Gray8 ? 1 : (rows == Rows::Bgra32 || rows == Rows::Rgba32 ? 4 : 3);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(use->Width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(use->Height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits1 ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(use->ViewPerspective));
    if (bits1) {
        // The tag follows the palette, so the bits can be written unchanged in either polarity.
        // Group 4 compression handles 1-bit data only, hence LZW in the other branch.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     is_black(use->Palette[0]) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        if (spp == 4) {
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
    }
    // libtiff works out the default strip from the scanline size, so width, depth and samples have
    // to be set before this call.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(use->XResolution));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(use->YResolution));
    std::vector<uint8_t> row(use->BytesPerLine);
    int32_t status = Z_SUCCESS;
    for (int32_t y = 0; y < use->Height && status == Z_SUCCESS; ++y) {
        Z_GetBitmapRow(use, row.data(), y, use->BytesPerLine);
        if (rows == Rows::Bgr24 || rows == Rows::Bgra32) {
            const int32_t step = rows == Rows::Bgr24 ? 3 : 4;
            // TIFF stores red first, so bytes 0 and 2 change places in each pixel while green and
            // alpha stay. The swap works on the fetched row, which is refilled on each pass.
            for (int32_t x = 0; x < use->Width; ++x) std::swap(row[step * x], row[step * x + 2]);
        }
        if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) {
            status = Z_ERR_FILE_WRITE;
        }
    }
    TIFFClose(tif);
    if (status != Z_SUCCESS) *detail = tiff_message;
    return status;
}
#endif

// Matches the signature at the start of the file; eight bytes cover the longest one, PNG's. n is
// checked first, so a short file is not compared against the zero fill. A file that cannot be
// opened gives Unknown, the same as unfamiliar content.
Format sniff(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return Format::Unknown;
    uint8_t m[8] = {};
    const size_t n = std::fread(m, 1, sizeof m, f);
    std::fclose(f);
    if (n >= 2 && m[0] == 'B' && m[1] == 'M') return Format::Bmp;
    if (n >= 8 && std::memcmp(m, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
    if (n >= 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF) return Format::Jpeg;
    if (n >= 4 && (std::memcmp(m, "II*\0", 4) == 0 || std::memcmp(m, "MM\0*", 4) == 0)) {
        return Format::Tiff;
    }
    return Format::Unknown;
}

}  // namespace

Format format_of_name(const std::string &path) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means that the dot belongs to a folder name: "out.d/picture" has
    // no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return Format::Unknown;
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "bmp" || ext == "dib") return Format::Bmp;
    if (ext == "png") return Format::Png;
    if (ext == "jpg" || ext == "jpeg") return Format::Jpeg;
    if (ext == "tif" || ext == "tiff") return Format::Tiff;
    return Format::Unknown;
}

// The ORVA_HAVE_ macros are used as values here and not just in #if, so the build has to define
// each as a number, with 0 for a missing codec.
bool format_available(Format format) {
    switch (format) {
        case Format::Bmp:
            return true;
        case Format::Png:
            return ORVA_HAVE_PNG != 0;
        case Format::Jpeg:
            return ORVA_HAVE_JPEG != 0;
        case Format::Tiff:
            return ORVA_HAVE_TIFF != 0;
        default:
            return false;
    }
}

std::string formats() {
    std::string list = "BMP";
    if (ORVA_HAVE_PNG) list += " PNG";
    if (ORVA_HAVE_JPEG) list += " JPEG";
    if (ORVA_HAVE_TIFF) list += " TIFF";
    return list;
}

int32_t load_picture(const std::string &path, Picture &out, std::string *detail) {
    // Opens the file once to catch a missing or unreadable one with the system's own reason. sniff
    // would return Unknown for it, and the message would then speak of the file type.
    FILE *probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) {
        *detail = std::strerror(errno);
        return Z_ERR_FILE_READ;
    }
    std::fclose(probe);
    const Format format = sniff(path);
    if (!format_available(format)) {
        *detail = format == Format::Unknown ? "not a BMP, PNG, JPEG or TIFF file"
                                            : "this build has no codec for the format";
        return Z_ERR_INVALID_FORMAT;
    }
    switch (format) {
        case Format::Bmp:
            return load_bmp(path, out, detail);
#if ORVA_HAVE_PNG
        case Format::Png:
            return load_png(path, out, detail);
#endif
#if ORVA_HAVE_JPEG
        case Format::Jpeg:
            return load_jpeg(path, out, detail);
#endif
#if ORVA_HAVE_TIFF
        case Format::Tiff:
            return load_tiff(path, out, detail);
#endif
        default:
            return Z_ERR_INVALID_FORMAT;
    }
}

// The extension alone decides the format, whatever the bitmap's depth; fitting the pixels to that
// format is left to the writer.
int32_t save_picture(BitmapHandle &bm, const std::string &path, std::string *detail) {
    const Format format = format_of_name(path);
    if (!format_available(format)) {
        *detail = "this build writes " + formats() + " (by the file name's extension)";
        return Z_ERR_INVALID_FORMAT;
    }
    switch (format) {
        case Format::Bmp:
            return save_bmp(bm, path);
#if ORVA_HAVE_PNG
        case Format::Png:
            return save_png(bm, path, detail);
#endif
#if ORVA_HAVE_JPEG
        case Format::Jpeg:
            return save_jpeg(bm, path, detail);
#endif
#if ORVA_HAVE_TIFF
        case Format::Tiff:
            return save_tiff(bm, path, detail);
#endif
        default:
            return Z_ERR_INVALID_FORMAT;
    }
}

}  // namespace orva
