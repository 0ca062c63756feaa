/*
 * Checks glob_match, which has to fit the whole text to a pattern made of *, ?, sets and backslash
 * escapes. A table covers the syntax, and a second test covers patterns with many stars on a long
 * text. Matching respects case, gives / no special role, and takes ? and sets by code point rather
 * than by byte.
 */
#include "base/glob.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velquora::base {
namespace {

TEST(Glob, MatchesTable)
{
    struct Case {
        const char* pattern;
        std::string text;
        bool expected;
    };
    // The range rows show why sets work on code points. The range runs from U+00E0 to U+00FF, so
    // U+00E9 is inside and U+00C0 is not, although both start with the byte C3. A ] straight after
    // the opening, or after its !, is a member and does not close the set, and a - at the end
    // stands for itself.
    const Case cases[] = {
        // Exact labels.
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "Main", false},
        {"", "", true},
        {"", "a", false},
        // '*' crosses '/' and may be empty.
        {"https://*", "https://example.com/a/b?c#d", true},
        {"https://*", "https://", true},
        {"https://*", "HTTPS://example.com", false},
        {"https://*", "http://example.com", false},
        {"mailto:*", "mailto:someone@example.com", true},
        {"*", "", true},
        {"**", "a/b", true},
        {"a*b*c", "a_x_b_y_c", true},
        {"a*b*c", "a_x_c_y_b", false},
        {"*.example.com", "www.example.com", true},
        {"*.example.com", "www.example.com.evil", false},
        {"*a", "aaab", false},
        // '?' is one code point, never a part of one or nothing.
        {"?", "a", true},
        {"?", "", false},
        {"??", "a", false},
        {"?", "\xC3\xA9", true},
        {"??", "\xC3\xA9", false},
        {"?", "\xF0\x9F\x98\x80", true},
        {"a?c", "a/c", true},
        {"?", "\xFF", true},       // a stray byte is one character
        {"??", "\xE2\x82", true},  // a cut-off sequence is bytes
        {"*?x", "\xC3\xA9x", true},
        // Sets and ranges.
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[a-z]1", "q1", true},
        {"[a-z]", "Q", false},
        {"[!abc]", "d", true},
        {"[!abc]", "a", false},
        {"[^abc]", "a", false},
        {"[!a]", "/", true},
        {"[]a]", "]", true},
        {"[!]a]", "]", false},
        {"[a-]", "-", true},
        {"[\\]]", "]", true},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3\x80", false},
        {"[!x]", "\xC3\xA9", true},
        {"[ab", "[ab", true},  // unclosed: literal
        {"[ab", "a", false},
        // Escapes.
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"a\\?", "a?", true},
        {"a\\?", "ab", false},
        {"\\[a]", "[a]", true},
        {"a\\", "a\\", true},
        // Literal non-ASCII.
        {"caf\xC3\xA9*", "caf\xC3\xA9 au lait", true},
        {"caf\xC3\xA9", "cafe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("pattern \"") + c.pattern + "\" text \"" + c.text + "\"");
        EXPECT_EQ(glob_match(c.pattern, c.text), c.expected);
    }
}

TEST(Glob, PathologicalPatternsFinish)
{
    // Backtracking over every star would take 2^n steps here.
    const std::string text(5000, 'a');
    // Thirty times a*, so each star has many places where it could end.
    std::string pattern;
    for (int i = 0; i < 30; ++i) {
        pattern += "a*";
    }
    // The failing match is the hard one: the text has no b, so a naive matcher would try every way
    // of sharing the letters among the stars before giving up. No time is measured; such a matcher
    // would show as a test that does not end.
    EXPECT_FALSE(glob_match(pattern + "b", text));
    // The pattern needs 31 letters of its own, and the stars take the other 4969.
    EXPECT_TRUE(glob_match(pattern + "a", text));
    // Here each star is followed by a ?, which fits any letter, so no literal helps to place the
    // stars until the final b.
    EXPECT_FALSE(glob_match("*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?b", text));
}

}  // namespace
}  // namespace velquora::base
