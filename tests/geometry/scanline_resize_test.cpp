// Scan-line resizer: both line kernels at every depth against the nearest-pixel rule (apart and
// in place), start columns and remainders, row counts in both orders, size completion, in-place
// resizing of packed rows, refusals and the region hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "color/packed.h"
#include "orvakit.h"
#include "support/region_module.h"

namespace {

// The depths below 8 and 12 bits pack pixels without byte boundaries between them; the others take
// whole bytes. The tests split on this, because only packed lines can end in spare bits.
constexpr int32_t kDepths[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64};

// Rounds up to whole bytes: 3 pixels at 3 bits are 9 bits, so 2 bytes. The 64-bit width keeps the
// product from overflowing.
size_t line_bytes(int64_t width, int32_t bpp) {
    return size_t((width * bpp + 7) / 8);
}

// Pixel i of a line as a number (whole-byte pixels as little-endian bytes).
uint64_t pixel(const std::vector<uint8_t> &line, int64_t i, int32_t bpp) {
    if (bpp < 8) return z::color::read_bits(line.data(), uint32_t(i), uint32_t(bpp));
    if (bpp == 12) return z::color::read_gray12(line.data(), uint32_t(i));
    uint64_t v = 0;
    // Runs from the highest byte down, so that byte 0 of the pixel ends up in the lowest eight
    // bits.
    for (int b = bpp / 8 - 1; b >= 0; --b) v = (v << 8) | line[size_t(i) * (bpp / 8) + b];
    return v;
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
std::vector<uint8_t> random_line(size_t bytes, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(bytes);
    for (auto &b : out) b = uint8_t(rng());
    return out;
}

struct Sizes {
    int32_t from, to;
};
constexpr Sizes kWidths[] = {{3, 6}, {7, 3}, {8, 8},  {31, 9}, {9, 31}, {33, 32},
                             {1, 5}, {5, 1}, {64, 7}, {7, 64}, {17, 16}};

// The arguments Z_Resize uses for a line of `s.from` pixels resized to `s.to`.
struct Call {
    int32_t q, r, d;
};
// Splits the ratio so that pixel k reads source pixel k * q + k * r / d, which equals k * from /
// to rounded down. For 31 -> 9 this gives q 3, r 4, d 9, and pixel 8 reads 24 + 32 / 9 = 27, the
// same as 248 / 9.
Call call_for(Sizes s) {
    return {s.from / s.to, s.from % s.to, s.to};
}

// The fatal assertion stops at the first wrong pixel but leaves only this helper; the calling test
// goes on with its next case.
void expect_nearest(const std::vector<uint8_t> &src, const std::vector<uint8_t> &dst, int32_t bpp,
                    Sizes s, const char *what) {
    for (int32_t k = 0; k < s.to; ++k) {
        ASSERT_EQ(pixel(dst, k, bpp), pixel(src, int64_t(k) * s.from / s.to, bpp))
            << what << ": bpp " << bpp << ", " << s.from << " -> " << s.to << ", pixel " << k;
    }
}

TEST(ScanLineKernels, NearestPixelAtEveryDepthApartAndInPlace) {
    uint32_t seed = 1;
    for (int32_t bpp : kDepths) {
        for (Sizes s : kWidths) {
            // Equal widths must not count as growing. 8 -> 8 has quotient 1 and remainder 0, and
            // with grow on the quotient is ignored, so every pixel would repeat pixel 0.
            const bool grow = s.to > s.from;
            const Call c = call_for(s);
            const size_t src_bytes = line_bytes(s.from, bpp), dst_bytes = line_bytes(s.to, bpp);
            const std::vector<uint8_t> src = random_line(src_bytes, seed++);

            // Apart: the plain kernel clears the destination bytes and ORs the pixels in.
            std::vector<uint8_t> plain = random_line(dst_bytes, seed++);
            // The destination starts out as noise, so a kernel that ORs without clearing first
            // would leave stray bits in the pixels.
            Z_GetResizedScanLine(bpp, uint32_t(dst_bytes), 0, c.q, 0, c.r, src.data(), plain.data(),
                                 s.to, c.d, grow);
            expect_nearest(src, plain, bpp, s, "plain");

            // Apart, the reverse kernel: the same bytes.
            std::vector<uint8_t> reverse = random_line(dst_bytes, seed++);
            Z_ReverseGetResizedScanLine(bpp, uint32_t(dst_bytes), 0, c.q, 0, c.r, src.data(),
                                        reverse.data(), s.to, c.d, grow);
            // Packed lines may have spare bits in their last byte (3 one-bit pixels leave 5), and
            // comparing the whole vectors covers those too. Whole-byte depths have no spare bits,
            // so comparing pixels already covers each byte.
            if (bpp < 8 || bpp == 12) {
                EXPECT_EQ(reverse, plain) << "bpp " << bpp << ", " << s.from << " -> " << s.to;
            } else {
                expect_nearest(src, reverse, bpp, s, "reverse");
            }

            // In place, as Z_Resize calls it: the buffer holds the larger line.
            std::vector<uint8_t> buffer = src;
            // The source bytes stay at the front and filler is added only when the new line is
            // longer. `src` itself is not touched and remains the reference after the buffer is
            // overwritten.
            buffer.resize(std::max(src_bytes, dst_bytes), 0xA5);
            // The byte count given here is that of the source line, whereas the calls with
            // separate buffers pass the destination's.
            Z_ReverseGetResizedScanLine(bpp, uint32_t(src_bytes), 0, c.q, 0, c.r, buffer.data(),
                                        buffer.data(), s.to, c.d, grow);
            expect_nearest(src, buffer, bpp, s, "in place");
        }
    }
}

TEST(ScanLineKernels, StartColumnAndRemainder) {
    const std::vector<uint8_t> src = random_line(64, 77);
    // `a0` is the remainder the walk starts with, so it moves the first carry forward. In the
    // second case a0 3, r 2 and d 5 carry after a single step: pixel 1 reads 5 + 2 + 5 / 5 = 8.
    struct Case {
        int32_t bpp, start, q, a0, r, d, n;
        int64_t first;  // source pixel index of `start` relative to the pointer's first pixel
    } cases[] = {
        {1, 5, 1, 0, 1, 3, 10, 5},    // the start's bit within the addressed byte
        {1, 13, 2, 3, 2, 5, 9, 5},    // only the start's position inside its byte counts
        {4, 3, 0, 1, 2, 3, 12, 1},    // growing steps
        {3, 9, 1, 4, 3, 4, 11, 1},    // 3-bit fields crossing bytes; 9 * 3 = 27: bit 3, pixel 1
        {12, 7, 1, 0, 1, 2, 8, 1},    // odd start: second pixel of the addressed pair
        {12, 4, 0, 5, 1, 3, 9, 0},    // even start: first pixel of the pair
        {24, 99, 1, 2, 3, 4, 10, 0},  // whole-byte depths ignore the start column
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bpp " << c.bpp << " start " << c.start);
        // All bits are set beforehand, so any destination bit that is not cleared before the OR
        // shows up as a wrong pixel.
        std::vector<uint8_t> dst(64, 0xFF);
        Z_GetResizedScanLine(c.bpp, 64, c.start, c.q, c.a0, c.r, src.data(), dst.data(), c.n, c.d,
                             0);
        for (int32_t k = 0; k < c.n; ++k) {
            // The expected index is computed directly for each k, without a running remainder, so
            // it does not repeat the kernel's stepping. In the first case pixel 3 reads 5 + 3 + 3
            // / 3 = 9.
            const int64_t from = c.first + int64_t(k) * c.q + (c.a0 + int64_t(k) * c.r) / c.d;
            EXPECT_EQ(pixel(dst, k, c.bpp), pixel(src, from, c.bpp)) << "pixel " << k;
        }
        std::vector<uint8_t> rev(64, 0x5A);
        // Here grow is on for the cases with quotient 0, while the plain call above always has it
        // off. With nothing to add but the carry, both settings must give the same pixels.
        Z_ReverseGetResizedScanLine(c.bpp, 64, c.start, c.q, c.a0, c.r, src.data(), rev.data(), c.n,
                                    c.d, c.q == 0);
        for (int32_t k = 0; k < c.n; ++k) {
            EXPECT_EQ(pixel(rev, k, c.bpp), pixel(dst, k, c.bpp)) << "reverse pixel " << k;
        }
    }
}

TEST(ScanLineKernels, GrowSwitchAdvancesByTheCarryAlone) {
    // 1 bit, quotient 1 given with grow on: it is not used.
    const std::vector<uint8_t> src = {0xB0};  // 1 0 1 1
    std::vector<uint8_t> dst(1, 0);
    // Remainder 4 over denominator 8 carries on every second step, so the pixels read are 0 0 1 1
    // 2 2 3 3. Were the quotient added as well, the last one would be pixel 7 + 3 = 10, past the
    // single source byte.
    Z_GetResizedScanLine(1, 1, 0, 1, 0, 4, src.data(), dst.data(), 8, 8, 1);
    EXPECT_EQ(dst[0], 0xCF);  // 1 1 0 0 1 1 1 1
}

TEST(ScanLineKernels, RefusedArgumentsWriteNothing) {
    const std::vector<uint8_t> src(16, 0xFF);
    std::vector<uint8_t> dst(16, 0x11);
    const std::vector<uint8_t> before = dst;
    // The source is all ones and the destination 0x11, so a written pixel would change it. The
    // check comes after all seven calls, so a failure tells which kernel wrote but not which
    // argument let it through.
    for (auto kernel : {&Z_GetResizedScanLine, &Z_ReverseGetResizedScanLine}) {
        kernel(9, 16, 0, 1, 0, 0, src.data(), dst.data(), 4, 4, 0);  // no such depth
        kernel(0, 16, 0, 1, 0, 0, src.data(), dst.data(), 4, 4, 0);
        kernel(1, 16, 0, 1, 0, 0, nullptr, dst.data(), 4, 4, 0);      // no source
        kernel(8, 16, 0, 1, 0, 0, src.data(), dst.data(), 4, 0, 0);   // no denominator
        kernel(8, 16, 0, 1, 0, 0, src.data(), dst.data(), 0, 4, 0);   // no pixels
        kernel(8, 16, 0, -1, 0, 0, src.data(), dst.data(), 4, 4, 0);  // backwards quotient
        kernel(8, 16, 0, 1, 0, 0, src.data(), nullptr, 4, 4, 0);
        EXPECT_EQ(dst, before);
    }
}

// ---- Row-by-row resize ------------------------------------------------------------------------

struct Context {
    // Stays null when the start fails, and Z_StopResize answers null with an error code.
    ResizeContext *c = nullptr;
    Context(int32_t ow, int32_t oh, int32_t nw, int32_t nh) {
        // A constructor cannot use the fatal assertion, which returns from the function, so a
        // failed start is recorded and the test carries on.
        EXPECT_EQ(Z_StartResize(ow, oh, nw, nh, &c), Z_SUCCESS);
    }
    ~Context() { Z_StopResize(c); }
    // The copies of each row of `rows` in turn (a one-byte 8-bit row each time).
    std::vector<int32_t> copies(const std::vector<int32_t> &rows) {
        std::vector<int32_t> out;
        for (int32_t row : rows) {
            std::vector<uint8_t> buffer(64, 1);
            // -5 is no possible count, so comparing it with the returned value proves that the
            // output argument was written.
            int32_t width = 0, n = -5;
            const int32_t got = Z_Resize(buffer.data(), row, 8, &width, &n, c);
            EXPECT_EQ(got, n);
            out.push_back(got);
        }
        return out;
    }
};

std::vector<int32_t> range(int32_t from, int32_t to) {  // inclusive, either direction
    std::vector<int32_t> out;
    // The end is tested after the push, so both ends are included and equal ends give one element,
    // as a picture one row high needs.
    for (int32_t r = from;; r += from <= to ? 1 : -1) {
        out.push_back(r);
        if (r == to) break;
    }
    return out;
}

TEST(ScanLineResize, RowCountsInBothOrders) {
    Context up(1, 4, 2, 10);
    EXPECT_EQ(up.copies(range(0, 3)), (std::vector<int32_t>{2, 3, 2, 3}));
    // Row 2 comes straight after row 3 and so starts a downward pass. It now counts 3 instead of
    // 2, because the two directions place the extra rows differently.
    EXPECT_EQ(up.copies(range(2, 0)), (std::vector<int32_t>{3, 2, 3}));

    Context down(1, 10, 2, 4);
    // Row k is kept when (k + 1) * 4 / 10 passes a new whole number, which first happens at row 2
    // with 12 / 10.
    EXPECT_EQ(down.copies(range(0, 9)), (std::vector<int32_t>{0, 0, 1, 0, 1, 0, 0, 1, 0, 1}));
}

TEST(ScanLineResize, WholePassesAddUpToTheNewHeight) {
    const Sizes heights[] = {{4, 10}, {10, 4}, {7, 7}, {3, 1}, {1, 3}, {13, 29}, {29, 13}, {2, 9}};
    for (Sizes h : heights) {
        SCOPED_TRACE(testing::Message() << h.from << " -> " << h.to);
        const int64_t yr = h.to % h.from;
        Context inc(3, h.from, 4, h.to);
        const std::vector<int32_t> up = inc.copies(range(0, h.from - 1));
        Context dec(3, h.from, 4, h.to);
        const std::vector<int32_t> down = dec.copies(range(h.from - 1, 0));
        Context any(3, h.from, 4, h.to);
        int32_t sum_up = 0, sum_down = 0;
        for (int32_t k = 0; k < h.from; ++k) {
            // The difference of two rounded-down positions, so the counts of a whole pass add up
            // to the new height. For 4 -> 10, row 1 gets 20 / 4 - 10 / 4 = 5 - 2 = 3.
            const int32_t want_up =
                int32_t((int64_t(k + 1) * h.to) / h.from - int64_t(k) * h.to / h.from);
            EXPECT_EQ(up[k], want_up) << "row " << k;
            // Every row gets the quotient, and exactly `yr` rows get one more. For 4 -> 10 the
            // remainders of rows 0 to 3 are 0, 2, 0, 2, and those below 2 earn the extra copy: 3,
            // 2, 3, 2.
            const int32_t want_down = h.to / h.from + ((k * yr) % h.from < yr ? 1 : 0);
            // `down` is stored in call order, last row first, so row k sits at the mirrored index.
            EXPECT_EQ(down[h.from - 1 - k], want_down) << "row " << k;
            sum_up += up[k];
            sum_down += down[h.from - 1 - k];
        }
        EXPECT_EQ(sum_up, h.to);
        EXPECT_EQ(sum_down, h.to);
        // Rows in any other order count as in increasing order, except a row just below the
        // previous one, which continues a decreasing pass.
        std::vector<int32_t> order = range(0, h.from - 1);
        // The standard fixes the generator's numbers but not how std::shuffle uses them, so the
        // check below has to hold for any order.
        std::shuffle(order.begin(), order.end(), std::mt19937(uint32_t(h.from * 31 + h.to)));
        int32_t last = -1;
        for (int32_t k : order) {
            const int32_t got = any.copies({k}).front();
            // Leaves out the rows that count as part of a decreasing pass: one directly below its
            // predecessor, such as 4 after 5, and the bottom row when it comes first.
            if (k != last - 1 && !(last == -1 && k == h.from - 1)) {
                EXPECT_EQ(got, up[k]) << "row " << k << " after " << last;
            }
            last = k;
        }
    }
}

TEST(ScanLineResize, RowsAreResizedInPlaceAtEveryDepth) {
    uint32_t seed = 9;
    for (int32_t bpp : kDepths) {
        for (Sizes s : kWidths) {
            SCOPED_TRACE(testing::Message() << "bpp " << bpp << ", " << s.from << " -> " << s.to);
            Context ctx(s.from, 2, s.to, 4);  // every row stands for two
            const size_t src_bytes = line_bytes(s.from, bpp);
            const std::vector<uint8_t> src = random_line(src_bytes, seed++);
            std::vector<uint8_t> buffer = src;
            // The row is replaced where it lies, so the buffer must hold the longer of the two
            // lines.
            buffer.resize(std::max(src_bytes, line_bytes(s.to, bpp)) + 4, 0x3C);
            int32_t width = 0, copies = 0;
            ASSERT_EQ(Z_Resize(buffer.data(), 0, bpp, &width, &copies, ctx.c), 2);
            EXPECT_EQ(width, s.to);
            expect_nearest(src, buffer, bpp, s, "Z_Resize");
        }
    }
}

TEST(ScanLineResize, OneBitLineGrownInPlace) {
    Context ctx(3, 1, 6, 1);
    std::vector<uint8_t> buffer = {0xA0};  // 1 0 1
    int32_t width = 0, copies = 0;
    EXPECT_EQ(Z_Resize(buffer.data(), 0, 1, &width, &copies, ctx.c), 1);
    EXPECT_EQ(width, 6);
    // Six one-bit pixels fill the upper six bits; the mask drops the two bits that belong to no
    // pixel.
    EXPECT_EQ(buffer[0] & 0xFC, 0xCC);  // 1 1 0 0 1 1
}

TEST(ScanLineResize, BufferUntouchedForEqualSizesAndDroppedRows) {
    const std::vector<uint8_t> row = random_line(16, 3);
    Context same(5, 5, 5, 5);
    std::vector<uint8_t> buffer = row;
    int32_t width = 0, copies = 0;
    EXPECT_EQ(Z_Resize(buffer.data(), 3, 24, &width, &copies, same.c), 1);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(buffer, row);

    Context down(5, 10, 2, 4);
    // Row 0 of 10 -> 4 yields no copy (4 / 10 is 0), so the row is left alone even though the
    // width would change from 5 to 2.
    EXPECT_EQ(Z_Resize(buffer.data(), 0, 24, &width, &copies, down.c), 0);
    EXPECT_EQ(copies, 0);
    EXPECT_EQ(buffer, row);
}

TEST(ScanLineResize, StartCompletesTheSizeAndRefuses) {
    ResizeContext *c = nullptr;
    // A new width of 0 asks for the one that keeps the proportions: 200 * 50 / 100 = 100.
    ASSERT_EQ(Z_StartResize(200, 100, 0, 50, &c), Z_SUCCESS);
    std::vector<uint8_t> buffer(200);
    int32_t width = 0, copies = 0;
    Z_Resize(buffer.data(), 0, 8, &width, &copies, c);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(Z_StopResize(c), Z_SUCCESS);

    // Half rounds away from zero: 3 * 5 / 2 = 7.5.
    ASSERT_EQ(Z_StartResize(2, 5, 3, 0, &c), Z_SUCCESS);
    int32_t sum = 0;
    // The completed height is not reported anywhere, so it is found by adding up the copies of all
    // five rows.
    for (int32_t r = 0; r < 5; ++r) sum += Z_Resize(buffer.data(), r, 8, &width, &copies, c);
    EXPECT_EQ(sum, 8);
    EXPECT_EQ(Z_StopResize(c), Z_SUCCESS);

    // Two zeros leave nothing to derive a size from. In the last two cases the derived side is 1 *
    // 1 / 1000, which rounds to 0 and is refused as well.
    struct Case {
        int32_t ow, oh, nw, nh;
    } refused[] = {{0, 5, 1, 1}, {5, -1, 1, 1},   {5, 5, -1, 3},  {5, 5, 3, -1},
                   {5, 5, 0, 0}, {1, 1000, 0, 1}, {1000, 1, 1, 0}};
    for (const Case &r : refused) {
        // A non-null start value, so that the null expected below can only have been written by
        // Z_StartResize.
        c = reinterpret_cast<ResizeContext *>(&buffer);
        EXPECT_EQ(Z_StartResize(r.ow, r.oh, r.nw, r.nh, &c), Z_ERR_INVALID_PARAMETER)
            << r.ow << "x" << r.oh << " -> " << r.nw << "x" << r.nh;
        EXPECT_EQ(c, nullptr);
    }
    EXPECT_EQ(Z_StartResize(5, 5, 3, 3, nullptr), Z_ERR_INVALID_PARAMETER);

    Context ok(4, 4, 2, 2);
    EXPECT_EQ(Z_Resize(nullptr, 0, 8, &width, &copies, ok.c), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_Resize(buffer.data(), 0, 8, nullptr, &copies, ok.c), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_Resize(buffer.data(), 0, 8, &width, nullptr, ok.c), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_Resize(buffer.data(), 0, 8, &width, &copies, nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_StopResize(nullptr), Z_ERR_INVALID_PARAMETER);
}

TEST(ScanLineResize, RegionHook) {
    BitmapHandle bm;
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, 20, 10, 8, Z_ORDER_BGR,
                             nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    EXPECT_EQ(Z_KrnSizeBitmapRgn(&bm, 40, 5), Z_SUCCESS) << "no display module";
    {
        test_support::ScopedRegionModule regions;
        test_support::SetRectRegion(&bm, {{2, 4, 10, 8}});
        // The width doubles and the height halves, so left 2 and right 10 become 4 and 20, while
        // top 4 and bottom 8 become 2 and 4.
        EXPECT_EQ(Z_KrnSizeBitmapRgn(&bm, 40, 5), Z_SUCCESS);
        const std::vector<Z_RECT> rects = test_support::RegionRects(&bm);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].left, 4);
        EXPECT_EQ(rects[0].top, 2);
        EXPECT_EQ(rects[0].right, 20);
        EXPECT_EQ(rects[0].bottom, 4);
        Z_FreeBitmap(&bm);
    }
}

}  // namespace
