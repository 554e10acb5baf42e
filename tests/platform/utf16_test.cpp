// UTF-16 <-> UTF-8 conversion of paths.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf16.h"

namespace {

using z::platform::utf16_to_utf8;
using z::platform::utf8_to_utf16;

// Checks the two path converters with fixed pairs and with malformed input. The well-formed pairs
// run in both directions, so one table pins both converters, while the refusal tests feed each
// direction its own bad sequences. Output strings start as "junk", which shows that the old
// content is replaced on success and cleared on refusal. Test strings are held as char16_t and
// passed as a Z_WCHAR pointer into the string's own buffer, so the string has to outlive the call.
const Z_WCHAR *w(const std::u16string &s) { return reinterpret_cast<const Z_WCHAR *>(s.data()); }

TEST(Utf16, RoundTrips) {
    struct Case {
        std::u16string wide;
        std::string narrow;
    };
    const Case cases[] = {
        {u"", ""},
        {u"/tmp/a.b", "/tmp/a.b"},
        {u"\u00FC\u00DF", "\xC3\xBC\xC3\x9F"},         // 2-byte forms
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},     // 2/3-byte boundary
        {u"\u20AC\uFFFD\uFFFF", "\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBF"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},           // surrogate pair
        {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},
    };
    for (const Case &c : cases) {
        std::string narrow = "junk";
        // The length counts 16-bit units, not characters: U+1F600 goes in as 2 units and comes out
        // as 4 bytes.
        ASSERT_TRUE(utf16_to_utf8(w(c.wide), c.wide.size(), narrow)) << c.narrow;
        EXPECT_EQ(narrow, c.narrow);
        std::u16string wide = u"junk";
        ASSERT_TRUE(utf8_to_utf16(c.narrow.data(), c.narrow.size(), wide)) << c.narrow;
        EXPECT_EQ(wide, c.wide);
    }
    std::string z;
    // Without a length the converter relies on the zero that a std::u16string keeps behind its
    // last unit.
    EXPECT_TRUE(utf16_to_utf8(w(u"/x\u00E9"), z));  // zero-terminated form
    EXPECT_EQ(z, "/x\xC3\xA9");
    EXPECT_EQ(z::platform::utf16_length(nullptr), 0u);
}

TEST(Utf16, RefusesMalformedUtf16) {
    // Built from unit lists, so the zero in the last entry counts towards size() instead of ending
    // the string.
    const std::u16string cases[] = {
        {char16_t(0xD800)},                      // lone high at end
        {char16_t(0xDC00), u'a'},                // lone low
        {char16_t(0xD83D), u'a'},                // high followed by a non-surrogate
        {char16_t(0xDE00), char16_t(0xD83D)},    // pair in the wrong order
        {char16_t(0xD83D), char16_t(0xD83D)},    // two highs
        {u'a', char16_t(0), u'b'},               // embedded zero
    };
    for (const auto &c : cases) {
        std::string out = "junk";
        EXPECT_FALSE(utf16_to_utf8(w(c), c.size(), out)) << c.size();
        EXPECT_TRUE(out.empty());
    }
}

TEST(Utf16, RefusesMalformedUtf8) {
    // The last entry needs its explicit length of 3, since a plain literal would stop at the zero
    // and be valid.
    const std::string cases[] = {
        "\x80",              // stray continuation
        "\xC0\x80",          // overlong zero
        "\xC1\xBF",          // overlong
        "\xE0\x80\x80",      // overlong 3-byte
        "\xF0\x80\x80\x80",  // overlong 4-byte
        "\xED\xA0\x80",      // surrogate code point
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xE2\x82",          // truncated
        "\xE2\x28\xA1",      // bad continuation
        "\xF8\x88\x80\x80\x80",
        std::string("a\0b", 3),
    };
    for (const auto &c : cases) {
        std::u16string out = u"junk";
        EXPECT_FALSE(utf8_to_utf16(c.data(), c.size(), out)) << testing::PrintToString(c);
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
