// JPEG decoding on libjpeg(-turbo). The library reports errors by calling error_exit, which here
// jumps back to the one place that turns them into ZC_ERR_CORRUPT; nothing is printed. The whole
// picture is decoded into scratch memory first, so a damaged stream leaves the caller's rows alone.
#include "jpeg_load.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "../common/strip.h"

namespace z::modules {
namespace {

struct ErrorTrap {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorTrap *>(cinfo->err)->jump, 1);
}

void on_message(j_common_ptr) {}

// Every libjpeg call of one decode lives here, between setjmp and the cleanup; no C++ object with
// a destructor is created in this frame.
int32_t decode(const uint8_t *data, uint32_t length, const StripShape &shape, bool bottom_up,
               uint8_t *raw) {
    jpeg_decompress_struct cinfo;
    ErrorTrap trap;
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = on_error;
    trap.mgr.output_message = on_message;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return ZC_ERR_CORRUPT;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char *>(data), length);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = shape.bpp == 24 ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != shape.width || cinfo.output_height != shape.rows) {
        jpeg_destroy_decompress(&cinfo);
        return ZC_ERR_CORRUPT;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const size_t line = cinfo.output_scanline;
        const size_t row = bottom_up ? shape.rows - 1 - line : line;
        JSAMPROW out = raw + row * shape.row_bytes;
        jpeg_read_scanlines(&cinfo, &out, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return ZC_OK;
}

}  // namespace

int32_t load_jpeg(const uint8_t *data, uint32_t length, uint8_t *rows, int32_t format,
                  int32_t width, int32_t row_count, int32_t bpp) {
    if (format != ZC_FORMAT_JPEG || (bpp != 8 && bpp != 24)) return ZC_ERR_FORMAT;
    StripShape shape;
    const int64_t count = row_count < 0 ? -int64_t{row_count} : row_count;
    if (!make_shape(width, count, static_cast<uint32_t>(bpp), &shape)) return ZC_ERR_ARGUMENT;
    if (length == 0) return ZC_ERR_CORRUPT;
    Scratch raw(shape.raw_bytes);
    if (!raw) return ZC_ERR_NO_MEMORY;
    std::memset(raw.data(), 0, shape.raw_bytes);  // pad bytes of each row
    const int32_t rc = decode(data, length, shape, row_count > 0, raw.data());
    if (rc != ZC_OK) return rc;
    std::memcpy(rows, raw.data(), shape.raw_bytes);
    return ZC_OK;
}

}  // namespace z::modules
