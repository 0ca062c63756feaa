/*
 * Converts UTF-8 to wide text and back with two-, three- and four-byte sequences, an empty string
 * and an invalid byte that becomes U+FFFD.
 */
#include "base/wide_text.hpp"

#include <gtest/gtest.h>

namespace velquora::base {
namespace {

TEST(Win32WideText, RoundTripsAndRepairs)
{
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8";
    EXPECT_EQ(to_wide(text), L"caf\u00E9 \U0001F600 \u2028");
    EXPECT_EQ(to_utf8(to_wide(text)), text);
    // The literal is split because a hex escape takes in all following hex digits, and b is one of
    // them.
    EXPECT_EQ(to_wide("a\xFF"
                      "b"),
              L"a\uFFFDb");
    EXPECT_EQ(to_utf8(L""), "");
}

}  // namespace
}  // namespace velquora::base
