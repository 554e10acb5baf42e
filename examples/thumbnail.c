/*
 * A thumbnailer: reads a BMP file (or draws a picture when none is given), shrinks it to fit a
 * 160 x 160 box keeping its aspect ratio, with box filtering, and writes thumbnail.bmp.
 *   thumbnail [IN.bmp] [OUT.bmp]
 */
#include "bmp_file.h"

/* Gradients under a checkerboard. */
static void paint(int32_t x, int32_t y, unsigned char *bgr) {
    bgr[0] = (unsigned char)(255 * x / 1200);
    bgr[1] = (unsigned char)(((x / 50 + y / 50) % 2) ? 200 : 60);
    bgr[2] = (unsigned char)(255 * y / 900);
}

int main(int argc, char **argv) {
    const char *out = argc > 2 ? argv[2] : "thumbnail.bmp";
    BitmapHandle bm;
    Z_STATUS s = argc > 1 ? read_bmp(argv[1], &bm) : draw_picture(&bm, 1200, 900, 24, paint);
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
