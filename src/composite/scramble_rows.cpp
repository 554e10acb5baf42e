// Pixel gathering for the scramble, per depth:
//   1..7 bits   a big-endian bit stream, pixel c at bit c * bpp from the most significant bit (a
//               pixel that crosses a byte is the two bytes read as one big-endian word)
//   12 bits     pairs in three bytes: an even column is the low 12 bits of the little-endian word
//               at its byte, an odd column the high 12 bits of the word from the pair's middle byte
//   8..64 bits  whole bytes
#include "composite/scramble_rows.h"

#include "color/packed.h"

#include <cstring>

namespace z::composite {
namespace {

struct SubBytePixels {
    uint32_t bpp;
    uint32_t get(const uint8_t *row, uint32_t col) const { return color::read_bits(row, col, bpp); }
    void put(uint8_t *row, uint32_t col, uint32_t v) const { color::write_bits(row, col, bpp, v); }
};

struct TwelveBitPixels {
    uint32_t get(const uint8_t *row, uint32_t col) const { return color::read_gray12(row, col); }
    void put(uint8_t *row, uint32_t col, uint32_t v) const { color::write_gray12(row, col, v); }
};

template <class Pixels>
void gather_bits(const Pixels &px, uint8_t *row, uint32_t left, const uint32_t *perm,
                 const ScrambleSource &src) {
    for (uint32_t i = 0; i < src.width; ++i) {
        const uint32_t p = perm[i];
        const uint8_t *from = src.pixels + static_cast<size_t>(p / src.width) * src.stride;
        px.put(row, left + i, px.get(from, p % src.width));
    }
}

template <uint32_t B>
void gather_bytes(uint8_t *row, uint32_t left, const uint32_t *perm, const ScrambleSource &src) {
    uint8_t *to = row + static_cast<size_t>(left) * B;
    for (uint32_t i = 0; i < src.width; ++i, to += B) {
        const uint32_t p = perm[i];
        std::memcpy(to,
                    src.pixels + static_cast<size_t>(p / src.width) * src.stride +
                        static_cast<size_t>(p % src.width) * B,
                    B);
    }
}

}  // namespace

void scramble_row(uint8_t *row, int32_t bpp, uint32_t left, const uint32_t *perm,
                  const ScrambleSource &src) {
    switch (bpp) {
        case 8:
            return gather_bytes<1>(row, left, perm, src);
        case 16:
            return gather_bytes<2>(row, left, perm, src);
        case 24:
            return gather_bytes<3>(row, left, perm, src);
        case 32:
            return gather_bytes<4>(row, left, perm, src);
        case 48:
            return gather_bytes<6>(row, left, perm, src);
        case 64:
            return gather_bytes<8>(row, left, perm, src);
        case 12:
            return gather_bits(TwelveBitPixels{}, row, left, perm, src);
        default:
            return gather_bits(SubBytePixels{static_cast<uint32_t>(bpp)}, row, left, perm, src);
    }
}

}  // namespace z::composite
