/*
 * BMP files for the examples: a BMP file is a 14-byte file header followed by a DIB, which the
 * library reads (Z_ConvertFromDIBExt, never past the lengths given) and writes (Z_ConvertToDIB).
 */
#ifndef ORVA_EXAMPLES_BMP_FILE_H
#define ORVA_EXAMPLES_BMP_FILE_H

#include <orvakit.h>
#include <stdio.h>
#include <stdlib.h>

/* Reads a BMP file into a new bitmap; returns a library status (Z_ERR_FILE_READ when the file
 * cannot be read). */
static inline Z_STATUS read_bmp(const char *path, BitmapHandle *bm) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return Z_ERR_FILE_READ;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *data = size > 18 ? malloc((size_t)size) : NULL;
    Z_STATUS s = Z_ERR_FILE_READ;
    if (data != NULL && fread(data, 1, (size_t)size, f) == (size_t)size) {
        unsigned long offset =
            data[10] | data[11] << 8 | data[12] << 16 | (unsigned long)data[13] << 24;
        if (data[0] != 'B' || data[1] != 'M' || offset < 18 || offset > (unsigned long)size) {
            s = Z_ERR_INVALID_FORMAT;
        } else {
            s = Z_ConvertFromDIBExt(bm, Z_BITMAPHANDLE_SIZE, data + 14, offset - 14, data + offset,
                                    (size_t)size - offset);
        }
    }
    free(data);
    fclose(f);
    return s;
}

/* Writes a bitmap as a BMP file; returns a library status. */
static inline Z_STATUS write_bmp(BitmapHandle *bm, const char *path) {
    Z_HANDLE dib = Z_ConvertToDIB(bm, 0);
    if (dib == 0) return Z_ERR_INVALID_BITMAP;
    uint32_t size = Z_OsBlockSize(dib);
    const unsigned char *p = Z_OsBlockLock(dib);
    /* The pixels follow the header, its bit-field masks and the colour table. */
    uint32_t header = p[0] | p[1] << 8, bits = p[14] | p[15] << 8, compression = p[16];
    uint32_t colors = p[32] | p[33] << 8 | (uint32_t)p[34] << 16;
    if (colors == 0 && bits <= 8) colors = 1u << bits;
    uint32_t offset = 14 + header + (compression == 3 && header == 40 ? 12 : 0) + 4 * colors;
    uint32_t total = 14 + size;
    unsigned char head[14] = {'B',
                              'M',
                              (unsigned char)total,
                              (unsigned char)(total >> 8),
                              (unsigned char)(total >> 16),
                              (unsigned char)(total >> 24),
                              0,
                              0,
                              0,
                              0,
                              (unsigned char)offset,
                              (unsigned char)(offset >> 8),
                              (unsigned char)(offset >> 16),
                              (unsigned char)(offset >> 24)};
    Z_STATUS s = Z_ERR_FILE_WRITE;
    FILE *f = fopen(path, "wb");
    if (f != NULL) {
        int ok = fwrite(head, 1, 14, f) == 14 && fwrite(p, 1, size, f) == size;
        if (fclose(f) == 0 && ok) s = Z_SUCCESS;
    }
    Z_OsBlockFree(dib);
    return s;
}

/* Makes a picture of width x height pixels, 24-bit blue-green-red (bits 24) or 8-bit gray
 * (bits 0), and has `paint` fill each pixel's bytes; on failure nothing stays allocated. */
static inline Z_STATUS draw_picture(BitmapHandle *bm, int32_t width, int32_t height, int32_t bits,
                                    void (*paint)(int32_t x, int32_t y, unsigned char *pixel)) {
    Z_STATUS s = Z_CreateBitmap(bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, width, height, bits,
                                Z_ORDER_BGR, NULL, Z_VIEW_TOP_LEFT, NULL, 0);
    if (s != Z_SUCCESS) return s;
    const int32_t step = bits == 24 ? 3 : 1;
    unsigned char *row = malloc(bm->BytesPerLine);
    if (row == NULL) s = Z_ERR_NO_MEMORY;
    for (int32_t y = 0; y < height && s == Z_SUCCESS; ++y) {
        for (int32_t x = 0; x < width; ++x) paint(x, y, row + step * x);
        if (Z_PutBitmapRow(bm, row, y, bm->BytesPerLine) < 0) s = Z_ERR_NO_BITMAP;
    }
    free(row);
    if (s != Z_SUCCESS) Z_FreeBitmap(bm);
    return s;
}

/* Prints "what: status N" on stderr and returns 1 when s is a failure, else returns 0. */
static inline int failed(const char *what, Z_STATUS s) {
    if (s == Z_SUCCESS) return 0;
    fprintf(stderr, "%s: status %d\n", what, (int)s);
    return 1;
}

#endif
