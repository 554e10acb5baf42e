// Run-length form of 1-bit rows: the byte tables, the row encoder and decoder, run-list splicing,
// and the buffer operations behind the Z_CompressRow family.
//
// A run list holds u16 lengths of alternating 0-pixel and 1-pixel stretches, starting with a
// 0-run (length 0 when the row starts with a 1-pixel). No run exceeds kMaxRun: a longer stretch
// continues after a 0-length run of the other value. An encoded row is a u32 run count followed by
// the runs; encoded rows of a buffer follow one another without gaps.
//
// Memory: run lists and encoded rows may sit at any address (caller buffers), so every kernel
// reads and writes lengths with memcpy and takes `void *` for them; u16 arrays pass implicitly.
// Values are in host order, which is little-endian on every supported target.
//
// Contents:
//   byte tables        kByteRunCount, kByteRunLengths
//   sizes              max_run_count, max_encoded_row_bytes, encoded_row_bytes
//   row kernels        encode_row, decode_row
//   run lists          RunSpan, RunBuilder, zero_row_runs, cut_runs, splice_runs, mirror_runs
//   buffer operations  compress_row, compress_rows, expand_row, expand_rows, mirror_buffer,
//                      flip_buffer (the exports forward to these)
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/status.h"

namespace z::rows {

static_assert(std::endian::native == std::endian::little, "run lists are little-endian");

constexpr uint32_t kMaxRun = 65535;
// Returned by the run-list helpers when the output did not fit the given capacity.
constexpr uint32_t kRunsOverflow = 0xFFFFFFFFu;

// ---- Byte tables ------------------------------------------------------------------------------

namespace detail {

struct ByteRunTables {
    std::array<uint8_t, 256> count{};
    std::array<std::array<uint8_t, 8>, 256> lengths{};
};

constexpr ByteRunTables make_byte_run_tables() {
    ByteRunTables t;
    for (int v = 0; v < 256; ++v) {
        int n = 0;
        int len = 1;
        for (int bit = 6; bit >= 0; --bit) {
            if (((v >> bit) & 1) == ((v >> (bit + 1)) & 1)) {
                ++len;
            } else {
                t.lengths[v][n++] = static_cast<uint8_t>(len);
                len = 1;
            }
        }
        t.lengths[v][n++] = static_cast<uint8_t>(len);
        t.count[v] = static_cast<uint8_t>(n);
    }
    return t;
}

inline constexpr ByteRunTables kByteRunTables = make_byte_run_tables();

}  // namespace detail

// For every byte value: how many runs of equal bits it holds read from bit 7 down (1..8), and
// their lengths (unused entries 0). 0x0F: 2 runs, 4 4; 0x5A: 7 runs, 1 1 1 2 1 1 1.
inline constexpr const std::array<uint8_t, 256> &kByteRunCount = detail::kByteRunTables.count;
inline constexpr const std::array<std::array<uint8_t, 8>, 256> &kByteRunLengths =
    detail::kByteRunTables.lengths;

// ---- Sizes ------------------------------------------------------------------------------------

// Most runs encode_row writes for `pixel_count` pixels: pixel_count + 1. Every run except a
// leading 0-run and the 0-length runs of a split holds at least one pixel, and each split follows
// a run of at least kMaxRun - 7 pixels, so splits never push the count past this bound.
constexpr uint64_t max_run_count(uint32_t pixel_count) { return uint64_t{pixel_count} + 1; }

// Bytes of the largest encoded row (count included) for `pixel_count` pixels.
constexpr uint64_t max_encoded_row_bytes(uint32_t pixel_count) {
    return 4 + 2 * max_run_count(pixel_count);
}

inline uint32_t encoded_run_count(const void *encoded_row) {
    uint32_t count;
    std::memcpy(&count, encoded_row, 4);
    return count;
}

// 4 + 2 x RunCount, the distance to the next encoded row.
inline uint64_t encoded_row_bytes(const void *encoded_row) {
    return 4 + 2 * uint64_t{encoded_run_count(encoded_row)};
}

// ---- Row kernels ------------------------------------------------------------------------------

// Encodes `pixel_count` pixels of a packed row (most significant bit first) into runs_out and
// returns the number of runs written (at least 1, at most max_run_count).
// `src` points at the byte holding the first pixel, which is bit 7 - (start_bit mod 8); higher bits
// of start_bit are ignored. The pixels in front of it count as 0 and cancel out of the first run;
// `src` is never written. Reads exactly (start_bit mod 8 + pixel_count + 7) / 8 bytes.
// Long stretches are cut at whole bytes: a run closes before it would pass kMaxRun, so a closed
// run is kMaxRun - 7 .. kMaxRun long, followed by a 0-length run of the other value.
uint32_t encode_row_to(const uint8_t *src, uint32_t start_bit, uint32_t pixel_count,
                       void *runs_out);

inline uint32_t encode_row(const uint8_t *src, uint32_t start_bit, uint32_t pixel_count,
                           uint16_t *runs_out) {
    return encode_row_to(src, start_bit, pixel_count, runs_out);
}

// Decodes pixels start_pixel .. start_pixel + pixel_count - 1 of a run list into dest, from bit 7
// of byte 0. Clears (pixel_count + 7) / 8 bytes of dest first and never writes outside them,
// whatever the runs add up to: runs beyond the pixels are ignored, pixels beyond the runs stay 0.
// A null `runs` (a row without data) decodes as all 0-pixels. 1-runs are filled with whole bytes.
void decode_row_from(const void *runs, uint32_t run_count, uint32_t start_pixel,
                     uint32_t pixel_count, uint8_t *dest);

inline void decode_row(const uint16_t *runs, uint32_t run_count, uint32_t start_pixel,
                       uint32_t pixel_count, uint8_t *dest) {
    decode_row_from(runs, run_count, start_pixel, pixel_count, dest);
}

// ---- Run lists --------------------------------------------------------------------------------

// A read-only run list at any address.
struct RunSpan {
    const void *data = nullptr;  // null only with count 0
    uint32_t count = 0;

    uint16_t operator[](uint32_t i) const {
        uint16_t v;
        std::memcpy(&v, static_cast<const uint8_t *>(data) + 2 * size_t{i}, 2);
        return v;
    }
    uint64_t total() const;  // pixels covered
};

// The run list behind an encoded row (count in front).
inline RunSpan encoded_row_runs(const void *encoded_row) {
    return RunSpan{static_cast<const uint8_t *>(encoded_row) + 4, encoded_run_count(encoded_row)};
}

// Builds a canonical run list from (value, length) pieces in pixel order: empty pieces are
// dropped, neighbours of equal value are joined, and a run reaching kMaxRun is closed at exactly
// kMaxRun and followed by a 0-length run of the other value (so 70 000 0-pixels are
// 65535, 0, 4465). With a null `out` it only counts, so a caller can size a block first.
// Writes at most `capacity` runs; finish() reports kRunsOverflow when more were needed.
class RunBuilder {
public:
    RunBuilder(void *out, uint32_t capacity)
        : out_(static_cast<uint8_t *>(out)), capacity_(out ? capacity : 0xFFFFFFFEu) {}

    void append(uint32_t value, uint64_t length);
    // Closes the open run; returns the run count (at least 1) or kRunsOverflow.
    [[nodiscard]] uint32_t finish();

private:
    void emit(uint32_t length);

    uint8_t *out_;
    uint64_t capacity_;
    uint64_t written_ = 0;
    uint32_t value_ = 0;  // value of the open run; the list starts with a 0-run
    uint32_t open_ = 0;   // length of the open run
};

// Appends pixels [from, to) of `runs` to a builder; positions past the end of the list are
// appended as 0-pixels when pad_with_zeros is set, else left out.
void append_run_range(RunBuilder &builder, RunSpan runs, uint64_t from, uint64_t to,
                      bool pad_with_zeros);

// A row of `width` 0-pixels: 65535, 0, 65535, 0, ..., rest (one run of 0 for width 0).
// Returns the run count (2 x ceil(width / 65535) - 1, or 1) or kRunsOverflow; out null: count.
uint32_t zero_row_runs(uint32_t width, void *out, uint32_t capacity);

// Cuts pixels start .. start + length - 1 out of `runs` without expanding them; the result starts
// with a 0-run and covers exactly `length` pixels (pixels past the end of the list are 0-pixels).
// Returns the run count or kRunsOverflow; out null: count only. At most runs.count + 1 runs plus
// 2 for every kMaxRun pixels of padding are written.
uint32_t cut_runs(RunSpan runs, uint32_t start, uint32_t length, void *out, uint32_t capacity);

// Replaces pixels col .. col + pixel_count - 1 of `row` by the first pixel_count pixels of
// `insert`: row pixels before col stay (0-pixels where the row is shorter), then the inserted
// pixels (0-pixels where `insert` is shorter), then the row's pixels from col + pixel_count to its
// end. Neighbours of equal value are joined as in RunBuilder. Returns the run count or
// kRunsOverflow; out null: count only. `out` must not overlap either input.
uint32_t splice_runs(RunSpan row, RunSpan insert, uint32_t col, uint32_t pixel_count, void *out,
                     uint32_t capacity);

// The runs of a row mirrored left to right: reversed, with a 0-length run put first when the
// count is even (the row ends with a 1-run) and a leading 0-length run left out (it would come
// last). Returns the mirrored count; out null: count only. `out` must not overlap `runs`.
uint32_t mirror_runs(RunSpan runs, void *out);

// ---- Buffer operations (the exports' behaviour; pointers already checked for null) -----------

// Encoded row (count + runs) of pixel_count pixels; returns pixel_count, or
// Z_ERR_INVALID_PARAMETER when pixel_count does not fit a positive 32-bit result.
int32_t compress_row(uint8_t *dest, const uint8_t *src, uint32_t start_bit, uint32_t pixel_count);
// row_count padded rows of width pixels into consecutive encoded rows.
[[nodiscard]] Status compress_rows(uint8_t *dest, const uint8_t *src, int32_t width,
                                   int32_t row_count);
[[nodiscard]] Status expand_row(const uint8_t *src, uint8_t *dest, uint32_t start_pixel,
                                uint32_t pixel_count);
// row_count consecutive encoded rows into padded rows of width pixels (the pad bytes of each row
// behind (width + 7) / 8 are left as they were).
[[nodiscard]] Status expand_rows(const uint8_t *src, uint8_t *dest, int32_t width,
                                 int32_t row_count);
// Both may overlap: an overlapping source is copied aside first (Z_ERR_NO_MEMORY if that fails).
[[nodiscard]] Status mirror_buffer(const uint8_t *src, uint8_t *dest, int32_t row_count);
[[nodiscard]] Status flip_buffer(const uint8_t *src, uint8_t *dest, int32_t row_count);

}  // namespace z::rows
