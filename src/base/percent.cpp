/*
 * Escapes bytes as %XX, undoes that, writes code points as UTF-8 and repairs ill-formed UTF-8.
 * Escaping and unescaping work on single bytes, so decoded output may be ill-formed;
 * percent_decode_utf8 therefore passes it through utf8_replace_invalid. Malformed input is not an
 * error: a stray '%' is copied and a bad sequence becomes U+FFFD.
 */
#include "base/percent.hpp"

namespace velquora::base {

namespace {

constexpr char hex_upper[] = "0123456789ABCDEF";
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string percent_encode(std::string_view bytes, const PercentEncodeSet& set)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (set.contains(b)) {
            out += '%';
            // For '+', 0x2B, the high half gives '2' and the low half 'B'.
            out += hex_upper[b >> 4];
            out += hex_upper[b & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a final "%4" is copied as it stands; "%41"
        // gives 4 * 16 + 1 = 65, 'A'.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string percent_decode_utf8(std::string_view text)
{
    // Unescaping comes first because one character may span several escapes, as in "%C3%A9".
    return utf8_replace_invalid(percent_decode(text));
}

void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC takes this branch and gives 0xE2 0x82 0xAC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf8_replace_invalid(std::string_view bytes)
{
    // The WHATWG UTF-8 decoder's state machine, copying valid sequences through.
    std::string out;
    out.reserve(bytes.size());
    std::size_t seq_start = 0;
    int needed = 0;
    int seen = 0;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            seq_start = i;
            if (b <= 0x7F) {
                out += static_cast<char>(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one
                // above 0x9F would be a surrogate.
                lower = b == 0xE0 ? 0xA0 : 0x80;
                upper = b == 0xED ? 0x9F : 0xBF;
                needed = 2;
            } else if (b >= 0xF0 && b <= 0xF4) {
                // Likewise 0xF0 bars overlong forms and 0xF4 bars values above U+10FFFF.
                lower = b == 0xF0 ? 0x90 : 0x80;
                upper = b == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
            } else {
                out += replacement_character;
            }
            ++i;
            continue;
        }
        if (b < lower || b > upper) {
            // The bytes so far are a maximal subpart: one replacement, then the
            // current byte is looked at again as a possible start.
            needed = 0;
            seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out += replacement_character;
            // i stays put, so 0xE2 0x41 gives U+FFFD and then 'A'; with needed at 0 the next pass
            // must advance.
            continue;
        }
        // The narrowed range holds for the second byte only.
        lower = 0x80;
        upper = 0xBF;
        ++seen;
        ++i;
        if (seen == needed) {
            out.append(bytes.substr(seq_start, i - seq_start));
            needed = 0;
            seen = 0;
        }
    }
    // Text that ends inside a sequence gets one replacement for the whole unfinished tail.
    if (needed != 0) {
        out += replacement_character;
    }
    return out;
}

}  // namespace velquora::base
