/*
 * A 1-bit document page: draws a 200-dpi letter page in gray, makes it black and white, keeps it
 * run-length compressed (a fraction of the plain size), turns it a quarter for landscape viewing
 * without expanding it, tries the codec strips, and writes page.bmp.
 *   page [OUT.bmp]
 */
#include "bmp_file.h"

/* Lines of "words" with margins: dark strokes on a light, slightly uneven background. */
static void paint(int32_t x, int32_t y, unsigned char *level) {
    const int in_line = y > 200 && y < 2000 && y % 40 < 16;
    const int word = (x / 23 + y / 40) % 7 != 0 && x % 23 < 17;
    const int ink = in_line && x > 150 && x < 1550 && word;
    *level = (unsigned char)(ink ? 30 + (x + y) % 40 : 225 + (x * 7 + y * 3) % 30);
}

static uint32_t stored_bytes(BitmapHandle *bm) {
    Z_UpdateBitmapSize(bm);
    return bm->Size;
}

int main(int argc, char **argv) {
    const char *out = argc > 1 ? argv[1] : "page.bmp";
    BitmapHandle page;
    if (failed("drawing the page", draw_picture(&page, 1700, 2200, 0, paint))) return 1;
    page.XResolution = page.YResolution = 200;

    /* Black and white: the nearest of the two levels (a threshold at the middle gray). */
    Z_STATUS s = Z_ColorResBitmap(&page, &page, Z_BITMAPHANDLE_SIZE, 1, Z_COLORRES_FIXED_PALETTE,
                                  NULL, NULL, 2, NULL, NULL);
    if (!failed("to 1 bit", s)) {
        const uint32_t plain = stored_bytes(&page);
        s = Z_ChangeBitmapCompression(&page, 1);
        if (!failed("compressing", s)) {
            printf("1-bit page: %u bytes plain, %u bytes run-length compressed\n", (unsigned)plain,
                   (unsigned)stored_bytes(&page));
        }
    }
    if (s == Z_SUCCESS) {
        s = Z_RotateBitmap90(&page, 1, 0, 100);
        if (!failed("quarter turn", s)) {
            printf("turned: %d x %d\n", (int)page.Width, (int)page.Height);
        }
    }
    if (s == Z_SUCCESS) {
        /* Codec strips need the bitonal codec module beside the library; without it, say so. */
        BitmapHandle strips;
        const Z_STATUS c =
            Z_CopyBitmap2(&strips, &page, Z_MEM_SUPER_COMPRESSED, Z_BITMAPHANDLE_SIZE);
        if (c == Z_SUCCESS) {
            printf("codec strips: %u bytes\n", (unsigned)stored_bytes(&strips));
            Z_FreeBitmap(&strips);
        } else {
            printf("codec strips not available (status %d)\n", (int)c);
        }
        s = write_bmp(&page, out);
        if (!failed("writing", s)) printf("%s written\n", out);
    }
    Z_FreeBitmap(&page);
    return s == Z_SUCCESS ? 0 : 1;
}
