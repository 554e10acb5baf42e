// Combine row kernels. The truth tables and the byte arithmetic are plain loops over bytes that
// the compiler vectorizes; the operation is chosen once per call of a kernel, never per pixel.
#include "composite/combine_rows.h"

#include "color/packed.h"
#include "platform/cpu.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace z::composite {
namespace {

// Combines a source row into a destination row in place, either through a bitwise truth table or
// through arithmetic on separate values. Packed pixels reach the 16-bit arithmetic by way of
// unpack_values and return by way of pack_values, which need the same layout, shift and mask. The
// byte entry points choose between a baseline and an AVX2 build of one shared body. Arithmetic
// inverts operands in their own buffers, so the source row may be changed too.
template <class F>
void each_byte(const uint8_t *s, uint8_t *d, size_t n, F f) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(f(s[i], d[i]));
}

// Takes no source pointer, so a table that depends only on the destination works with a null
// source.
template <class F>
void each_dest(uint8_t *d, size_t n, F f) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(f(d[i]));
}

// Values must not exceed max, or the unsigned subtraction wraps: with max 31, 5 becomes 26.
template <class T>
void invert(T *v, size_t n, uint32_t max) {
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<T>(max - v[i]);
}

// Operands are widened to 32 bits before f runs, so even the product 65535 * 65535 = 4294836225
// fits without overflow.
template <class T, class F>
void each_value(const T *s, T *d, size_t n, F f) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<T>(f(uint32_t{s[i]}, uint32_t{d[i]}));
}

// In each lambda a is the source and b the destination, which matters for the subtractions and
// divisions. m is the largest value, standing for 1.0 in products and quotients.
template <class T>
void arithmetic(CombineOp op, const T *s, T *d, size_t n, uint32_t m) {
    switch (op) {
        case CombineOp::Add:
            return each_value(s, d, n, [m](uint32_t a, uint32_t b) { return std::min(b + a, m); });
        case CombineOp::SubtractSrc:
            return each_value(s, d, n, [](uint32_t a, uint32_t b) { return b > a ? b - a : 0; });
        case CombineOp::SubtractDst:
            return each_value(s, d, n, [](uint32_t a, uint32_t b) { return a > b ? a - b : 0; });
        case CombineOp::Multiply:
            // Dividing by m keeps the product in range and truncates: with m = 255, 128 * 128 /
            // 255 = 64.
            return each_value(s, d, n, [m](uint32_t a, uint32_t b) { return b * a / m; });
        case CombineOp::DivideSrc:
            return each_value(s, d, n, [m](uint32_t a, uint32_t b) {
                // A zero divisor yields m, even for 0 / 0. Otherwise the quotient is scaled and
                // clamped: b = 100, a = 200, m = 255 gives 25500 / 200 = 127.
                return a == 0 ? m : std::min(b * m / a, m);
            });
        case CombineOp::DivideDst:
            return each_value(s, d, n, [m](uint32_t a, uint32_t b) {
                return b == 0 ? m : std::min(a * m / b, m);
            });
        case CombineOp::Average:
            return each_value(s, d, n, [](uint32_t a, uint32_t b) { return (b + a) >> 1; });
        case CombineOp::Minimum:
            return each_value(s, d, n, [](uint32_t a, uint32_t b) { return std::min(a, b); });
        case CombineOp::Maximum:
            return each_value(s, d, n, [](uint32_t a, uint32_t b) { return std::max(a, b); });
        case CombineOp::And:
            return each_value(s, d, n, [](uint32_t a, uint32_t b) { return a & b; });
        case CombineOp::Or:
            return each_value(s, d, n, [](uint32_t a, uint32_t b) { return a | b; });
        case CombineOp::Xor:
            return each_value(s, d, n, [](uint32_t a, uint32_t b) { return a ^ b; });
    }
}

// Operand inversions must come before the operation and the result inversion after it. The result
// lands in d, so the last inversion touches d alone.
template <class T>
void combine_values(const CombinePlan &plan, T *s, T *d, size_t n, uint32_t max) {
    if (plan.invert_source) invert(s, n, max);
    if (plan.invert_destination) invert(d, n, max);
    arithmetic(plan.op, s, d, n, max);
    if (plan.invert_result) invert(d, n, max);
}

// Bit 0 is the most significant bit of p[0], so bit 10 is read from p[1] with a shift of 5.
inline uint32_t get_bit(const uint8_t *p, uint64_t bit) {
    return (p[bit >> 3] >> (7 - (bit & 7))) & 1;
}

}  // namespace

// The byte kernels are compiled twice, for the baseline and (on x86-64) for AVX2; the path is the
// process's vector path (platform/cpu.h), so ORVA_CPU can force either.
[[gnu::always_inline]] inline void combine_bytes_body(uint8_t table, const uint8_t *s, uint8_t *d,
                                                      size_t n) {
    // Each expression is its table read as a set of true pairings. Table 11 is binary 1011, false
    // only for s=1,d=0, hence b | ~a.
    switch (table & 15) {
        case 0:
            std::memset(d, 0, n);
            return;
        case 1:
            return each_byte(s, d, n, [](uint32_t a, uint32_t b) { return ~(a | b); });
        case 2:
            return each_byte(s, d, n, [](uint32_t a, uint32_t b) { return b & ~a; });
        case 3:
            return each_byte(s, d, n, [](uint32_t a, uint32_t) { return ~a; });
        case 4:
            return each_byte(s, d, n, [](uint32_t a, uint32_t b) { return a & ~b; });
        case 5:
            return each_dest(d, n, [](uint32_t b) { return ~b; });
        case 6:
            return each_byte(s, d, n, [](uint32_t a, uint32_t b) { return a ^ b; });
        case 7:
            return each_byte(s, d, n, [](uint32_t a, uint32_t b) { return ~(a & b); });
        case 8:
            return each_byte(s, d, n, [](uint32_t a, uint32_t b) { return a & b; });
        case 9:
            return each_byte(s, d, n, [](uint32_t a, uint32_t b) { return ~(a ^ b); });
        // The result equals the destination, so nothing is written.
        case 10:
            return;
        case 11:
            return each_byte(s, d, n, [](uint32_t a, uint32_t b) { return b | ~a; });
        case 12:
            std::memmove(d, s, n);
            return;
        case 13:
            return each_byte(s, d, n, [](uint32_t a, uint32_t b) { return a | ~b; });
        case 14:
            return each_byte(s, d, n, [](uint32_t a, uint32_t b) { return a | b; });
        case 15:
            std::memset(d, 0xFF, n);
            return;
    }
}

// Truncating byte averages 16 bytes at a time where the processor has SSE2 (every x86-64 one),
// then byte by byte. Saturating sums and differences are byte loops with a wrap-around test,
// which vectorize at the full vector width.
template <class Vector, class Scalar>
void byte_op(const uint8_t *s, uint8_t *d, size_t n, Vector vector, Scalar scalar) {
    // The index is shared by both loops, so the scalar loop resumes where the vector loop stopped:
    // for n = 35 it handles bytes 32 to 34.
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), vector(a, b));
    }
#else
    (void)vector;
#endif
    for (; i < n; ++i) d[i] = static_cast<uint8_t>(scalar(unsigned{s[i]}, unsigned{d[i]}));
}

[[gnu::always_inline]] inline void combine_values8_body(const CombinePlan &plan, uint8_t *s,
                                                        uint8_t *d, size_t n) {
    // The shortcuts below skip the inversion steps, so they are taken only when no inversion is
    // requested.
    if (!plan.invert_source && !plan.invert_destination && !plan.invert_result) {
#if defined(__SSE2__)
        const auto avg = [](__m128i a, __m128i b) {
            // avg rounds up; (a + b) >> 1 is one less where a + b is odd.
            const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
            // Example: for 3 and 4 the rounded average is 4 and odd is 1, giving 3, the same as 7
            // >> 1 in the scalar tail.
            return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
        };
#else
        // A placeholder that lets the byte_op call compile without SSE2, where the vector argument
        // is ignored.
        const int avg = 0;
#endif
        switch (plan.op) {
            case CombineOp::Add:
                // Byte-wide wrap-around test instead of a widened minimum: vectorizes at the full
                // vector width.
                for (size_t i = 0; i < n; ++i) {
                    // A wrapped sum is smaller than either operand: 200 + 100 becomes 44, which is
                    // below 100, so 255 is stored.
                    const uint8_t t = static_cast<uint8_t>(d[i] + s[i]);
                    d[i] = t < s[i] ? uint8_t{255} : t;
                }
                return;
            case CombineOp::SubtractSrc:
                for (size_t i = 0; i < n; ++i) {
                    // A borrow makes the difference larger than the old destination: 10 - 20
                    // becomes 246, so 0 is stored. d[i] must stay unmodified until this test.
                    const uint8_t t = static_cast<uint8_t>(d[i] - s[i]);
                    d[i] = t > d[i] ? uint8_t{0} : t;
                }
                return;
            case CombineOp::Average:
                return byte_op(s, d, n, avg, [](unsigned a, unsigned b) { return (a + b) >> 1; });
            default:
                break;
        }
    }
    // Reached by the other operations and by every plan with an inversion.
    combine_values<uint8_t>(plan, s, d, n, 255);
}

#if defined(__x86_64__)
// The body is always inlined, so it is compiled here under the AVX2 target. Call this only after
// platform::use_avx2() has returned true.
__attribute__((target("avx2"))) void combine_bytes_avx2(uint8_t table, const uint8_t *s, uint8_t *d,
                                                        size_t n) {
    combine_bytes_body(table, s, d, n);
}
__attribute__((target("avx2"))) void combine_values8_avx2(const CombinePlan &plan, uint8_t *s,
                                                          uint8_t *d, size_t n) {
    combine_values8_body(plan, s, d, n);
}
#endif

void combine_bytes(uint8_t table, const uint8_t *s, uint8_t *d, size_t n) {
#if defined(__x86_64__)
    if (platform::use_avx2()) return combine_bytes_avx2(table, s, d, n);
#endif
    combine_bytes_body(table, s, d, n);
}

void combine_values8(const CombinePlan &plan, uint8_t *s, uint8_t *d, size_t n) {
#if defined(__x86_64__)
    if (platform::use_avx2()) return combine_values8_avx2(plan, s, d, n);
#endif
    combine_values8_body(plan, s, d, n);
}

// max must match the range of the values, for example 31 for the five-bit colour fields.
void combine_values16(const CombinePlan &plan, uint16_t *s, uint16_t *d, size_t n, uint32_t max) {
    combine_values<uint16_t>(plan, s, d, n, max);
}

void copy_bits(const uint8_t *src, uint64_t src_bit, uint8_t *dst, uint64_t dst_bit,
               uint64_t bits) {
    // The OR has its low three bits clear only if both offsets and the length are all multiples of
    // 8.
    if (((src_bit | dst_bit | bits) & 7) == 0) {
        std::memmove(dst + (dst_bit >> 3), src + (src_bit >> 3), bits >> 3);
        return;
    }
    // Head bits until the destination is byte-aligned, then whole bytes assembled from two source
    // bytes, then the tail.
    while (bits > 0 && (dst_bit & 7) != 0) {
        const uint32_t b = get_bit(src, src_bit);
        uint8_t &t = dst[dst_bit >> 3];
        // Selects one destination bit and leaves its neighbours alone: dst_bit 10 gives 0x80 >> 2
        // = 0x20 in dst[1].
        const uint8_t m = static_cast<uint8_t>(0x80u >> (dst_bit & 7));
        t = static_cast<uint8_t>(b ? (t | m) : (t & ~m));
        ++src_bit, ++dst_bit, --bits;
    }
    const uint32_t phase = static_cast<uint32_t>(src_bit & 7);
    const uint8_t *s = src + (src_bit >> 3);
    uint8_t *d = dst + (dst_bit >> 3);
    const uint64_t whole = bits >> 3;
    // An aligned source needs its own branch: the loop below would read s[whole], which may lie
    // beyond the source range.
    if (phase == 0) {
        std::memmove(d, s, whole);
    } else {
        for (uint64_t i = 0; i < whole; ++i) {
            // With phase 3, the low five bits of s[i] become the high bits of d[i], and the top
            // three bits of s[i + 1] fill the rest.
            d[i] = static_cast<uint8_t>((s[i] << phase) | (s[i + 1] >> (8 - phase)));
        }
    }
    src_bit += whole * 8, dst_bit += whole * 8, bits -= whole * 8;
    // At most seven bits remain, and the rest of the last destination byte is kept.
    while (bits > 0) {
        const uint32_t b = get_bit(src, src_bit);
        uint8_t &t = dst[dst_bit >> 3];
        const uint8_t m = static_cast<uint8_t>(0x80u >> (dst_bit & 7));
        t = static_cast<uint8_t>(b ? (t | m) : (t & ~m));
        ++src_bit, ++dst_bit, --bits;
    }
}

void unpack_values(const uint8_t *row, int32_t bpp, bool colour16, size_t first, size_t n,
                   uint32_t shift, uint32_t mask, uint16_t *out) {
    // Colour ignores shift and mask, and out needs room for 3n values. Word 0x1234 unpacks to 20,
    // 17 and 4.
    if (colour16) {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t *p = row + 2 * (first + i);
            const uint32_t w = p[0] | (p[1] << 8);
            out[3 * i] = w & 31, out[3 * i + 1] = (w >> 5) & 31, out[3 * i + 2] = (w >> 10) & 31;
        }
        return;
    }
    const uint32_t depth = static_cast<uint32_t>(bpp);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = static_cast<uint32_t>(first + i);
        const uint32_t sample = bpp == 16   ? color::read_le16(row + 2 * size_t{c})
                                : bpp == 12 ? color::read_gray12(row, c)
                                            : color::read_bits(row, c, depth);
        // With shift 4 and mask 255, sample 0xABC gives 0xAB.
        out[i] = static_cast<uint16_t>((sample >> shift) & mask);
    }
}

void pack_values(const uint16_t *values, int32_t bpp, bool colour16, size_t first, size_t n,
                 uint32_t shift, uint32_t mask, uint8_t *row) {
    if (colour16) {
        for (size_t i = 0; i < n; ++i) {
            uint8_t *p = row + 2 * (first + i);
            // Bit 15 is not among the unpacked fields, so it is taken from the pixel already in
            // the row, which must be read before p is overwritten.
            const uint32_t w = (p[1] & 0x80u) << 8 | (values[3 * i] & 31u) |
                               (values[3 * i + 1] & 31u) << 5 | (values[3 * i + 2] & 31u) << 10;
            p[0] = static_cast<uint8_t>(w), p[1] = static_cast<uint8_t>(w >> 8);
        }
        return;
    }
    const uint32_t depth = static_cast<uint32_t>(bpp);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = static_cast<uint32_t>(first + i);
        // Bits outside the mask window become zero: 0xAB with shift 4 is written as 0xAB0.
        const uint32_t sample = (values[i] & mask) << shift;
        if (bpp == 16) {
            color::write_le16(row + 2 * size_t{c}, sample);
        } else if (bpp == 12) {
            color::write_gray12(row, c, sample);
        } else {
            color::write_bits(row, c, depth, sample);
        }
    }
}

}  // namespace z::composite
