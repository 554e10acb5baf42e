// The gray window computation shared by every conversion of 12- and 16-bit gray samples.
#pragma once

#include <cstdint>

namespace z::color {

// A windowed value is (sample >> shift) & mask: the top `count` bits of the window
// lowbit..highbit, at most `maxbits` of them.
//
// Every reader and writer of window values goes through the members below, which agree on
// windows that hold no bits of a 32-bit sample -- a high bit below the low bit (count 0 or less)
// or a window starting at bit 32 or above (HighBit 60 on 16 bits): values read through them are
// 0 and values written through them store 0, with no shift by the word width or more.
struct GrayWindow {
    int32_t count;
    uint32_t mask;
    int32_t shift;

    bool holds_bits() const { return count > 0 && shift >= 0 && shift < 32; }
    // The windowed value of a sample.
    uint32_t value_of(uint32_t sample) const { return holds_bits() ? (sample >> shift) & mask : 0; }
    // A windowed value moved to its place in a sample (bits moved past bit 31 are lost).
    uint32_t place(uint32_t value) const { return holds_bits() ? value << shift : 0; }
    // The top `count` bits of a 16-bit level (all of it when count is 16 or more).
    uint32_t top_of_level16(uint32_t level) const {
        if (!holds_bits()) return 0;
        return count >= 16 ? level : level >> (16 - count);
    }
};

// lowbit < 0 means 0, highbit < 0 means bits - 1. lowbit only limits how many bits are taken; the
// position comes from highbit. Computed in 64 bits; count and shift are clamped to 32 bits.
GrayWindow gray_params(int32_t bits, int32_t maxbits, int32_t lowbit, int32_t highbit);

}  // namespace z::color
