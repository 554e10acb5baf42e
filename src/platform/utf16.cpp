// UTF-16 <-> UTF-8 conversion for paths; strict in both directions, so a malformed name is refused
// instead of silently naming some other file.
#include "platform/utf16.h"

#include <new>

namespace z::platform {
namespace {

// Converts between UTF-16 and UTF-8 one code point at a time. Going to UTF-8, surrogate pairs are
// joined first and append_utf8 then picks one to four bytes by the size of the code point; the way
// back gathers the bytes, checks the value and splits large ones into pairs again. Both directions
// empty the output at the start and again on the failures they detect, so a false result leaves no
// partial path behind.
void append_utf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// Null counts as length 0, so the zero-terminated overload of utf16_to_utf8 turns it into an empty
// string and reports success.
size_t utf16_length(const Z_WCHAR *text) noexcept {
    size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) ++n;
    }
    return n;
}

bool utf16_to_utf8(const Z_WCHAR *text, size_t length, std::string &out) noexcept {
    out.clear();
    try {
        out.reserve(length);
        for (size_t i = 0; i < length; ++i) {
            char32_t u = text[i];
            // A zero inside the text would end the path early once it is passed on as a C string.
            if (u == 0) {
                out.clear();
                return false;
            }
            if (is_high_surrogate(u)) {
                // The bound is tested first, so a high surrogate in last place does not cause a
                // read past the end.
                if (i + 1 >= length || !is_low_surrogate(text[i + 1])) {
                    out.clear();
                    return false;
                }
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is then
                // skipped.
                u = 0x10000 + ((u - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
                ++i;
            } else if (is_low_surrogate(u)) {
                out.clear();
                return false;
            }
            append_utf8(out, u);
        }
    } catch (const std::bad_alloc &) {
        out.clear();
        return false;
    }
    return true;
}

bool utf8_to_utf16(const char *text, size_t length, std::u16string &out) noexcept {
    out.clear();
    // Plain char may be signed; the range and mask tests below need byte values from 0 to 255.
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    try {
        // Enough for the whole result, since no sequence yields more units than it has bytes: four
        // bytes give two units, shorter ones give one.
        out.reserve(length);
        size_t i = 0;
        while (i < length) {
            unsigned char b = s[i];
            char32_t c;
            size_t extra;
            char32_t min;
            if (b == 0) {
                out.clear();
                return false;
            } else if (b < 0x80) {
                c = b, extra = 0, min = 0;
            } else if ((b & 0xE0) == 0xC0) {
                c = b & 0x1F, extra = 1, min = 0x80;
            } else if ((b & 0xF0) == 0xE0) {
                c = b & 0x0F, extra = 2, min = 0x800;
            } else if ((b & 0xF8) == 0xF0) {
                c = b & 0x07, extra = 3, min = 0x10000;
            } else {
                out.clear();
                return false;
            }
            // Since i is below length, the subtraction cannot wrap. E2 82 at the end leaves 1 byte
            // where 2 are needed, so it is refused before the loop reads further.
            if (length - i - 1 < extra) {
                out.clear();
                return false;
            }
            for (size_t k = 1; k <= extra; ++k) {
                unsigned char cb = s[i + k];
                if ((cb & 0xC0) != 0x80) {
                    out.clear();
                    return false;
                }
                c = (c << 6) | (cb & 0x3F);
            }
            // The minimum catches overlong forms: C0 AF decodes to 0x2F, a slash, but two bytes
            // must encode at least 0x80.
            if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                out.clear();
                return false;
            }
            // Reverses the joining step: 0x1F600 less 0x10000 is 0xF600, which splits into D83D
            // and DE00.
            if (c >= 0x10000) {
                c -= 0x10000;
                out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(c));
            }
            i += extra + 1;
        }
    } catch (const std::bad_alloc &) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace z::platform
