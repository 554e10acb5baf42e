// Square-to-quadrilateral mapping and its inverse.
#include "composite/warp_map.h"

namespace z::composite {
namespace {


// Sign of ex * fy - ey * fx for differences of 32-bit coordinates (magnitudes below 2^32): each
// product is below 2^64 and so exact in the 64-bit mantissa of long double, and the sign comes
// from comparing the products, never from a subtraction that could round.
int cross_sign(int64_t ex, int64_t ey, int64_t fx, int64_t fy) {
    const long double a = static_cast<long double>(ex) * static_cast<long double>(fy);
    const long double b = static_cast<long double>(ey) * static_cast<long double>(fx);
    return a > b ? 1 : a < b ? -1 : 0;
}

}  // namespace

bool strictly_convex(const int32_t p[8]) {
    int sign[4];
    for (int i = 0; i < 4; ++i) {
        const int a = i, b = (i + 1) % 4, c = (i + 2) % 4;
        const int64_t ex = int64_t{p[2 * b]} - p[2 * a], ey = int64_t{p[2 * b + 1]} - p[2 * a + 1];
        const int64_t fx = int64_t{p[2 * c]} - p[2 * b], fy = int64_t{p[2 * c + 1]} - p[2 * b + 1];
        sign[i] = cross_sign(ex, ey, fx, fy);
    }
    const bool positive = sign[0] > 0 && sign[1] > 0 && sign[2] > 0 && sign[3] > 0;
    const bool negative = sign[0] < 0 && sign[1] < 0 && sign[2] < 0 && sign[3] < 0;
    return positive || negative;
}

bool warp_inverse(const int32_t p[8], WarpInverse *out) {
    const double x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3];
    const double x2 = p[4], y2 = p[5], x3 = p[6], y3 = p[7];
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    double a, b, c, d, e, f, g = 0, h = 0;
    if (sx == 0 && sy == 0) {
        a = x1 - x0, b = x2 - x1, c = x0;
        d = y1 - y0, e = y2 - y1, f = y0;
    } else {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double den = dx1 * dy2 - dx2 * dy1;
        if (den == 0) return false;
        g = (sx * dy2 - sy * dx2) / den;
        h = (sy * dx1 - sx * dy1) / den;
        a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, c = x0;
        d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;
    }
    double *k = out->k;
    k[0] = e - f * h, k[1] = c * h - b, k[2] = b * f - c * e;
    k[3] = f * g - d, k[4] = a - c * g, k[5] = c * d - a * f;
    k[6] = d * h - e * g, k[7] = b * g - a * h, k[8] = a * e - b * d;
    return a * k[0] + b * k[3] + c * k[6] != 0;  // the map's determinant
}

}  // namespace z::composite
