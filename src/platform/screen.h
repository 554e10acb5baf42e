// The screen this platform reports where a window system would be asked: a non-palette screen of
// 96 dots per inch (1920 x 1080 pixels over 508 x 286 mm).
#pragma once

#include <cstdint>

namespace z::platform {

constexpr int32_t kScreenHorzRes = 1920;  // pixels
constexpr int32_t kScreenVertRes = 1080;
constexpr int32_t kScreenHorzSize = 508;  // millimetres
constexpr int32_t kScreenVertSize = 286;

// a * b / c rounded to the nearest integer (halves away from zero); 0 for c == 0.
constexpr int32_t mul_div(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    const int64_t p = int64_t{a} * b;
    const int64_t half = (c < 0 ? -int64_t{c} : int64_t{c}) / 2;
    const int64_t r = ((p < 0) != (c < 0)) ? (p - half) / c : (p + half) / c;
    return static_cast<int32_t>(r);
}

// The screen's pixels per metre, as a device-independent bitmap without resolution takes them.
constexpr int32_t screen_x_pixels_per_metre() {
    return mul_div(kScreenHorzRes, 1000, kScreenHorzSize);
}
constexpr int32_t screen_y_pixels_per_metre() {
    return mul_div(kScreenVertRes, 1000, kScreenVertSize);
}

}  // namespace z::platform
