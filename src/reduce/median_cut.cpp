// The palette builder: histogram, dominant colours, median cut, sort, match table.
//
//   histogram   KeyHistogram (counters with halving, list of distinct keys)
//   boxes       ColorBox statistics: sums, means, variances
//   steps       peel_dominant, median_cut, then palette output, sort and match table
//
// The cut is variance-driven rather than count-driven: the box whose colours spread most
// (weighted by pixel counts) is split next, on its most spread component, at the weighted mean
// rather than the median, so large smooth areas get few entries and busy areas many. Colours
// that dominate the picture are peeled off first as boxes of their own, so that a background
// colour keeps its exact value instead of being averaged with its neighbours. Everything is
// integer arithmetic on 5-bit components; sums are 64 bits wide because squared deviations of
// a large picture exceed 32 bits.
#include "reduce/median_cut.h"

#include <algorithm>
#include <cstring>

#include "orvakit/platform.h"

namespace z::reduce {

// ---- Histogram ----------------------------------------------------------------------------------

KeyHistogram::KeyHistogram()
    : counts_(static_cast<uint32_t *>(Z_Calloc(kKeyCount, sizeof(uint32_t)))),
      keys_(counts_ != nullptr ? kKeyCount : 0) {}

KeyHistogram::~KeyHistogram() {
    Z_Free(counts_);
}

void KeyHistogram::halve() {
    for (uint32_t i = 0; i < kKeyCount; ++i) counts_[i] = (counts_[i] + 1) >> 1;
}

uint32_t *KeyHistogram::release() {
    uint32_t *out = counts_;
    counts_ = nullptr;
    listed_ = 0;
    return out;
}

namespace {

// ---- Boxes --------------------------------------------------------------------------------------

constexpr uint32_t component(uint32_t key, int c) {
    return (key >> (10 - 5 * c)) & 31;  // c: 0 red, 1 green, 2 blue
}

// A contiguous range of the key list with its weighted statistics.
struct ColorBox {
    uint32_t start = 0, count = 0;
    uint64_t weight = 0;
    uint64_t sum[3] = {0, 0, 0};
    uint32_t mean[3] = {0, 0, 0};
    uint64_t variance[3] = {0, 0, 0};
    uint64_t total = 0;
};

struct Builder {
    const uint32_t *counts;
    uint16_t *keys;
    std::vector<ColorBox> boxes;  // n slots; the first k are in use
    uint32_t k = 0;
};

void means_from_sums(ColorBox &box) {
    for (int c = 0; c < 3; ++c) {
        box.mean[c] = box.weight != 0 ? static_cast<uint32_t>(box.sum[c] / box.weight) : 0;
    }
}

void compute_sums(const Builder &b, ColorBox &box) {
    box.weight = 0;
    box.sum[0] = box.sum[1] = box.sum[2] = 0;
    for (uint32_t i = box.start; i < box.start + box.count; ++i) {
        const uint32_t key = b.keys[i];
        const uint64_t w = b.counts[key];
        box.weight += w;
        for (int c = 0; c < 3; ++c) box.sum[c] += component(key, c) * w;
    }
    means_from_sums(box);
}

void compute_variances(const Builder &b, ColorBox &box) {
    uint64_t dev[3] = {0, 0, 0};
    for (uint32_t i = box.start; i < box.start + box.count; ++i) {
        const uint32_t key = b.keys[i];
        const uint64_t w = b.counts[key];
        for (int c = 0; c < 3; ++c) {
            const int64_t d = int64_t{component(key, c)} - box.mean[c];
            dev[c] += static_cast<uint64_t>(d * d) * w;
        }
    }
    box.total = 0;
    for (int c = 0; c < 3; ++c) {
        box.variance[c] = box.weight != 0 ? dev[c] / box.weight : 0;
        box.total += box.variance[c];
    }
}

// ---- Dominant colours ---------------------------------------------------------------------------

// Peels colours off the current (last) box while the largest counter is more than twice the
// second largest, each into a box of its own; stops when `t` + peeled would exceed n. A tie for
// the largest counter never peels (the second largest equals it).
void peel_dominant(Builder &b, uint32_t n, uint32_t t) {
    uint32_t peeled = 0;
    while (b.boxes[b.k - 1].count >= 2 && t + peeled <= n) {
        ColorBox &box = b.boxes[b.k - 1];
        uint32_t best = box.start;
        uint32_t largest = 0, second = 0;
        for (uint32_t i = box.start; i < box.start + box.count; ++i) {
            const uint32_t w = b.counts[b.keys[i]];
            if (w > largest) {
                second = largest;
                largest = w;
                best = i;
            } else if (w > second) {
                second = w;
            }
        }
        if (uint64_t{largest} <= uint64_t{second} * 2) break;
        std::swap(b.keys[box.start], b.keys[best]);
        ColorBox rest;
        rest.start = box.start + 1;
        rest.count = box.count - 1;
        box.count = 1;
        box.weight = largest;
        for (int c = 0; c < 3; ++c) {
            box.mean[c] = component(b.keys[box.start], c);
            box.sum[c] = uint64_t{box.mean[c]} * largest;
            box.variance[c] = 0;
        }
        box.total = 0;
        b.boxes[b.k++] = rest;
        ++peeled;
    }
}

// ---- Median cut ---------------------------------------------------------------------------------

// The box to split next: the largest total variance, then the most colours, then the first.
uint32_t pick_box(const Builder &b) {
    uint32_t pick = 0;
    for (uint32_t i = 1; i < b.k; ++i) {
        const ColorBox &x = b.boxes[i], &p = b.boxes[pick];
        if (x.total > p.total || (x.total == p.total && x.count > p.count)) pick = i;
    }
    return pick;
}

// The component of the largest variance; ties go to red, then green.
int split_component(const ColorBox &box) {
    int c = 0;
    if (box.variance[1] > box.variance[c]) c = 1;
    if (box.variance[2] > box.variance[c]) c = 2;
    return c;
}

// Splits box `i` at its mean into itself (components at most the mean) and a new box k.
// False when one side would be empty.
bool split_box(Builder &b, uint32_t i) {
    ColorBox &parent = b.boxes[i];
    const int c = split_component(parent);
    const uint32_t mean = parent.mean[c];
    uint16_t *first = b.keys + parent.start;
    uint16_t *last = first + parent.count;
    uint16_t *middle =
        std::stable_partition(first, last, [&](uint16_t key) { return component(key, c) <= mean; });
    const auto low = static_cast<uint32_t>(middle - first);
    if (low == 0 || low == parent.count) return false;

    const ColorBox whole = parent;
    ColorBox &high = b.boxes[b.k];
    high = ColorBox{};
    high.start = parent.start + low;
    high.count = parent.count - low;
    parent.count = low;
    // The smaller side (the new box on a tie) is summed directly, the other is the remainder.
    ColorBox &small = high.count <= parent.count ? high : parent;
    ColorBox &large = &small == &high ? parent : high;
    compute_sums(b, small);
    large.weight = whole.weight - small.weight;
    for (int j = 0; j < 3; ++j) large.sum[j] = whole.sum[j] - small.sum[j];
    means_from_sums(large);
    compute_variances(b, parent);
    compute_variances(b, high);
    ++b.k;
    return true;
}

void median_cut(Builder &b, uint32_t n) {
    while (b.k < n) {
        const uint32_t i = pick_box(b);
        if (b.boxes[i].count < 2) return;
        if (!split_box(b, i)) return;
    }
}

// ---- Output -------------------------------------------------------------------------------------

bool greater(const PaletteEntry &a, const PaletteEntry &b) {
    if (a.Red != b.Red) return a.Red > b.Red;
    if (a.Green != b.Green) return a.Green > b.Green;
    return a.Blue > b.Blue;
}

constexpr uint8_t widen5(uint32_t c) {
    return static_cast<uint8_t>((c << 3) | (c >> 2));
}

void write_match_table(Builder &b, uint32_t *cells, const uint16_t *perm) {
    std::memset(cells, 0, kKeyCount * sizeof(uint32_t));
    for (uint32_t p = 0; p < b.k; ++p) {
        const ColorBox &box = b.boxes[perm[p]];
        for (uint32_t i = box.start; i < box.start + box.count; ++i) cells[b.keys[i]] = p + 1;
    }
}

}  // namespace

void sort_palette(PaletteEntry *entries, uint32_t count, uint16_t *perm) {
    for (uint32_t i = 0; i + 1 < count; ++i) {
        for (uint32_t j = i + 1; j < count; ++j) {
            if (!greater(entries[i], entries[j])) continue;
            std::swap(entries[i], entries[j]);
            if (perm != nullptr) std::swap(perm[i], perm[j]);
        }
    }
}

uint32_t build_palette(KeyHistogram &hist, uint32_t n, uint32_t t, PaletteEntry *palette,
                       uint32_t **out_match_table) {
    Builder b{hist.counts(), hist.keys(), std::vector<ColorBox>(n), 1};
    b.boxes[0].count = hist.listed();
    if (n >= t) peel_dominant(b, n, t);
    ColorBox &current = b.boxes[b.k - 1];
    compute_sums(b, current);
    compute_variances(b, current);
    median_cut(b, n);

    std::memset(palette, 0, size_t{n} * sizeof(PaletteEntry));
    std::vector<uint16_t> perm(b.k);
    for (uint32_t i = 0; i < b.k; ++i) {
        const ColorBox &box = b.boxes[i];
        palette[i] = PaletteEntry{widen5(box.mean[2]), widen5(box.mean[1]), widen5(box.mean[0]), 0};
        perm[i] = static_cast<uint16_t>(i);
    }
    sort_palette(palette, b.k, perm.data());

    if (out_match_table != nullptr) {
        write_match_table(b, hist.counts(), perm.data());
        *out_match_table = hist.release();
    }
    return b.k;
}

}  // namespace z::reduce
