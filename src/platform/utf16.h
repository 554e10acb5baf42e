// UTF-16 paths of the public interface to and from the UTF-8 the system calls take.
#pragma once

#include <cstddef>
#include <string>

#include "orvakit/types.h"

namespace z::platform {

// Code units before the terminator of a zero-terminated UTF-16 string.
size_t utf16_length(const Z_WCHAR *text) noexcept;

// Converts `length` code units of UTF-16 to UTF-8. False (and `out` cleared) for an unpaired
// surrogate, an embedded zero unit, or when memory runs out.
bool utf16_to_utf8(const Z_WCHAR *text, size_t length, std::string &out) noexcept;

// The same for a zero-terminated string.
inline bool utf16_to_utf8(const Z_WCHAR *text, std::string &out) noexcept {
    return utf16_to_utf8(text, utf16_length(text), out);
}

// Converts UTF-8 to UTF-16 (no terminator added). False (and `out` cleared) for malformed input:
// bad lead or continuation bytes, overlong forms, surrogate code points, values above U+10FFFF,
// an embedded zero byte, or when memory runs out.
bool utf8_to_utf16(const char *text, size_t length, std::u16string &out) noexcept;

}  // namespace z::platform
