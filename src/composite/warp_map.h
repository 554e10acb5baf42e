// The projective map of Z_CombineBitmapWarp: the unit square onto a quadrilateral, and its
// adjugate inverse evaluated per destination pixel, in double precision.
#pragma once

#include <cstdint>

namespace z::composite {

struct WarpInverse {
    double k[9];  // the adjugate of [[a, b, c], [d, e, f], [g, h, 1]], row by row
};

// Whether the quadrilateral (x0, y0, ..., x3, y3) is strictly convex: the four edge cross
// products all positive or all negative.
bool strictly_convex(const int32_t points[8]);

// The inverse of the map taking (0,0), (1,0), (1,1), (0,1) to points 0..3. False for a degenerate
// quadrilateral (the perspective case's denominator is 0).
bool warp_inverse(const int32_t points[8], WarpInverse *out);

// (u, v) of destination pixel (x, y): w = k7 x + k8 y + k9, u = (k1 x + k2 y + k3) / w,
// v = (k4 x + k5 y + k6) / w.
inline void warp_apply(const WarpInverse &m, double x, double y, double *u, double *v) {
    const double w = m.k[6] * x + m.k[7] * y + m.k[8];
    *u = (m.k[0] * x + m.k[1] * y + m.k[2]) / w;
    *v = (m.k[3] * x + m.k[4] * y + m.k[5]) / w;
}

}  // namespace z::composite
