// The run-length row codec: arbitrary run lists through decoding, mirroring and flipping, and
// arbitrary pixel rows through encoding and back.
//
// Input: one mode byte, then
//   mode 0  encode -> decode: width (< 2^18), start bit, row bytes; long stretches of equal
//           bytes come from a repeat count per input byte, so runs past 65535 pixels occur
//   mode 1  encoded rows from the input (count u8, runs u16 each; counts are cut to the bytes
//           there), decoded at an arbitrary width and window, mirrored and flipped
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "orvakit.h"

namespace {

using fuzz::bit;
using fuzz::same_bits;

// Encoding then decoding gives back exactly the pixels encoded, from any start bit.
void encode_decode(fuzz::Reader &in) {
    // Mostly short rows (fast runs); one in 16 up to 2^18 pixels, past several kMaxRun splits.
    const uint32_t width = in.below(in.u8() % 16 == 0 ? 1u << 18 : 2048);
    const uint32_t start_bit = in.u8() % 8;
    std::vector<uint8_t> row((start_bit + width + 7) / 8 + 1);
    for (size_t i = 0; i < row.size();) {
        const uint8_t value = in.u8();
        const size_t repeat = 1 + (in.u8() % 4 == 0 ? in.u16() : 0);
        for (size_t k = 0; k < repeat && i < row.size(); ++k) row[i++] = value;
    }
    std::vector<uint8_t> encoded(4 + 2 * (size_t{width} + 1));
    FUZZ_CHECK(Z_CompressRow(encoded.data(), row.data(), start_bit, width) == int32_t(width));
    uint32_t count;
    std::memcpy(&count, encoded.data(), 4);
    FUZZ_CHECK(count >= 1 && count <= width + 1);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t run;
        std::memcpy(&run, encoded.data() + 4 + 2 * size_t{i}, 2);
        total += run;
    }
    FUZZ_CHECK(total == width);

    std::vector<uint8_t> decoded((width + 7) / 8 + 1, 0xA5);
    FUZZ_CHECK(Z_ExpandRow(encoded.data(), decoded.data(), 0, width) == Z_SUCCESS);
    FUZZ_CHECK(same_bits(decoded.data(), 0, row.data(), start_bit, width));
    for (uint32_t i = width; i % 8 != 0; ++i) FUZZ_CHECK(!bit(decoded.data(), i));
    FUZZ_CHECK(decoded.back() == 0xA5);  // nothing written past (width + 7) / 8 bytes
}

struct EncodedRows {
    std::vector<uint8_t> bytes;
    std::vector<size_t> offsets;  // of each row
};

EncodedRows read_rows(fuzz::Reader &in, uint32_t rows) {
    EncodedRows out;
    for (uint32_t r = 0; r < rows; ++r) {
        uint32_t count = in.u8();
        if (count == 255) count = in.u16();
        count = std::min<uint32_t>(count, static_cast<uint32_t>(in.left() / 2));
        out.offsets.push_back(out.bytes.size());
        out.bytes.resize(out.bytes.size() + 4 + 2 * size_t{count});
        uint8_t *row = out.bytes.data() + out.offsets.back();
        std::memcpy(row, &count, 4);
        in.bytes(row + 4, 2 * size_t{count});
    }
    return out;
}

uint64_t run_total(const uint8_t *encoded) {
    uint32_t count;
    std::memcpy(&count, encoded, 4);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t run;
        std::memcpy(&run, encoded + 4 + 2 * size_t{i}, 2);
        total += run;
    }
    return total;
}

std::vector<uint8_t> expand(const uint8_t *encoded, uint32_t start, uint32_t count) {
    std::vector<uint8_t> out((size_t{count} + 7) / 8 + 1, 0x5A);
    FUZZ_CHECK(Z_ExpandRow(encoded, out.data(), start, count) == Z_SUCCESS);
    FUZZ_CHECK(out.back() == 0x5A);
    out.pop_back();
    return out;
}

void arbitrary_runs(fuzz::Reader &in) {
    const uint32_t rows = 1 + in.u8() % 8;
    const uint32_t width = in.below(in.u8() % 16 == 0 ? 1u << 17 : 2048);
    const uint32_t window_start = in.u32();
    const uint32_t window_count = in.below(in.u8() % 16 == 0 ? 1u << 16 : 1024);
    const EncodedRows src = read_rows(in, rows);

    // Whole rows at `width`: each row writes its (width + 7) / 8 bytes and leaves its pad alone.
    const size_t stride = ((size_t{width} + 31) / 32) * 4;
    std::vector<uint8_t> plane(stride * rows + 1, 0xC3);
    FUZZ_CHECK(Z_ExpandRows(src.bytes.data(), plane.data(), int32_t(width), int32_t(rows)) ==
               Z_SUCCESS);
    FUZZ_CHECK(plane.back() == 0xC3);
    for (uint32_t r = 0; r < rows; ++r) {
        for (size_t b = (width + 7) / 8; b < stride; ++b) FUZZ_CHECK(plane[r * stride + b] == 0xC3);
    }
    // An arbitrary window of one row, however far past the runs it starts.
    (void)expand(src.bytes.data(), window_start, window_count);

    // Mirroring reverses every row's pixels over the row's own length; twice restores the row.
    std::vector<uint8_t> mirrored(src.bytes.size() + 2 * rows + 1, 0x77);
    FUZZ_CHECK(Z_MirrorCompressedBuffer(src.bytes.data(), mirrored.data(), int32_t(rows)) ==
               Z_SUCCESS);
    FUZZ_CHECK(mirrored.back() == 0x77);
    std::vector<uint8_t> back(mirrored.size() + 2 * rows, 0);
    FUZZ_CHECK(Z_MirrorCompressedBuffer(mirrored.data(), back.data(), int32_t(rows)) == Z_SUCCESS);
    size_t m = 0, b = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t *row = src.bytes.data() + src.offsets[r];
        const uint64_t total = run_total(row);
        FUZZ_CHECK(run_total(mirrored.data() + m) == total);
        if (total <= (1u << 17)) {
            const auto t = static_cast<uint32_t>(total);
            const std::vector<uint8_t> plain = expand(row, 0, t);
            const std::vector<uint8_t> mir = expand(mirrored.data() + m, 0, t);
            const std::vector<uint8_t> twice = expand(back.data() + b, 0, t);
            FUZZ_CHECK(same_bits(plain.data(), 0, mir.data(), 0, t, true));
            FUZZ_CHECK(plain == twice);
        }
        uint32_t count;
        std::memcpy(&count, mirrored.data() + m, 4);
        m += 4 + 2 * size_t{count};
        std::memcpy(&count, back.data() + b, 4);
        b += 4 + 2 * size_t{count};
    }

    // Flipping reverses the order of the rows, in place as well as into another buffer.
    std::vector<uint8_t> flipped(src.bytes.size());
    FUZZ_CHECK(Z_FlipCompressedBuffer(src.bytes.data(), flipped.data(), int32_t(rows)) ==
               Z_SUCCESS);
    size_t at = 0;
    for (uint32_t r = rows; r-- > 0;) {
        const size_t len = (r + 1 < rows ? src.offsets[r + 1] : src.bytes.size()) - src.offsets[r];
        FUZZ_CHECK(std::memcmp(flipped.data() + at, src.bytes.data() + src.offsets[r], len) == 0);
        at += len;
    }
    std::vector<uint8_t> in_place = src.bytes;
    FUZZ_CHECK(Z_FlipCompressedBuffer(in_place.data(), in_place.data(), int32_t(rows)) ==
               Z_SUCCESS);
    FUZZ_CHECK(in_place == flipped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    if (in.u8() % 2 == 0) {
        encode_decode(in);
    } else {
        arbitrary_runs(in);
    }
    return 0;
}
