/*
 * Palette reduction: a 24-bit picture reduced to an optimized 256-colour palette with
 * Floyd-Steinberg error diffusion, and to 16 colours with ordered dithering; counts the colours
 * of each and writes palette256.bmp and palette16.bmp.
 *   palette [IN.bmp]
 */
#include "bmp_file.h"

/* Gradients with rings: many colours for the palette to choose from. */
static void paint(int32_t x, int32_t y, unsigned char *bgr) {
    const int dx = x - 256, dy = y - 192;
    bgr[0] = (unsigned char)(x / 2);
    bgr[1] = (unsigned char)((dx * dx + dy * dy) / 256 % 256);
    bgr[2] = (unsigned char)(255 - y * 255 / 384);
}

/* Reduces a copy of `picture` and writes it; returns a status. */
static Z_STATUS reduce(BitmapHandle *picture, int32_t bits, uint32_t colors, uint32_t method,
                       const char *out) {
    BitmapHandle reduced;
    Z_STATUS s = Z_ColorResBitmap(picture, &reduced, Z_BITMAPHANDLE_SIZE, bits,
                                  Z_COLORRES_OPTIMIZED_PALETTE | method << Z_COLORRES_DITHER_SHIFT,
                                  NULL, NULL, colors, NULL, NULL);
    if (s != Z_SUCCESS) return s;
    uint32_t used = 0;
    s = Z_GetBitmapColorCountExt(&reduced, &used, NULL);
    if (s == Z_SUCCESS) s = write_bmp(&reduced, out);
    if (s == Z_SUCCESS) {
        printf("%s: %u palette entries, %u colours used\n", out, (unsigned)reduced.Colors,
               (unsigned)used);
    }
    Z_FreeBitmap(&reduced);
    return s;
}

int main(int argc, char **argv) {
    BitmapHandle picture;
    if (failed("reading the picture", argc > 1 ? read_bmp(argv[1], &picture)
                                               : draw_picture(&picture, 512, 384, 24, paint))) {
        return 1;
    }
    int bad =
        failed("256 colours", reduce(&picture, 8, 256, Z_DITHER_FLOYD_STEINBERG, "palette256.bmp"));
    bad |= failed("16 colours", reduce(&picture, 4, 16, Z_DITHER_ORDERED, "palette16.bmp"));
    Z_FreeBitmap(&picture);
    return bad;
}
