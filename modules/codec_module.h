/*
 * The two entry points every codec module exports, their result codes and the format and option
 * values each module accepts. Modules are loaded at run time by file name and resolved by entry
 * name; this header is what a loader and the modules agree on.
 *
 *   libnxzfqpk14nu.so   continuous-tone rows, 8 and 24 bits per pixel, format 5, option -1
 *   libnxzffax14nu.so   bitonal rows, 1 bit per pixel, format 68, option 0
 *
 * Both codecs are lossless: fltLoadBuffer restores every byte that fltSaveBuffer received,
 * the pad bytes at the end of each row included.
 */
#ifndef ORVAKIT_CODEC_MODULE_H
#define ORVAKIT_CODEC_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZC_FORMAT_CONTONE 5
#define ZC_OPTION_CONTONE (-1)
#define ZC_FORMAT_BITONAL 68
#define ZC_OPTION_BITONAL 0
/*
 * fltLoadBuffer of the continuous-tone module also decodes whole JPEG streams (the pictures of
 * device-independent bitmaps compressed as "dmb1", "MJPG" or "JPEG") with this format value:
 * `data`/`length` is the stream, `rows` receives width x |row_count| pixels at bpp 24 (blue,
 * green, red) or 8 (gray levels), rows BytesPerLine apart; a positive row_count stores the first
 * picture line as the last row (bottom-up), a negative one as the first. The stream's size must
 * match. A module built without a JPEG library answers ZC_ERR_FORMAT.
 */
#define ZC_FORMAT_JPEG 6

/* Results: 1 for success, a negative code for failure. */
#define ZC_OK 1
#define ZC_ERR_ARGUMENT (-1)  /* null pointer, reserved argument not 0, bad width or row count */
#define ZC_ERR_FORMAT (-2)    /* format, option or bits per pixel not served by this module */
#define ZC_ERR_HEADER (-3)    /* the 40-byte strip header is malformed */
#define ZC_ERR_CAPACITY (-4)  /* the output buffer cannot hold even the uncompressed rows */
#define ZC_ERR_CORRUPT (-5)   /* compressed data damaged, truncated or made for another strip */
#define ZC_ERR_NO_MEMORY (-6) /* scratch memory could not be allocated */
#define ZC_ERR_CODEC (-7)     /* the underlying compressor failed */

/*
 * Compresses one strip of rows.
 *   rows          the strip's first row; rows follow each other BytesPerLine bytes apart, where
 *                 BytesPerLine = ((Width * bpp + 31) >> 3) & ~3
 *   strip_info    40-byte little-endian header: u32 40 at 0, i32 Width at 4, i32 row count at 8
 *                 (negative: top-down, the usual form; positive: bottom-up; either way the rows are
 *                 compressed in memory order), u16 0 or 1 at 12, u16 bits per pixel at 14, u32 0
 *                 at 16; the remaining bytes are not read
 *   out           output buffer of *inout_length bytes
 *   inout_length  capacity on entry; the compressed length on success, 0 on failure
 *   option        the module's option value (above)
 *   format        the module's format value (above)
 *   zero1..zero3  reserved, must be 0
 * When compression would not make the strip smaller or not fit, the rows are kept uncompressed
 * behind the module's header; only when even that does not fit is ZC_ERR_CAPACITY returned.
 */
typedef int32_t (*ZcSaveBufferFn)(const uint8_t *rows, const void *strip_info, uint8_t *out,
                                  uint32_t *inout_length, int32_t option, int32_t zero1,
                                  int32_t format, int32_t zero2, int32_t zero3);

/*
 * Restores one strip of rows compressed by fltSaveBuffer of the same module.
 *   data, length  the compressed strip, exactly as fltSaveBuffer produced it (no trailing bytes)
 *   rows          receives row_count rows BytesPerLine bytes apart, pad bytes included
 *   format        the module's format value
 *   width, row_count, bpp  the strip's shape; each must match what was compressed
 *   zero1, zero2  reserved, must be 0
 * The whole strip is decoded and verified (checksum of the rows) before anything is written, so on
 * failure `rows` is left as it was.
 */
typedef int32_t (*ZcLoadBufferFn)(const uint8_t *data, uint32_t length, uint8_t *rows,
                                  int32_t format, int32_t width, int32_t row_count, int32_t bpp,
                                  int32_t zero1, int32_t zero2);

#define ZC_SAVE_ENTRY "fltSaveBuffer"
#define ZC_LOAD_ENTRY "fltLoadBuffer"

#ifdef __cplusplus
}
#endif

#endif /* ORVAKIT_CODEC_MODULE_H */
