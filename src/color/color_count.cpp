// Z_GetBitmapColorCountExt: the distinct colours of a bitmap, inside its region.
//
//   state      ColorSet (bit set, count, output array, stopping limit)
//   layouts    one key/entry reader per pixel layout, chosen once per call (24/32-bit keys
//              eight at a time in color_count_simd.cpp)
//   steps      validate, plan the layout, scan the region rows span by span, report
//
// Every layout maps a pixel to a key below its set size, so membership is one bit test in a
// zeroed bit array (at most 2^24 bits, 2 MiB, for the 24-bit keys); there is no hashing and no
// sorting. The scan stops as soon as the answer is known: every colour a palette can show has been
// seen, the caller's capacity is exceeded, or the key space is full.
//
// Without an output array the order of first appearance does not matter, so rows are added
// without a branch per pixel: keys are taken a batch at a time, their words prefetched a few
// pixels ahead (a 2 MiB set does not stay in the nearer caches) and their bits set; the count is
// taken from the set itself whenever the pixels added since the last count could have reached the
// stopping limit, and at the end. The limit is then the largest count the layout can give, so
// stopping at the end of a row gives the count a stop at the exact pixel would.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "color/channel_math.h"
#include "color/color_count.h"
#include "color/gray_params.h"
#include "color/packed.h"
#include "composite/region_query.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "platform/cpu.h"
#include "platform/mapping.h"
#include "platform/progress.h"
#include "rows/direct_rows.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::color {
namespace {

constexpr uint32_t kKeys24 = 1u << 24;

// ---- State --------------------------------------------------------------------------------

uint32_t count_bits(const uint64_t *words, size_t n) {
    uint32_t total = 0;
    for (size_t i = 0; i < n; ++i) total += static_cast<uint32_t>(std::popcount(words[i]));
    return total;
}

// The same with the population-count instruction (every processor with AVX2 has it).
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt")))
#endif
uint32_t
count_bits_popcnt(const uint64_t *words, size_t n) {
    uint32_t total = 0;
    for (size_t i = 0; i < n; ++i) total += static_cast<uint32_t>(std::popcount(words[i]));
    return total;
}

// A zeroed bit array. The 24-bit set is 2 MiB: as a mapping it lands on one huge page where the
// system has them, so neither its first touch nor its lookups pay for 512 small pages.
class BitArray {
public:
    explicit BitArray(size_t words)
        : words_(words), map_(platform::map_anonymous(words * sizeof(uint64_t), false)) {
        if (map_ == nullptr) throw std::bad_alloc();
    }
    ~BitArray() { platform::unmap(map_); }
    BitArray(const BitArray &) = delete;
    BitArray &operator=(const BitArray &) = delete;

    uint64_t *data() const { return static_cast<uint64_t *>(map_->view); }
    size_t size() const { return words_; }
    uint64_t &operator[](size_t i) { return data()[i]; }
    const uint64_t *begin() const { return data(); }
    const uint64_t *end() const { return data() + words_; }

private:
    size_t words_;
    platform::Mapping *map_;
};

class ColorSet {
public:
    // `keys`: the set size; `capacity`: N (0 without an array); `limit`: the count at which the
    // scan may stop once more than N colours are known.
    ColorSet(uint32_t keys, PaletteEntry *out, uint32_t capacity, uint32_t limit)
        : bits_((size_t{keys} + 63) / 64), out_(out), capacity_(capacity), limit_(limit) {}

    // Keys from `first` on are colours beyond the expected ones (the black of palette indexes
    // without an entry): the first of them to appear moves the stopping limit to `limit`.
    void set_extra(uint32_t first, uint32_t limit) {
        if (first >= bits_.size() * 64) return;  // no such key
        extra_first_ = first;
        extra_limit_ = limit;
    }

    // Keys may be added by add_batch: no array to fill and no extra colour to wait for.
    bool plain() const { return batch_ && out_ == nullptr && extra_first_ == kNone; }
    // Tests compare the batch path with the one-at-a-time path.
    void allow_batch(bool allow) { batch_ = allow; }

    // Adds the keys of pixels first <= x < end (plain sets only); fill(x, n, keys) gives the keys
    // of pixels x .. x + n - 1.
    template <class Fill>
    void add_batch(uint32_t first, uint32_t end, Fill &&fill) {
        constexpr uint32_t kBatch = 1024, kAhead = 16;
        uint32_t keys[kBatch];
        uint64_t *bits = bits_.data();
        for (uint32_t x = first; x < end; x += kBatch) {
            const uint32_t n = std::min(kBatch, end - x);
            fill(x, n, keys);
            for (uint32_t i = 0; i < n && i < kAhead; ++i)
                __builtin_prefetch(bits + (keys[i] >> 6), 1);
            uint32_t i = 0;
            for (; i + kAhead < n; ++i) {
                __builtin_prefetch(bits + (keys[i + kAhead] >> 6), 1);
                bits[keys[i] >> 6] |= uint64_t{1} << (keys[i] & 63);
            }
            for (; i < n; ++i) bits[keys[i] >> 6] |= uint64_t{1} << (keys[i] & 63);
        }
        unsure_ += end - first;
    }

    // After a row of add_batch: true when the count has reached the limit (stop the scan).
    bool settle() {
        if (unsure_ == 0 || uint64_t{count_} + unsure_ < limit_) return false;
        recount();
        return count_ >= limit_;
    }

    // The exact count after add_batch calls.
    void recount() {
        if (unsure_ == 0) return;
        count_ = platform::use_avx2() ? count_bits_popcnt(bits_.data(), bits_.size())
                                      : count_bits(bits_.data(), bits_.size());
        unsure_ = 0;
    }

    // Adds a key; the entry is made only for colours that go into the array. True: stop the scan.
    template <class MakeEntry>
    bool add(uint32_t key, MakeEntry &&make_entry) {
        uint64_t &word = bits_[key >> 6];
        const uint64_t bit = uint64_t{1} << (key & 63);
        if (word & bit) return false;
        word |= bit;
        ++count_;
        if (key >= extra_first_) {
            limit_ = extra_limit_;
            extra_first_ = kNone;
        }
        if (count_ <= capacity_) {
            out_[count_ - 1] = make_entry();
            return false;
        }
        return count_ >= limit_;
    }

    uint32_t count() {
        recount();
        return count_;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    BitArray bits_;
    PaletteEntry *out_;
    uint32_t capacity_;
    uint32_t limit_;
    uint32_t extra_first_ = kNone;
    uint32_t extra_limit_ = 0;
    uint32_t count_ = 0;
    uint64_t unsure_ = 0;  // keys added by add_batch since the count was exact
    bool batch_ = true;
};

constexpr PaletteEntry bgr(uint32_t b, uint32_t g, uint32_t r) {
    return PaletteEntry{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r),
                        0};
}

// ---- Layouts: key and output entry of pixel x of a row ------------------------------------------

// Palette indexes: the key is the canonical index (the first entry of the same colour).
struct PaletteLayout {
    uint32_t bpp;
    uint8_t canonical[256];
    PaletteEntry entries[256];

    uint32_t key(const uint8_t *row, uint32_t x) const {
        return canonical[bpp == 8 ? row[x] : read_bits(row, x, bpp)];
    }
    PaletteEntry entry(const uint8_t *, uint32_t, uint32_t key) const { return entries[key]; }
};

// 12/16-bit gray without a table in use: the windowed value.
struct GrayLayout {
    bool packed12;
    GrayWindow window;

    uint32_t key(const uint8_t *row, uint32_t x) const {
        const uint32_t s = packed12 ? read_gray12(row, x) : read_le16(row + size_t{x} * 2);
        return (window.shift < 32 ? s >> window.shift : 0) & window.mask;
    }
    PaletteEntry entry(const uint8_t *, uint32_t, uint32_t key) const { return bgr(key, key, key); }
};

// 12/16-bit gray with a table in use: the table colour; values past its end read as black.
struct LutLayout {
    GrayLayout gray;
    const PaletteEntry *lut;
    uint32_t length;

    const PaletteEntry &colour(uint32_t v) const {
        static constexpr PaletteEntry kBlack{0, 0, 0, 0};
        return v < length ? lut[v] : kBlack;
    }
    uint32_t key(const uint8_t *row, uint32_t x) const {
        const PaletteEntry &e = colour(gray.key(row, x));
        return e.Blue | (uint32_t{e.Green} << 8) | (uint32_t{e.Red} << 16);
    }
    PaletteEntry entry(const uint8_t *row, uint32_t x, uint32_t) const {
        return colour(gray.key(row, x));
    }
};

// 1-5-5-5 colour: the 15 colour bits (bit 15, the alpha bit, is not part of the colour).
struct Rgb555Layout {
    bool red_high;  // Order 1: red in bits 10-14

    uint32_t key(const uint8_t *row, uint32_t x) const {
        return read_le16(row + size_t{x} * 2) & 0x7FFF;
    }
    PaletteEntry entry(const uint8_t *, uint32_t, uint32_t key) const {
        const uint32_t high = widen_5_to_8(key >> 10), mid = widen_5_to_8((key >> 5) & 31);
        const uint32_t low = widen_5_to_8(key & 31);
        return red_high ? bgr(low, mid, high) : bgr(high, mid, low);
    }
};

// 24/32 bits (channel bytes) and 48/64 bits (the high bytes of the channel words): the three
// colour bytes in memory order as one number. Order 0 stores red first.
struct ChannelLayout {
    uint32_t step;    // bytes per pixel
    uint32_t stride;  // bytes per channel
    uint32_t high;    // offset of the byte taken within a channel
    bool red_first;

    uint32_t key(const uint8_t *row, uint32_t x) const {
        const uint8_t *p = row + size_t{x} * step + high;
        return p[0] | (uint32_t{p[stride]} << 8) | (uint32_t{p[2 * stride]} << 16);
    }
    // Keys of pixels x .. x + n - 1 of a row of `width` pixels. Byte channels: eight at a time
    // with vector loads where the processor has them, else one 4-byte load per pixel (the fourth
    // byte is the next pixel's or alpha) except for the row's last pixel.
    void fill_keys(const uint8_t *row, uint32_t x, uint32_t n, uint32_t width,
                   uint32_t *keys) const {
        uint32_t i = 0;
        if (stride == 1 && platform::use_avx2()) {
            i = simd::byte_channel_keys(row, step, x, n, width, keys);
        }
        for (; i < n; ++i) {
            if (stride == 1 && x + i + 1 < width) {
                uint32_t v;
                std::memcpy(&v, row + size_t{x + i} * step, 4);
                keys[i] = v & 0xFFFFFFu;
            } else {
                keys[i] = key(row, x + i);
            }
        }
    }
    PaletteEntry entry(const uint8_t *, uint32_t, uint32_t key) const {
        const uint32_t c0 = key & 0xFF, c1 = (key >> 8) & 0xFF, c2 = key >> 16;
        return red_first ? bgr(c2, c1, c0) : bgr(c0, c1, c2);
    }
};

// ---- Scan ---------------------------------------------------------------------------------------

struct Scan {
    BitmapHandle *bm;
    bool batch;
    Z_RECT rect;
    std::vector<uint8_t> row;
    std::vector<uint32_t> spans;
};

// The span list a row's span entry answered, clipped to the row and to the list's size.
uint32_t clip_spans(uint32_t *spans, uint32_t count, uint32_t capacity, uint32_t width) {
    count = std::min(count, capacity);
    uint32_t kept = 0;
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        const uint32_t a = std::min(spans[i], width), b = std::min(spans[i + 1], width);
        if (a >= b) continue;
        spans[kept++] = a;
        spans[kept++] = b;
    }
    return kept;
}

// Adds the pixels of one span (plain sets), through the layout's fill_keys when it has one.
template <class Layout>
void add_span(ColorSet &set, const Layout &layout, const uint8_t *row, const uint32_t *span,
              uint32_t width) {
    if constexpr (requires(uint32_t * k) { layout.fill_keys(row, 0u, 0u, width, k); }) {
        set.add_batch(span[0], span[1], [&](uint32_t x, uint32_t n, uint32_t *keys) {
            layout.fill_keys(row, x, n, width, keys);
        });
    } else {
        set.add_batch(span[0], span[1], [&](uint32_t x, uint32_t n, uint32_t *keys) {
            for (uint32_t i = 0; i < n; ++i) keys[i] = layout.key(row, x + i);
        });
    }
}

// Scans the rows of the rectangle. `*stopped` tells an early stop (the answer is known) from the
// end of the rows; a failure or a stopping progress answer is returned.
template <class Layout>
Status scan_rows(Scan &scan, const Layout &layout, ColorSet &set, platform::Progress &progress,
                 bool *stopped) {
    BitmapHandle *bm = scan.bm;
    const auto width = static_cast<uint32_t>(bm->Width);
    const auto capacity = static_cast<uint32_t>(scan.spans.size());
    const bool direct = rows::rows_addressable(*bm);
    for (int32_t y = scan.rect.top; y < scan.rect.bottom; ++y) {
        uint8_t *row = scan.row.data();
        if (direct) {
            Status s = rows::direct_row(bm, y, &row);
            if (s != Z_SUCCESS) return s;
        } else {
            const int32_t got = Z_GetBitmapRow(bm, row, y, bm->BytesPerLine);
            if (got < 0) return got;
        }
        uint32_t count = 0;
        Status s = composite::row_spans(bm, y, scan.spans.data(), &count);
        if (s != Z_SUCCESS) return s;
        count = clip_spans(scan.spans.data(), count, capacity, width);
        if (set.plain()) {
            for (uint32_t i = 0; i < count; i += 2)
                add_span(set, layout, row, scan.spans.data() + i, width);
            if (set.settle()) {
                *stopped = true;
                return Z_SUCCESS;
            }
            s = progress.row_done();
            if (s != Z_SUCCESS) return s;
            continue;
        }
        for (uint32_t i = 0; i < count; i += 2) {
            for (uint32_t x = scan.spans[i]; x < scan.spans[i + 1]; ++x) {
                const uint32_t key = layout.key(row, x);
                if (set.add(key, [&] { return layout.entry(row, x, key); })) {
                    *stopped = true;
                    return Z_SUCCESS;
                }
            }
        }
        s = progress.row_done();
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

// Runs the scan with progress over the rectangle's rows and writes *count as the protocol says:
// after the last row, or after an early stop when the closing report of 100 answered 1.
template <class Layout>
Status count_with(Scan &scan, const Layout &layout, ColorSet &set, uint32_t *count) {
    set.allow_batch(scan.batch);
    store::ScopedLock lock(scan.bm);
    const int32_t rows = scan.rect.bottom > scan.rect.top ? scan.rect.bottom - scan.rect.top : 0;
    platform::Progress progress(rows);
    Status s = progress.start();
    if (s != Z_SUCCESS) return s;
    bool stopped = false;
    s = scan_rows(scan, layout, set, progress, &stopped);
    if (s != Z_SUCCESS) return s;
    if (stopped || rows == 0) s = progress.report(100);
    if (s == Z_SUCCESS) *count = set.count();
    return s;
}

// ---- Planning ---------------------------------------------------------------------------------

bool uses_lut(const BitmapHandle &bm) {
    return bm.Lut != nullptr && (bm.Flags & Z_FLAG_USE_LUT) != 0;
}

struct PalettePlan {
    uint32_t distinct;  // distinct colours among the Colors entries
    uint32_t extra;     // canonical index of the black of indexes without an entry, when black
                        // is not a palette colour; 2^bpp otherwise
};

// The palette of 2^bpp entries (indexes without an entry read as black), the canonical index of
// each entry, and the number of distinct colours among the entries the palette has.
PalettePlan plan_palette(const BitmapHandle &bm, PaletteLayout &p) {
    p.bpp = static_cast<uint32_t>(bm.BitsPerPixel);
    const uint32_t size = 1u << p.bpp;
    const uint32_t colors = std::min(bm.Colors, size);
    std::memset(p.entries, 0, sizeof p.entries);
    Z_GetBitmapPaletteEntries(&bm, 0, colors, p.entries);
    PalettePlan plan{0, size};
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t j = 0;
        const PaletteEntry &e = p.entries[i];
        while (p.entries[j].Red != e.Red || p.entries[j].Green != e.Green ||
               p.entries[j].Blue != e.Blue) {
            ++j;
        }
        p.canonical[i] = static_cast<uint8_t>(j);
        if (j == i) {
            if (i < colors) {
                ++plan.distinct;
            } else {
                plan.extra = i;
            }
        }
    }
    return plan;
}

}  // namespace

Status count_colors(BitmapHandle *bm, uint32_t *count, PaletteEntry *colors, bool batch) {
    if (bm == nullptr || !store::is_allocated(*bm)) return Z_ERR_NO_BITMAP;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    if (count == nullptr) return Z_ERR_INVALID_PARAMETER;
    const uint32_t n = colors != nullptr ? *count : 0;
    // With an array the scan may stop at N + 1 ("more than N"); without one at the full count.
    const uint32_t over = n == 0xFFFFFFFFu ? n : n + 1;
    auto limit = [&](uint32_t full) { return colors != nullptr ? std::min(over, full) : full; };

    Scan scan{bm, batch, {}, {}, {}};
    uint32_t span_values = 0;
    Status s = composite::span_capacity(bm, &span_values);
    if (s != Z_SUCCESS) return s;
    scan.spans.assign(std::max<uint32_t>(span_values, 2), 0);
    scan.row.assign(bm->BytesPerLine, 0);
    s = composite::region_bounds(bm, nullptr, &scan.rect, true);
    if (s != Z_SUCCESS) return s;

    const int32_t bpp = bm->BitsPerPixel;
    const uint32_t order = bm->Order;
    if (bpp <= 8) {
        PaletteLayout layout;
        const PalettePlan plan = plan_palette(*bm, layout);
        // A palette stops at its distinct colours, or at N + 1 when it has more than N. Indexes
        // without an entry are outside the palette: once one shows a black the palette lacks,
        // that colour is waited for as well.
        auto stop = [&](uint32_t distinct) {
            return colors != nullptr && distinct > n ? over : distinct;
        };
        ColorSet set(1u << layout.bpp, colors, n, stop(plan.distinct));
        set.set_extra(plan.extra, stop(plan.distinct + 1));
        return count_with(scan, layout, set, count);
    }
    if (bpp == 12 || (bpp == 16 && order == Z_ORDER_GRAY)) {
        const bool lut = uses_lut(*bm);
        const int32_t maxbits = lut || colors == nullptr ? bpp : 8;
        GrayLayout gray{bpp == 12, gray_params(bpp, maxbits, bm->LowBit, bm->HighBit)};
        if (lut) {
            ColorSet set(kKeys24, colors, n, limit(65536));
            return count_with(scan, LutLayout{gray, bm->Lut, bm->LutLength}, set, count);
        }
        // The window holds at most 16 bits here, so the key space is at most 2^16.
        ColorSet set(gray.window.mask + 1, colors, n, limit(bpp == 16 ? 65536 : 4096));
        return count_with(scan, gray, set, count);
    }
    if (bpp == 16) {
        ColorSet set(1u << 15, colors, n, limit(32768));
        return count_with(scan, Rgb555Layout{order == Z_ORDER_BGR}, set, count);
    }
    const bool words = bpp >= 48;
    const ChannelLayout layout{static_cast<uint32_t>(bpp / 8), words ? 2u : 1u, words ? 1u : 0u,
                               order == Z_ORDER_RGB};
    ColorSet set(kKeys24, colors, n, limit(kKeys24));
    return count_with(scan, layout, set, count);
}

}  // namespace z::color

extern "C" {

Z_API Z_STATUS Z_GetBitmapColorCountExt(BitmapHandle *bitmap, uint32_t *count,
                                        PaletteEntry *colors) {
    return z::guard_status([&] { return z::color::count_colors(bitmap, count, colors); });
}

}  // extern "C"
