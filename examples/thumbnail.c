/*
 * A thumbnailer: reads a BMP file (or draws a picture when none is given), shrinks it to fit a
 * 160 x 160 box keeping its aspect ratio, with box filtering, and writes thumbnail.bmp.
 *   thumbnail [IN.bmp] [OUT.bmp]
 */
#include "bmp_file.h"

static Z_STATUS draw(BitmapHandle *bm) {
    Z_STATUS s = Z_CreateBitmap(bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 1200, 900, 24,
                                Z_ORDER_BGR, NULL, Z_VIEW_TOP_LEFT, NULL, 0);
    if (s != Z_SUCCESS) return s;
    unsigned char *row = malloc(bm->BytesPerLine);
    if (row == NULL) return Z_ERR_NO_MEMORY;
    for (int32_t y = 0; y < bm->Height && s == Z_SUCCESS; ++y) {
        for (int32_t x = 0; x < bm->Width; ++x) {
            row[3 * x + 0] = (unsigned char)(255 * x / bm->Width);
            row[3 * x + 1] = (unsigned char)(((x / 50 + y / 50) % 2) ? 200 : 60);
            row[3 * x + 2] = (unsigned char)(255 * y / bm->Height);
        }
        if (Z_PutBitmapRow(bm, row, y, bm->BytesPerLine) < 0) s = Z_ERR_NO_BITMAP;
    }
    free(row);
    return s;
}

int main(int argc, char **argv) {
    const char *out = argc > 2 ? argv[2] : "thumbnail.bmp";
    BitmapHandle bm;
    Z_STATUS s = argc > 1 ? read_bmp(argv[1], &bm) : draw(&bm);
    if (failed("reading the picture", s)) return 1;

    /* The longer displayed side becomes 160 pixels; 0 for the other keeps the aspect ratio. */
    const int transposed = bm.ViewPerspective >= Z_VIEW_LEFT_TOP;
    const int32_t shown_w = transposed ? bm.Height : bm.Width;
    const int32_t shown_h = transposed ? bm.Width : bm.Height;
    int32_t w = shown_w >= shown_h ? 160 : 0, h = shown_w >= shown_h ? 0 : 160;
    if (transposed) {
        const int32_t t = w;
        w = h, h = t;
    }
    s = Z_SizeBitmap(&bm, w, h, Z_SIZE_AVERAGE);
    if (failed("resizing", s)) {
        Z_FreeBitmap(&bm);
        return 1;
    }
    s = write_bmp(&bm, out);
    printf("%s: %d x %d\n", out, (int)bm.Width, (int)bm.Height);
    Z_FreeBitmap(&bm);
    return failed("writing", s);
}
