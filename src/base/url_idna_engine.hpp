#pragma once
// Internal to the URL module: the UTS #46 engine behind domain_to_ascii, one per
// platform (url_idna_icu.cpp, url_idna_icudll.cpp).
//
// The URL Standard asks for UTS #46 processing: non-transitional, CheckBidi and
// CheckJoiners on, but no STD3 rules, no hyphen checks and no DNS length limits. ICU's
// UTS #46 engine offers exactly these switches (its hyphen and length findings are
// reported separately and are ignored). libidn2 is no substitute: it applies IDNA2008's
// own validity rules after the mapping and so refuses symbols (U+2665 and the like) and
// the hyphen placements that URLs allow.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::base::url_detail {

// What either engine answers for a domain the rules refuse.
inline constexpr std::string_view kInvalidDomain = "invalid URL: invalid domain name";

// ToASCII of a well-formed UTF-8 domain with the options above. Fails with
// "invalid URL: ..." for a domain the rules refuse, or when this system has no engine.
Result<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace velquora::base::url_detail
