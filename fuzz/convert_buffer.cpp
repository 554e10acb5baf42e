// Buffer conversion with arbitrary depths, orders, flags, windows and palettes. The export (fast
// paths first) and the general path alone must agree on the status and on every byte, and neither
// may touch a byte past the larger of the two layouts' rows.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "color/convert.h"
#include "fuzz_support.h"
#include "orvakit.h"

namespace {

constexpr int32_t kDepths[] = {0,  1,  2, 3, 4, 5, 6,  7,  8,  12, 16, 24, 32,
                               48, 64, 0, 1, 4, 8, 16, 24, 32, -1, 9,  10, 96};
constexpr int32_t kOrders[] = {Z_ORDER_RGB, Z_ORDER_BGR, Z_ORDER_GRAY, Z_ORDER_WIDE_BGR, 3, -1};
constexpr size_t kGuard = 64;

// Bytes `width` pixels of a depth take (0 stands for 8-bit gray), at most 8 per pixel.
size_t row_bytes_for(int32_t width, int32_t bits) {
    const int64_t b = bits == 0 ? 8 : std::clamp<int64_t>(bits, 1, 64);
    return static_cast<size_t>((int64_t{width} * b + 7) / 8);
}

// A palette of 256 entries, or of 65536 (a lookup table for any windowed value of a 16-bit gray
// sample) when the depth is deep gray.
std::vector<PaletteEntry> palette(fuzz::Reader &in, int32_t bits) {
    std::vector<PaletteEntry> p(bits == 12 || bits == 16 ? 65536 : 256);
    std::vector<uint8_t> seed = in.vector(4 * 64);
    for (size_t i = 0; i < p.size(); ++i) {
        const uint8_t *s = seed.data() + 4 * (i % 64);
        p[i] = PaletteEntry{uint8_t(s[0] + i), uint8_t(s[1] ^ (i >> 3)), uint8_t(s[2] + (i >> 8)),
                            s[3]};
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    z::color::ConvertArgs args{};
    args.width = in.u8() % 16 == 0 ? static_cast<int32_t>(in.u8()) - 64 : int32_t(in.below(1100));
    args.src_bits = in.pick(kDepths);
    args.dst_bits = in.pick(kDepths);
    args.src_order = in.pick(kOrders);
    args.dst_order = in.pick(kOrders);
    args.flags = in.u8() & 0x3F;
    args.lowbit = int32_t(in.u8() % 24) - 3;
    args.highbit = int32_t(in.u8() % 24) - 3;
    const uint8_t palettes = in.u8();
    std::vector<PaletteEntry> src_palette, dst_palette;
    if (palettes & 1) src_palette = palette(in, args.src_bits);
    if (palettes & 2) dst_palette = palette(in, args.dst_bits);
    args.src_palette = src_palette.empty() ? nullptr : src_palette.data();
    args.dst_palette = dst_palette.empty() ? nullptr : dst_palette.data();

    const int32_t w = std::max(args.width, 0);
    const size_t bytes = std::max(row_bytes_for(w, args.src_bits), row_bytes_for(w, args.dst_bits));
    std::vector<uint8_t> fast(bytes + kGuard);
    in.bytes(fast.data(), bytes);
    std::fill(fast.end() - kGuard, fast.end(), 0xD9);
    std::vector<uint8_t> general = fast;
    const std::vector<uint8_t> before = fast;

    args.buffer = fast.data();
    const Z_STATUS s_fast = Z_ConvertBufferExt(
        fast.data(), args.width, args.src_bits, args.dst_bits, args.src_order, args.dst_order,
        args.src_palette, args.dst_palette, args.flags, args.lowbit, args.highbit);
    args.buffer = general.data();
    const Z_STATUS s_general = z::color::convert_buffer(args, false);
    FUZZ_CHECK(s_fast == s_general);
    FUZZ_CHECK(s_fast == Z_SUCCESS || s_fast == Z_ERR_INVALID_PARAMETER);
    if (s_fast != Z_SUCCESS) FUZZ_CHECK(fast == before);
    FUZZ_CHECK(std::all_of(fast.end() - kGuard, fast.end(), [](uint8_t v) { return v == 0xD9; }));
    FUZZ_CHECK(fast == general);
    return 0;
}
