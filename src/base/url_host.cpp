#include "base/url_host.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/percent.hpp"
#include "base/text_format.hpp"
#include "base/url_percent.hpp"

namespace velquora::base::url_detail {

namespace {

constexpr std::string_view kInvalidIpv4 = "invalid URL: invalid IPv4 address";
constexpr std::string_view kInvalidIpv6 = "invalid URL: invalid IPv6 address";

// '%' is not in this set because opaque hosts are checked without being decoded, so their percent
// escapes must pass. is_forbidden_domain_char adds it for domains.
bool is_forbidden_host_char(char c)
{
    switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// Empty parts are kept: "a.b." gives "a", "b", "" and an empty text gives one empty part. The
// result therefore has at least one element, which the callers' parts.back() relies on.
std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// One IPv4 part: decimal, octal with a leading 0, or hex with 0x. Values beyond 2^32 are
// clamped, since any such value fails the range check anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    // A bare "0x" leaves no digits and counts as 0. The size tests keep a lone "0" decimal, while
    // "010" is octal 8.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (is_ascii_digit(c)) {
            digit = static_cast<unsigned>(c - '0');
        } else if (radix == 16 && is_ascii_hex(c)) {
            digit = static_cast<unsigned>(ascii_lower(c) - 'a' + 10);
        } else {
            return std::nullopt;
        }
        // Catches 8 and 9 after a leading zero: "08" is no number.
        if (digit >= radix) {
            return std::nullopt;
        }
        value = value * radix + digit;
        // Clamping inside the loop also bounds the next step to 2^33 * 16 + 15, so a digit string
        // of any length cannot overflow 64 bits.
        if (value > (std::uint64_t{1} << 33)) {
            value = std::uint64_t{1} << 33;
        }
    }
    return value;
}

bool ends_in_number(std::string_view domain)
{
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, plus one trailing dot. Every part but the last is one byte, and the
// last fills all the bytes that remain.
Result<std::string> parse_ipv4(std::string_view domain)
{
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return fail(std::string(kInvalidIpv4));
    }
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) {
            return fail(std::string(kInvalidIpv4));
        }
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return fail(std::string(kInvalidIpv4));
        }
    }
    // With n parts the last one covers 5 - n bytes: a single part must be below 2^32, the last of
    // four below 256.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
        return fail(std::string(kInvalidIpv4));
    }
    // For "127.1" the sum starts at 1 and adds 127 << 24, which prints as 127.0.0.1.
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return base::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                        address & 0xFF);
}

// Takes the text between the brackets. `piece` is the next of the eight 16-bit slots to fill, and
// `compress` is the slot just after the "::", or -1 while none was seen. Without "::" all eight
// slots must be filled.
Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in)
{
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    // Reading past the end gives '\0', which matches no digit, dot or colon, so the lookaheads
    // below need no bounds checks.
    auto at = [&](std::size_t k) { return k < in.size() ? in[k] : '\0'; };
    auto bad = [] { return fail(std::string(kInvalidIpv6)); };

    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return bad();
        }
        p += 2;
        compress = ++piece;
    }
    while (p < in.size()) {
        if (piece == 8) {
            return bad();
        }
        if (in[p] == ':') {
            // A second "::" would leave the length of both gaps open, so it is refused.
            if (compress != -1) {
                return bad();
            }
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && p < in.size() && is_ascii_hex(in[p])) {
            char c = in[p];
            value =
                value * 16 + static_cast<unsigned>(is_ascii_digit(c) ? c - '0' : ascii_lower(c) - 'a' + 10);
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) {
                return bad();
            }
            // The digits were read as hex; go back and read them again as decimal.
            p -= static_cast<std::size_t>(length);
            if (piece > 6) {
                return bad();
            }
            int numbers_seen = 0;
            while (p < in.size()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (in[p] == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return bad();
                    }
                }
                if (!is_ascii_digit(at(p))) {
                    return bad();
                }
                while (is_ascii_digit(at(p))) {
                    int number = in[p] - '0';
                    // -1 means no digit yet. A 0 followed by another digit is a leading zero,
                    // which is refused here, unlike in parse_ipv4_number.
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return bad();
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) {
                        return bad();
                    }
                    ++p;
                }
                // Two decimal numbers share a slot: 192 then 168 gives 0xC0A8. That is why `piece`
                // moves on after the second and fourth.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return bad();
            }
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end is refused. "1::" passes, since its second colon is still
            // there for the branch above.
            if (p >= in.size()) {
                return bad();
            }
        } else if (p < in.size()) {
            return bad();
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    // Moves the pieces read after "::" to the end, last one first, leaving zeros in the gap. For
    // "::1" the 1 sits in slot 1 with compress 1 and piece 2, so one swap puts it in slot 7.
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return bad();
    }
    return address;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& address)
{
    // Compress the first longest run of two or more zero pieces.
    int compress = -1, best = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        // Strictly greater keeps the first of equally long runs, and starting `best` at 1 leaves a
        // single zero written out.
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    std::string out = "[";
    bool ignore_zero = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) {
            continue;
        }
        ignore_zero = false;
        if (compress == i) {
            // After an earlier piece its own ':' is already written, so one more completes the
            // "::"; at the start both are needed.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        out += base::format("{:x}", address[i]);
        if (i != 7) {
            out += ':';
        }
    }
    out += ']';
    return out;
}

Result<std::string> parse_opaque_host(std::string_view input)
{
    for (char c : input) {
        if (is_forbidden_host_char(c)) {
            return fail("invalid URL: invalid host character");
        }
    }
    std::string out;
    percent_encode(out, input, EncodeSet::C0Control);
    return out;
}

}  // namespace

// An empty opaque host yields an empty string, while an empty domain fails in domain_to_ascii.
// Brackets are tested first, so IPv6 is parsed alike for special and non-special schemes.
Result<std::string> parse_host(std::string_view input, bool opaque)
{
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) {
            return fail(std::string(kInvalidIpv6));
        }
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::unexpected(address.error());
        }
        return serialise_ipv6(*address);
    }
    if (opaque) {
        return parse_opaque_host(input);
    }
    // Decoding comes before the domain checks, so an escaped character is judged like a plain one:
    // "a%2Fb" becomes "a/b" and is refused for its slash.
    auto domain = percent_decode_utf8(input);
    auto ascii = domain_to_ascii(domain);
    if (!ascii) {
        return ascii;
    }
    if (ends_in_number(*ascii)) {
        return parse_ipv4(*ascii);
    }
    return ascii;
}

bool is_forbidden_domain_char(char c)
{
    // Compared as unsigned, so that bytes of 0x80 and above do not count as control characters
    // where char is signed.
    auto b = static_cast<unsigned char>(c);
    return is_forbidden_host_char(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

}  // namespace velquora::base::url_detail
