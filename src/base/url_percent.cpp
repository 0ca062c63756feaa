/*
 * Decides byte by byte which characters of a URL component are written as %XX and appends the
 * result to the caller's string. percent_encode asks in_encode_set about each byte; the chosen set
 * adds its own punctuation to the bytes that are always escaped. The character tests compare plain
 * ASCII ranges, so the C locale has no effect on them.
 */
#include "base/url_percent.hpp"

#include <cstdint>

namespace velquora::base::url_detail {

bool is_ascii_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_ascii_hex(char c)
{
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool in_encode_set(unsigned char b, EncodeSet set)
{
    // Controls, DEL (0x7F) and bytes from 0x80 up are settled here for all sets, so the cases
    // below list printable ASCII only.
    if (b < 0x20 || b > 0x7E) {
        return true;
    }
    switch (set) {
    case EncodeSet::C0Control:
        return false;
    case EncodeSet::Fragment:
        return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::Query:
        return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case EncodeSet::SpecialQuery:
        return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '\'';
    case EncodeSet::Path:
        return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '?' || b == '^' || b == '`' ||
               b == '{' || b == '}';
    case EncodeSet::Userinfo:
        return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '?' || b == '`' || b == '{' ||
               b == '}' || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
               (b >= '[' && b <= '^') || b == '|';
    }
    return false;
}

// `%` is in none of the sets, so an existing "%20" in the text passes through unchanged.
void percent_encode(std::string& out, std::string_view text, EncodeSet set)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char c : text) {
        // Where char is signed, 0xE9 would be negative and index outside `hex`; as unsigned it
        // gives "%E9".
        auto b = static_cast<unsigned char>(c);
        if (in_encode_set(b, set)) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else {
            out += c;
        }
    }
}

}  // namespace velquora::base::url_detail
