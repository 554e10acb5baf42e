// The gray window computation shared by every conversion of 12- and 16-bit gray samples.
#pragma once

#include <cstdint>

namespace z::color {

// A windowed value is (sample >> shift) & mask: the top `count` bits of the window
// lowbit..highbit, at most `maxbits` of them.
struct GrayWindow {
    int32_t count;
    uint32_t mask;
    int32_t shift;
};

// lowbit < 0 means 0, highbit < 0 means bits - 1. lowbit only limits how many bits are taken; the
// position comes from highbit.
GrayWindow gray_params(int32_t bits, int32_t maxbits, int32_t lowbit, int32_t highbit);

}  // namespace z::color
