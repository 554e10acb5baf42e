// Building and inverting the scramble permutation.
#include "composite/scramble_permutation.h"

#include <new>

namespace z::composite {

Status build_scramble_permutation(uint32_t key, uint64_t n, std::vector<uint32_t> &table) {
    if (n == 0 || n > 0xFFFFFFFFu / sizeof(uint32_t)) return Z_ERR_NO_MEMORY;
    try {
        table.assign(static_cast<size_t>(n), 0xFFFFFFFFu);
    } catch (const std::bad_alloc &) {
        return Z_ERR_NO_MEMORY;
    }
    ScrambleGenerator rng(key);
    const uint32_t count = static_cast<uint32_t>(n);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = rng.next();
        const uint32_t b = rng.next();
        const uint32_t j = (a * 32768u + b) % (i + 1u);
        table[i] = table[j];
        table[j] = i;
    }
    return Z_SUCCESS;
}

Status invert_scramble_permutation(std::vector<uint32_t> &table) {
    std::vector<uint32_t> inverse;
    try {
        inverse.assign(table.size(), 0xFFFFFFFFu);
    } catch (const std::bad_alloc &) {
        return Z_ERR_NO_MEMORY;
    }
    constexpr uint32_t kVisited = 0xFFFFFFFFu;
    for (size_t start = 0; start < table.size(); ++start) {
        uint32_t x = static_cast<uint32_t>(start);
        while (table[x] != kVisited) {
            const uint32_t y = table[x];
            inverse[y] = x;
            table[x] = kVisited;
            x = y;
        }
    }
    table.swap(inverse);
    return Z_SUCCESS;
}

}  // namespace z::composite
