#pragma once
// Internal to the URL module: the host parser (domains, IPv4 in all its number forms,
// bracketed IPv6, opaque hosts of non-special schemes) and its serialisation.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::base::url_detail {

// Parses the host text of a URL (still percent-encoded, valid UTF-8) and returns the
// host's serialisation. `opaque` is true for non-special schemes.
Result<std::string> parse_host(std::string_view input, bool opaque);

// UTS #46 "domain to ASCII" as the URL Standard applies it (beStrict false), then the
// forbidden domain code point check.
Result<std::string> domain_to_ascii(std::string_view domain);

// Characters that may not stand in a domain: the forbidden host code points, C0 controls,
// '%' and DEL.
bool is_forbidden_domain_char(char c);

}  // namespace velquora::base::url_detail
