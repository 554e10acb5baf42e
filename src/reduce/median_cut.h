// The palette builder of the optimized palette: a 5-5-5 colour histogram with its list of
// distinct keys, dominant-colour peeling, the variance-driven median cut, the exchange sort and
// the match table. Knows nothing about bitmaps, so it is testable on hand-made histograms.
#pragma once

#include <cstdint>
#include <vector>

#include "orvakit/types.h"
#include "platform/status.h"

namespace z::reduce {

inline constexpr uint32_t kKeyCount = 32768;
// A counter never exceeds this: incrementing one that holds it halves every counter first.
inline constexpr uint32_t kCounterLimit = 32768;

// The 15-bit key of an 8-bit colour: (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3).
constexpr uint32_t color_key(uint32_t r, uint32_t g, uint32_t b) {
    return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

// Counters per key (zeroed at the start) and the distinct keys in order of first appearance.
// The counter storage is a Z_Malloc block of kKeyCount cells, so that it can be handed out as
// the match table.
class KeyHistogram {
public:
    KeyHistogram();
    ~KeyHistogram();
    KeyHistogram(const KeyHistogram &) = delete;
    KeyHistogram &operator=(const KeyHistogram &) = delete;

    // False when the counter block could not be had.
    bool ok() const { return counts_ != nullptr; }

    void add(uint32_t key) {
        uint32_t &c = counts_[key];
        if (c == 0) {
            keys_[listed_++] = static_cast<uint16_t>(key);
        } else if (c == kCounterLimit) {
            halve();
        }
        ++c;
    }

    const uint32_t *counts() const { return counts_; }
    uint32_t *counts() { return counts_; }
    uint16_t *keys() { return keys_.data(); }
    uint32_t listed() const { return listed_; }

    // Hands the counter block to the caller (Z_Free releases it); the histogram is empty after.
    uint32_t *release();

private:
    // Every counter c becomes (c + 1) >> 1: weights stay proportional and no listed key drops
    // to 0.
    void halve();

    uint32_t *counts_;
    std::vector<uint16_t> keys_;
    uint32_t listed_ = 0;
};

// Exchange sort ascending by red, then green, then blue (the fourth byte is not compared). When
// `perm` is given, its first `count` values move along with the entries.
void sort_palette(PaletteEntry *entries, uint32_t count, uint16_t *perm);

// Computes up to n (1..kKeyCount) colours from the histogram into palette[0 .. n - 1] (entries
// past the boxes made are zero) and returns how many boxes were made. `t` is the number of
// entries dominant-colour peeling must leave (2 or 64). With `out_match_table`, the histogram's
// counter block is turned into the match table (key of a box at output position p: p + 1; keys
// the images lack: 0) and handed over. Reorders the histogram's key list.
uint32_t build_palette(KeyHistogram &hist, uint32_t n, uint32_t t, PaletteEntry *palette,
                       uint32_t **out_match_table);

}  // namespace z::reduce
