// Alpha row kernels. Words are little-endian as stored; bit 15 of a 16-bit pixel is the high bit
// of its second byte.
#include "composite/alpha_rows.h"

#include <cstring>

namespace z::composite {

// Moves alpha between pixel rows and mask rows, holding no state and checking no buffer sizes. At
// 32 and 64 bits the two directions are exact inverses; at 16 bits the single alpha bit widens to
// 0 or 255, and insertion narrows it again.
void extract_alpha_row(const uint8_t *src, int32_t bpp, uint32_t width, uint8_t *mask) {
    switch (bpp) {
        case 32:
            for (uint32_t x = 0; x < width; ++x) mask[x] = src[4 * x + 3];
            return;
        case 64:
            for (uint32_t x = 0; x < width; ++x) std::memcpy(mask + 2 * x, src + 8 * x + 6, 2);
            return;
        case 16:
            for (uint32_t x = 0; x < width; ++x) mask[x] = (src[2 * x + 1] & 0x80) ? 255 : 0;
            return;
        default:
            std::memset(mask, 0, width);
            return;
    }
}

void insert_alpha_row(uint8_t *dst, int32_t bpp, uint32_t width, const uint8_t *mask,
                      int32_t mask_bpp) {
    switch (bpp) {
        case 64:
            for (uint32_t x = 0; x < width; ++x) std::memcpy(dst + 8 * x + 6, mask + 2 * x, 2);
            return;
        case 32:
            for (uint32_t x = 0; x < width; ++x) dst[4 * x + 3] = mask[x];
            return;
        case 16:
            for (uint32_t x = 0; x < width; ++x) {
                // Mask bits run from the high bit down: x = 10 reads byte 1, shifted right by 5.
                const bool on =
                    mask_bpp == 1 ? ((mask[x >> 3] >> (7 - (x & 7))) & 1) != 0 : mask[x] >= 128;
                // The mask 0x7F keeps the colour bits that share this byte with alpha.
                dst[2 * x + 1] = static_cast<uint8_t>((dst[2 * x + 1] & 0x7F) | (on ? 0x80 : 0));
            }
            return;
        default:
            return;
    }
}

}  // namespace z::composite
