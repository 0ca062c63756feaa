/*
 * Matches text against a wildcard pattern in two stages: compile turns the pattern into tokens,
 * then glob_match walks tokens and text side by side. Both stages read characters through
 * read_unit, so a stray byte in the pattern equals the same stray byte in the text. read_set moves
 * the caller's position only when it finds the closing bracket, which lets compile fall back to a
 * literal '['.
 */
#include "base/glob.hpp"

#include <cstdint>
#include <vector>

namespace velquora::base {

namespace {

// One character of the text or pattern: a UTF-8 code point, or a single byte that
// does not start a well-formed sequence (kept apart from code points).
struct Unit {
    std::uint32_t value;
    std::size_t length;
};

// Bit 31 lies far above the last code point, U+10FFFF, so a stray byte such as 0xFF becomes
// 0x800000FF and cannot equal a real character.
constexpr std::uint32_t stray_byte_flag = 0x8000'0000;

// pos must be inside s. The length returned is at least 1, so callers advance on every read.
Unit read_unit(std::string_view s, std::size_t pos)
{
    const auto b0 = static_cast<unsigned char>(s[pos]);
    const auto stray = Unit{stray_byte_flag | b0, 1};
    if (b0 < 0x80) {
        return {b0, 1};
    }
    std::size_t length = 0;
    std::uint32_t value = 0;
    // These bounds apply to the second byte, where some lead bytes allow less than the full
    // continuation range; the loop widens them again for later bytes.
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        // After E0 a lower second byte would be an overlong form; after ED a higher one would
        // encode a surrogate.
        lower = b0 == 0xE0 ? 0xA0 : 0x80;
        upper = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        // After F0 a lower second byte would be overlong; after F4 a higher one would pass
        // U+10FFFF.
        lower = b0 == 0xF0 ? 0x90 : 0x80;
        upper = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return stray;
    }
    if (pos + length > s.size()) {
        return stray;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if (b < lower || b > upper) {
            return stray;
        }
        lower = 0x80;
        upper = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    return {value, length};
}

// Both ends are inclusive. A reversed range such as z-a holds nothing.
struct Range {
    std::uint32_t first;
    std::uint32_t last;
};

struct Token {
    enum class Kind { literal, any_one, any_run, set } kind = Kind::literal;
    std::uint32_t unit = 0;  // literal
    bool negated = false;    // set
    std::vector<Range> ranges;

    static Token of(Kind kind, std::uint32_t unit = 0)
    {
        Token t;
        t.kind = kind;
        t.unit = unit;
        return t;
    }

    [[nodiscard]] bool matches(std::uint32_t u) const
    {
        switch (kind) {
        case Kind::literal:
            return u == unit;
        case Kind::any_one:
            return true;
        case Kind::set: {
            bool in = false;
            for (const auto& r : ranges) {
                in = in || (u >= r.first && u <= r.last);
            }
            return in != negated;
        }
        // A run has no single unit to test; glob_match handles it before calling matches.
        case Kind::any_run:
            break;
        }
        return false;
    }
};

// Reads a bracket expression starting at pattern[pos] == '['. Returns false when the
// bracket is never closed, in which case the '[' is an ordinary character.
bool read_set(std::string_view pattern, std::size_t& pos, Token& token)
{
    std::size_t i = pos + 1;
    token.kind = Token::Kind::set;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        token.negated = true;
        ++i;
    }
    bool first = true;
    while (i < pattern.size()) {
        // A ']' in first place falls through and is stored as a member, so "[]a]" holds ']' and
        // 'a'.
        if (pattern[i] == ']' && !first) {
            pos = i + 1;
            return true;
        }
        first = false;
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            ++i;
        }
        const Unit lo = read_unit(pattern, i);
        i += lo.length;
        // A lone member is stored as a range of one value, leaving matches a single test for both
        // forms.
        Range range{lo.value, lo.value};
        // "a-z" is a range; a '-' before the closing ']' is a member.
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            std::size_t j = i + 1;
            if (pattern[j] == '\\' && j + 1 < pattern.size()) {
                ++j;
            }
            const Unit hi = read_unit(pattern, j);
            range.last = hi.value;
            i = j + hi.length;
        }
        token.ranges.push_back(range);
    }
    return false;
}

std::vector<Token> compile(std::string_view pattern)
{
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const char c = pattern[pos];
        if (c == '*') {
            // Adjacent stars match the same texts as one, so they are folded into a single token.
            if (tokens.empty() || tokens.back().kind != Token::Kind::any_run) {
                tokens.push_back(Token::of(Token::Kind::any_run));
            }
            ++pos;
            continue;
        }
        if (c == '?') {
            tokens.push_back(Token::of(Token::Kind::any_one));
            ++pos;
            continue;
        }
        if (c == '[') {
            // Filled apart from tokens, so the members gathered from an unclosed bracket are
            // dropped with it.
            Token set = Token::of(Token::Kind::set);
            if (read_set(pattern, pos, set)) {
                tokens.push_back(std::move(set));
                continue;
            }
        }
        // A backslash that ends the pattern has nothing to escape and stands for itself.
        if (c == '\\' && pos + 1 < pattern.size()) {
            ++pos;
        }
        const Unit u = read_unit(pattern, pos);
        tokens.push_back(Token::of(Token::Kind::literal, u.value));
        pos += u.length;
    }
    return tokens;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text)
{
    const std::vector<Token> tokens = compile(pattern);

    // Every token but '*' takes exactly one unit, so after a mismatch it is enough
    // to let the most recent '*' take one more unit and retry from there: earlier
    // stars never need to be revisited.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t star_token = std::string_view::npos;
    std::size_t star_text = 0;
    // Runs until both sides are used up, so a trailing '*' is still consumed after the text ends,
    // and an empty pattern matches only an empty text.
    while (t < text.size() || p < tokens.size()) {
        if (p < tokens.size()) {
            const Token& token = tokens[p];
            if (token.kind == Token::Kind::any_run) {
                star_token = p;
                star_text = t;
                ++p;
                continue;
            }
            if (t < text.size()) {
                const Unit u = read_unit(text, t);
                if (token.matches(u.value)) {
                    t += u.length;
                    ++p;
                    continue;
                }
            }
        }
        // Reached on a mismatch, or when one side has run out. With no star seen, or a star that
        // already took the whole text, no other split is left to try.
        if (star_token == std::string_view::npos || star_text >= text.size()) {
            return false;
        }
        // For "*ab" on "aab", the star first takes nothing and 'b' fails at offset 1; it then
        // takes one 'a', and "ab" matches from offset 1 to the end.
        star_text += read_unit(text, star_text).length;
        t = star_text;
        p = star_token + 1;
    }
    return true;
}

}  // namespace velquora::base
