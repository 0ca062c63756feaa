// Domain to ASCII for URL hosts. The UTS #46 step itself is ICU's, reached through
// url_idna_engine.hpp (linked in on Linux, the system's icu.dll on Windows); what is
// done here is the same on every platform.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/percent.hpp"
#include "base/url_host.hpp"
#include "base/url_idna_engine.hpp"
#include "base/url_percent.hpp"

namespace velquora::base::url_detail {

namespace {

// Mapping changes of UTS #46 version 15.1 that older ICU data lacks: these code points
// became mapped (or ignored) where they used to be disallowed or mapped otherwise. Applying
// them first gives the same result with any ICU version.
std::optional<std::u32string_view> newer_mapping(char32_t cp)
{
    switch (cp) {
    case 0x1E9E:
        return U"\u00DF";  // capital sharp s maps to sharp s, no longer to "ss"
    case 0x04C0:
        return U"\u04CF";
    case 0x2183:
        return U"\u2184";
    case 0x2F868:
        return U"\u36FC";
    case 0x2F874:
        return U"\u5F53";
    case 0x2F91F:
        return U"\U000243AB";
    case 0x2F95F:
        return U"\u7AEE";
    case 0x2F9BF:
        return U"\u45D7";
    case 0x180E:
    case 0x206A:
    case 0x206B:
    case 0x206C:
    case 0x206D:
    case 0x206E:
    case 0x206F:
        return U"";
    default:
        return std::nullopt;
    }
}

// Decodes well-formed UTF-8 (the caller repaired it) and applies newer_mapping.
std::string apply_newer_mappings(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; k < len; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (auto mapped = newer_mapping(cp)) {
            for (char32_t m : *mapped) {
                append_utf8(out, m);
            }
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain)
{
    // An all-ASCII domain is only lower-cased: its labels, "xn--" ones included, are taken
    // as they stand, as browsers do.
    bool ascii = true;
    for (char c : domain) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    std::string result;
    if (ascii) {
        result.reserve(domain.size());
        for (char c : domain) {
            result += ascii_lower(c);
        }
    } else {
        auto converted = uts46_to_ascii(apply_newer_mappings(domain));
        if (!converted) {
            return converted;
        }
        result = std::move(*converted);
    }
    if (result.empty()) {
        return fail("invalid URL: empty host");
    }
    for (char c : result) {
        if (is_forbidden_domain_char(c)) {
            return fail("invalid URL: invalid domain character");
        }
    }
    return result;
}

}  // namespace velquora::base::url_detail
