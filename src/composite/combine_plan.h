// Reduction of a combine operation code to what the row loop carries out: a truth table over
// (source, destination) bits, which operands are needed, and, when a truth table cannot express
// the operation, the arithmetic operation with its inversions.
#pragma once

#include <cstdint>

namespace z::composite {

enum class CombineOp : uint8_t {
    And,
    Or,
    Xor,
    Add,
    SubtractSrc,
    SubtractDst,
    Multiply,
    DivideSrc,
    DivideDst,
    Average,
    Minimum,
    Maximum,
};

struct CombinePlan {
    uint8_t table = 0;  // bit 3: s=1,d=1; bit 2: s=1,d=0; bit 1: s=0,d=1; bit 0: s=0,d=0
    bool needs_source = false;
    bool needs_destination = false;
    bool bitwise = false;
    CombineOp op = CombineOp::And;  // used when not bitwise
    bool invert_source = false;
    bool invert_destination = false;
    bool invert_result = false;
};

// Whether every nibble of `flags` is in range and bits 16..31 are clear.
bool valid_combine_flags(uint32_t flags);

// The plan of a valid code; `one_bit` for 1-bit pictures (always bitwise).
CombinePlan reduce_combine(uint32_t flags, bool one_bit);

}  // namespace z::composite
