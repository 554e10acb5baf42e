// Run-length form of 1-bit rows.
//
//   row kernels        encode_row_to, decode_row_from
//   run lists          RunSpan::total, RunBuilder, append_run_range, zero_row_runs, cut_runs,
//                      splice_runs, mirror_runs
//   buffer operations  compress_row(s), expand_row(s), mirror_buffer, flip_buffer
//
// Encoder: a byte at a time through the byte tables. A byte equal to the fill of the current value
// (0x00 for a 0-run, 0xFF for a 1-run) only lengthens the run, and eight such bytes at once are
// recognised with one 64-bit compare, which is what makes white page areas cheap. The byte-exact
// splitting of long runs is kept on every path: a word is added whole only while the run stays
// within kMaxRun, otherwise its bytes go through the per-byte step.
#include "rows/rle_codec.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "platform/checked.h"

namespace z::rows {
namespace {

inline void store_run(uint8_t *out, uint64_t index, uint32_t length) {
    const uint16_t v = static_cast<uint16_t>(length);
    std::memcpy(out + 2 * index, &v, 2);
}

// The byte tables widened to u16 with one spare entry per row, so that eight lengths can be copied
// from entry 0 or 1 of any row with one fixed-size copy.
struct WideRunTable {
    std::array<std::array<uint16_t, 9>, 256> lengths{};
};

constexpr WideRunTable make_wide_run_table() {
    WideRunTable t;
    for (int v = 0; v < 256; ++v) {
        for (int i = 0; i < 8; ++i) t.lengths[v][i] = kByteRunLengths[v][i];
    }
    return t;
}

constexpr WideRunTable kWideRuns = make_wide_run_table();

// Encoder state: the open run (`open`, may start negative to cancel the pixels in front of the
// first one) and its value. Closed runs are staged in a local buffer and copied out in blocks:
// a byte then costs one fixed-size copy from the table whatever its run count, and the
// destination only ever receives the runs that belong to the row.
struct Encoder {
    static constexpr uint32_t kStage = 512;
    static constexpr uint32_t kStageSize = kStage + 32;

    Encoder(uint8_t *runs_out, uint16_t *stage_buffer, int32_t first_run)
        : out(runs_out), stage(stage_buffer), open(first_run) {}

    uint8_t *out;
    uint16_t *stage;       // kStageSize entries; a byte writes up to 9 behind `staged`, a split 2
    uint32_t flushed = 0;  // runs already in `out`
    uint32_t staged = 0;   // runs in `stage`, below kStage between bytes
    int32_t open = 0;
    uint32_t value = 0;

    void flush() {
        if (staged > kStageSize) __builtin_unreachable();  // lets the compiler bound the copy
        std::memcpy(out + 2 * size_t{flushed}, stage, 2 * size_t{staged});
        flushed += staged;
        staged = 0;
    }

    void split() {
        stage[staged++] = static_cast<uint16_t>(open);
        stage[staged++] = 0;
        open = 0;
    }

    // Adds pixels of the current value, closing the run first when it would pass kMaxRun.
    void add(uint32_t length) {
        if (open + static_cast<int32_t>(length) > static_cast<int32_t>(kMaxRun)) split();
        open += static_cast<int32_t>(length);
    }

    void close_and_open(uint32_t length) {
        stage[staged++] = static_cast<uint16_t>(open);
        open = static_cast<int32_t>(length);
    }

    // One whole byte; `before` is the value of the pixel in front of it (bit 0 of the previous
    // byte, 0 for the first), which is the open run's value. Taking it from the data rather than
    // from the state keeps the per-byte dependency chain short, and the body is branch-free apart
    // from the rare split and flush: text rows mix fill and edge bytes without a learnable pattern.
    void byte(uint32_t b, uint32_t before) {
        const auto &len = kWideRuns.lengths[b];
        const uint32_t count = kByteRunCount[b];
        // continues = 1: the byte's first run lengthens the open run, the others are new.
        const uint32_t continues = ((b >> 7) ^ before ^ 1u) & 1u;
        // Selects as masks: the compiler would otherwise turn them back into branches.
        const int32_t first = static_cast<int32_t>(len[0] & (0u - continues));
        if (open + first > static_cast<int32_t>(kMaxRun)) split();
        stage[staged] = static_cast<uint16_t>(open + first);
        std::memcpy(&stage[staged + 1], &len[continues], 8 * sizeof(uint16_t));
        const uint32_t closed = count - continues;  // 0 only for a fill byte of the open value
        staged += closed;
        const int32_t keep = -static_cast<int32_t>(closed == 0);
        open = ((open + first) & keep) | (static_cast<int32_t>(len[count - 1]) & ~keep);
        value = b & 1u;
        if (staged >= kStage) flush();
    }

    // The first `pixels` (1..7) bits of a last, partial byte.
    void partial_byte(uint32_t b, uint32_t pixels) {
        const auto &len = kByteRunLengths[b];
        for (uint32_t i = 0; pixels != 0; ++i) {
            const uint32_t take = std::min<uint32_t>(len[i], pixels);
            const uint32_t v = ((b >> 7) ^ i) & 1u;
            if (v == value) {
                add(take);
            } else {
                close_and_open(take);
                value = v;
            }
            pixels -= take;
        }
    }

    uint32_t finish() {
        stage[staged++] = static_cast<uint16_t>(open);
        flush();
        return flushed;
    }
};

}  // namespace

// ---- Row kernels ------------------------------------------------------------------------------

uint32_t encode_row_to(const uint8_t *src, uint32_t start_bit, uint32_t pixel_count,
                       void *runs_out) {
    const uint32_t lead = start_bit & 7u;
    const uint64_t bits = uint64_t{lead} + pixel_count;
    const uint64_t whole = bits >> 3;
    const uint32_t tail = static_cast<uint32_t>(bits & 7u);
    const uint32_t first_mask = 0xFFu >> lead;

    uint16_t stage[Encoder::kStageSize];
    Encoder enc(static_cast<uint8_t *>(runs_out), stage, -static_cast<int32_t>(lead));

    uint64_t i = 0;
    if (whole != 0) {
        enc.byte(src[0] & first_mask, 0);
        i = 1;
    }
    while (i < whole) {
        if (whole - i >= 8) {
            uint64_t word;
            std::memcpy(&word, src + i, 8);
            const uint64_t fill = enc.value ? ~uint64_t{0} : 0;
            if (word == fill && enc.open <= static_cast<int32_t>(kMaxRun) - 64) {
                enc.open += 64;
                i += 8;
                continue;
            }
            for (int j = 0; j < 8; ++j) {
                enc.byte(src[i + j], src[i + j - 1] & 1u);
            }
            i += 8;
            continue;
        }
        enc.byte(src[i], src[i - 1] & 1u);
        ++i;
    }
    if (tail != 0) {
        enc.partial_byte(whole == 0 ? src[0] & first_mask : src[whole], tail);
    }
    return enc.finish();
}

namespace {

// Sets pixels pos .. pos + n - 1 (n >= 1) of a cleared row: a partial first byte, whole 0xFF
// bytes, a partial last byte. (An OR of a 64-bit mask per short run measured within noise of
// this, so the simpler form stays.)
inline void set_pixels(uint8_t *dest, uint32_t pos, uint32_t n) {
    const uint32_t first = pos >> 3;
    const uint32_t last = (pos + n - 1) >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFFu >> (pos & 7u));
    const uint8_t tail = static_cast<uint8_t>(0xFFu << (7u - ((pos + n - 1) & 7u)));
    if (first == last) {
        dest[first] |= head & tail;
        return;
    }
    dest[first] |= head;
    const uint32_t middle = last - first - 1;
    if (middle <= 4) {
        for (uint32_t b = first + 1; b < last; ++b) dest[b] = 0xFF;
    } else {
        std::memset(dest + first + 1, 0xFF, middle);
    }
    dest[last] |= tail;
}

}  // namespace

void decode_row_from(const void *runs, uint32_t run_count, uint32_t start_pixel,
                     uint32_t pixel_count, uint8_t *dest) {
    if (pixel_count == 0) return;
    std::memset(dest, 0, static_cast<size_t>((uint64_t{pixel_count} + 7) >> 3));
    if (runs == nullptr) return;
    const RunSpan list{runs, run_count};

    uint32_t i = 0;
    uint32_t value = 0;
    uint32_t length = 0;
    uint32_t skip = start_pixel;
    for (; i < run_count; ++i) {
        length = list[i];
        if (skip < length) break;
        skip -= length;
        value ^= 1u;
    }
    if (i == run_count) return;
    length -= skip;

    uint32_t pos = 0;
    for (;;) {
        const uint32_t take = std::min(length, pixel_count - pos);
        if (value != 0 && take != 0) set_pixels(dest, pos, take);
        pos += take;
        if (pos == pixel_count || ++i == run_count) return;
        length = list[i];
        value ^= 1u;
    }
}

// ---- Run lists --------------------------------------------------------------------------------

uint64_t RunSpan::total() const {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += (*this)[i];
    return sum;
}

void RunBuilder::emit(uint32_t length) {
    if (written_ < capacity_ && out_ != nullptr) store_run(out_, written_, length);
    ++written_;
}

void RunBuilder::append(uint32_t value, uint64_t length) {
    if (length == 0) return;
    if (value != value_) {
        emit(open_);
        value_ = value;
        open_ = 0;
    }
    while (length > kMaxRun - open_) {
        length -= kMaxRun - open_;
        emit(kMaxRun);
        emit(0);
        open_ = 0;
    }
    open_ += static_cast<uint32_t>(length);
}

uint32_t RunBuilder::finish() {
    emit(open_);
    if (written_ > capacity_) return kRunsOverflow;
    return static_cast<uint32_t>(written_);
}

void append_run_range(RunBuilder &builder, RunSpan runs, uint64_t from, uint64_t to,
                      bool pad_with_zeros) {
    uint64_t pos = 0;
    uint32_t value = 0;
    for (uint32_t i = 0; i < runs.count && pos < to; ++i, value ^= 1u) {
        const uint64_t end = pos + runs[i];
        if (end > from) builder.append(value, std::min(end, to) - std::max(pos, from));
        pos = end;
    }
    if (pad_with_zeros && pos < to) builder.append(0, to - std::max(pos, from));
}

uint32_t zero_row_runs(uint32_t width, void *out, uint32_t capacity) {
    RunBuilder builder(out, capacity);
    builder.append(0, width);
    return builder.finish();
}

uint32_t cut_runs(RunSpan runs, uint32_t start, uint32_t length, void *out, uint32_t capacity) {
    RunBuilder builder(out, capacity);
    append_run_range(builder, runs, start, uint64_t{start} + length, true);
    return builder.finish();
}

uint32_t splice_runs(RunSpan row, RunSpan insert, uint32_t col, uint32_t pixel_count, void *out,
                     uint32_t capacity) {
    RunBuilder builder(out, capacity);
    const uint64_t end = uint64_t{col} + pixel_count;
    append_run_range(builder, row, 0, col, true);
    append_run_range(builder, insert, 0, pixel_count, true);
    append_run_range(builder, row, end, std::numeric_limits<uint64_t>::max(), false);
    return builder.finish();
}

uint32_t mirror_runs(RunSpan runs, void *out) {
    const bool lead_zero = runs.count != 0 && runs[0] == 0;
    const bool even = (runs.count & 1u) == 0;
    const uint32_t mirrored = runs.count - (lead_zero ? 1 : 0) + (even ? 1 : 0);
    if (out == nullptr) return mirrored;
    auto *dest = static_cast<uint8_t *>(out);
    uint32_t n = 0;
    if (even) store_run(dest, n++, 0);
    for (uint32_t i = runs.count; i > (lead_zero ? 1u : 0u); --i) store_run(dest, n++, runs[i - 1]);
    return mirrored;
}

// ---- Buffer operations ------------------------------------------------------------------------

namespace {

inline void store_count(uint8_t *dest, uint32_t count) { std::memcpy(dest, &count, 4); }

// Total bytes of row_count consecutive encoded rows.
uint64_t measure_encoded_rows(const uint8_t *src, uint32_t row_count) {
    uint64_t total = 0;
    for (uint32_t r = 0; r < row_count; ++r) total += encoded_row_bytes(src + total);
    return total;
}

bool ranges_overlap(const void *a, uint64_t a_bytes, const void *b, uint64_t b_bytes) {
    if (a_bytes == 0 || b_bytes == 0) return false;
    const auto pa = reinterpret_cast<uintptr_t>(a);
    const auto pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + b_bytes && pb < pa + a_bytes;
}

// A private copy of `bytes` of src, for operations whose output would overwrite unread input.
std::unique_ptr<uint8_t[]> copy_aside(const uint8_t *src, uint64_t bytes) {
    if (bytes > std::numeric_limits<size_t>::max()) return nullptr;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (copy) std::memcpy(copy.get(), src, static_cast<size_t>(bytes));
    return copy;
}

}  // namespace

int32_t compress_row(uint8_t *dest, const uint8_t *src, uint32_t start_bit, uint32_t pixel_count) {
    if (pixel_count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return Z_ERR_INVALID_PARAMETER;
    }
    store_count(dest, encode_row_to(src, start_bit, pixel_count, dest + 4));
    return static_cast<int32_t>(pixel_count);
}

Status compress_rows(uint8_t *dest, const uint8_t *src, int32_t width, int32_t row_count) {
    if (width < 0 || row_count < 0) return Z_ERR_INVALID_PARAMETER;
    const uint32_t stride = row_bytes(width, 1);
    for (int32_t r = 0; r < row_count; ++r) {
        const uint32_t count = encode_row_to(src, 0, static_cast<uint32_t>(width), dest + 4);
        store_count(dest, count);
        dest += 4 + 2 * size_t{count};
        src += stride;
    }
    return Z_SUCCESS;
}

Status expand_row(const uint8_t *src, uint8_t *dest, uint32_t start_pixel, uint32_t pixel_count) {
    decode_row_from(src + 4, encoded_run_count(src), start_pixel, pixel_count, dest);
    return Z_SUCCESS;
}

Status expand_rows(const uint8_t *src, uint8_t *dest, int32_t width, int32_t row_count) {
    if (width < 0 || row_count < 0) return Z_ERR_INVALID_PARAMETER;
    const uint32_t stride = row_bytes(width, 1);
    for (int32_t r = 0; r < row_count; ++r) {
        const uint32_t count = encoded_run_count(src);
        decode_row_from(src + 4, count, 0, static_cast<uint32_t>(width), dest);
        src += 4 + 2 * size_t{count};
        dest += stride;
    }
    return Z_SUCCESS;
}

Status mirror_buffer(const uint8_t *src, uint8_t *dest, int32_t row_count) {
    if (row_count < 0) return Z_ERR_INVALID_PARAMETER;
    const auto rows = static_cast<uint32_t>(row_count);
    uint64_t in_bytes = 0;
    uint64_t out_bytes = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t *row = src + in_bytes;
        in_bytes += encoded_row_bytes(row);
        out_bytes += 4 + 2 * uint64_t{mirror_runs(encoded_row_runs(row), nullptr)};
    }
    std::unique_ptr<uint8_t[]> copy;
    if (ranges_overlap(src, in_bytes, dest, out_bytes)) {
        copy = copy_aside(src, in_bytes);
        if (!copy) return Z_ERR_NO_MEMORY;
        src = copy.get();
    }
    for (uint32_t r = 0; r < rows; ++r) {
        const RunSpan runs = encoded_row_runs(src);
        const uint32_t count = mirror_runs(runs, dest + 4);
        store_count(dest, count);
        src += 4 + 2 * size_t{runs.count};
        dest += 4 + 2 * size_t{count};
    }
    return Z_SUCCESS;
}

Status flip_buffer(const uint8_t *src, uint8_t *dest, int32_t row_count) {
    if (row_count < 0) return Z_ERR_INVALID_PARAMETER;
    const auto rows = static_cast<uint32_t>(row_count);
    const uint64_t total = measure_encoded_rows(src, rows);
    std::unique_ptr<uint8_t[]> copy;
    if (ranges_overlap(src, total, dest, total)) {
        copy = copy_aside(src, total);
        if (!copy) return Z_ERR_NO_MEMORY;
        src = copy.get();
    }
    uint8_t *end = dest + total;
    for (uint32_t r = 0; r < rows; ++r) {
        const auto bytes = static_cast<size_t>(encoded_row_bytes(src));
        end -= bytes;
        std::memcpy(end, src, bytes);
        src += bytes;
    }
    return Z_SUCCESS;
}

}  // namespace z::rows
