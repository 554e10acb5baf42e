/* A program that uses the installed library: allocates a bitmap, writes and reads a row. */
#include <orvakit.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    BitmapHandle bm;
    unsigned char row[64], back[64];
    Z_STATUS s = Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 16, 4, 24,
                                Z_ORDER_BGR, NULL, 0, NULL, 0);
    if (s != Z_SUCCESS) {
        fprintf(stderr, "Z_CreateBitmap: %d\n", s);
        return 1;
    }
    memset(row, 0x5A, sizeof row);
    memset(back, 0, sizeof back);
    if (Z_PutBitmapRow(&bm, row, 2, bm.BytesPerLine) != (Z_STATUS)bm.BytesPerLine ||
        Z_GetBitmapRow(&bm, back, 2, bm.BytesPerLine) != (Z_STATUS)bm.BytesPerLine ||
        memcmp(row, back, bm.BytesPerLine) != 0) {
        fprintf(stderr, "row round trip failed\n");
        Z_FreeBitmap(&bm);
        return 1;
    }
    Z_FreeBitmap(&bm);
    puts("consumer: ok");
    return 0;
}
