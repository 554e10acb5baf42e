// Row workers of the rotation: one destination row sampled from a source picture along a straight
// walk of fixed-point positions. They work on plain row pointers and know nothing of records.
//
// A position is, per axis, a pixel index and a fraction in 1/16384 of a pixel measured from that
// pixel's centre, kept in -8191..8192: a step that takes the fraction above 8192 subtracts 16384
// and moves the index on, one that takes it to -8192 or below adds 16384 and moves it back. A walk
// may start outside that range (the start index is truncated towards zero); the carries then bring
// it back step by step, and the workers follow the walk exactly as it goes.
#pragma once

#include <cstdint>

namespace z::geometry {

inline constexpr int32_t kFracOne = 16384;
inline constexpr int32_t kFracHalf = 8192;

struct Coord {
    int32_t index;
    int32_t frac;
};

inline void step_coord(Coord &p, int32_t d) {
    p.frac += d;
    if (p.frac > kFracHalf) {
        p.frac -= kFracOne;
        ++p.index;
    } else if (p.frac <= -kFracHalf) {
        p.frac += kFracOne;
        --p.index;
    }
}

// Pixel layouts the workers know. 8-bit pictures are either palette indexes (nearest only) or one
// gray channel; 16 bits are one gray channel or 5-5-5 colour with a free bit 15.
enum class RotateLayout {
    Packed,  // 1..7 bits per pixel, MSB first (nearest only)
    Gray8,   // also palette indexes in nearest mode
    Gray12,  // pairs of 12-bit samples in 3 bytes
    Gray16,
    Rgb555,
    Rgb24,
    Rgba32,
    Rgb48,
    Rgba64,
};

enum class RotateSampling { Nearest, Linear, Cubic };

struct RotateSource {
    // Height row pointers. Every row but the last is followed by at least one readable byte (its
    // padding or the next row), as rows of one block are: the vector paths read whole words.
    const uint8_t *const *rows;
    int32_t width;
    int32_t height;
    int32_t bpp;
};

struct RotateRow {
    uint8_t *dst;         // the destination row
    int32_t count;        // pixels 0 .. count - 1 of the row make the walk
    Coord x, y;           // source position of the centre of pixel 0
    int32_t cx, cy;       // per-pixel steps in x and y (cos and sin of the turn, x 16384)
    const uint8_t *fill;  // one fill pixel in the layout (pixel 0 of a row buffer)
    int32_t begin = 0;    // the first pixel produced; pixels before it are left as they are
};

// The layout of a picture of `bpp` bits and colour order `order`, or false for a depth the
// workers do not know.
bool rotate_layout(int32_t bpp, uint32_t order, RotateLayout *out_layout);

// Produces one destination row. Packed layouts ignore the sampling and take the nearest pixel.
void rotate_row(const RotateSource &src, RotateLayout layout, RotateSampling sampling,
                const RotateRow &row);

// The same, pixel by pixel along the walk with every neighbour bounds-checked: the plain form the
// fast paths of rotate_row must agree with.
void rotate_row_reference(const RotateSource &src, RotateLayout layout, RotateSampling sampling,
                          const RotateRow &row);

}  // namespace z::geometry
