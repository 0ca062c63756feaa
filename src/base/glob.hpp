#pragma once
// Glob patterns for window and web-view labels and for URL allow lists.
//
//   *       any run of characters, '/' included
//   ?       exactly one character (one UTF-8 code point; a stray byte counts as one)
//   [abc]   one character of the set; ranges such as [a-z]; [!abc] or [^abc] negate;
//           a ']' right after '[' (or '[!') is a member; an unclosed '[' is literal
//   \x      the character x itself
// Matching is case-sensitive and covers the whole text.

#include <string_view>

namespace velquora::base {

// Runs in O(pattern length x text length) at worst: no exponential backtracking.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace velquora::base
