// Whole-picture JPEG decoding for the continuous-tone module (format ZC_FORMAT_JPEG).
#pragma once

#include <cstdint>

namespace z::modules {

// Decodes a JPEG stream of `length` bytes into width x |row_count| rows at bpp 24 (blue, green,
// red) or 8 (gray); positive row_count: bottom-up. ZC_OK or a negative ZC_ code; on failure `rows`
// is untouched.
int32_t load_jpeg(const uint8_t *data, uint32_t length, uint8_t *rows, int32_t format,
                  int32_t width, int32_t row_count, int32_t bpp);

}  // namespace z::modules
