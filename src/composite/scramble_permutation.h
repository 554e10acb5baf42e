// The key-driven permutation behind Z_ScrambleBitmap, on plain tables.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/status.h"

namespace z::composite {

// The 15-bit linear congruential sequence the scramble is defined by: state = state * 214013 +
// 2531011 (mod 2^32), each value bits 16..30 of the new state. Kept here rather than taken from
// the C library so that scrambled pictures never depend on the runtime.
class ScrambleGenerator {
public:
    explicit ScrambleGenerator(uint32_t seed) : state_(seed) {}
    uint32_t next() {
        state_ = state_ * 214013u + 2531011u;
        return (state_ >> 16) & 0x7FFFu;
    }

private:
    uint32_t state_;
};

// Fills `table` with the permutation of 0..n-1 drawn from `key` (an inside-out shuffle taking two
// values per step, the first as the high part). Z_ERR_NO_MEMORY when the table cannot be had or
// its byte size does not fit 32 bits.
[[nodiscard]] Status build_scramble_permutation(uint32_t key, uint64_t n,
                                                std::vector<uint32_t> &table);

// Replaces `table` by its inverse, walking each cycle once. Z_ERR_NO_MEMORY when the second
// table cannot be had.
[[nodiscard]] Status invert_scramble_permutation(std::vector<uint32_t> &table);

}  // namespace z::composite
