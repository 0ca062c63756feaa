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

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::base::url_detail {

// What either engine answers for a domain the rules refuse.
inline constexpr std::string_view kInvalidDomain = "invalid URL: invalid domain name";

// ToASCII of a well-formed UTF-8 domain with the options above. Fails with
// "invalid URL: ..." for a domain the rules refuse, or when this system has no engine.
Result<std::string> uts46_to_ascii(std::string_view domain);

// One ToASCII pass of an engine into a buffer: what it wrote (or, on overflow, needs).
struct Uts46Pass {
    enum class Outcome { Done, Overflow, Refused };
    Outcome outcome;
    std::int32_t length;
};

// The buffer handling both engines share: a first buffer large enough for nearly every
// domain, grown once to the size the engine asks for. `pass(out)` converts `domain`
// into `out`, using its whole size.
template <typename Pass> Result<std::string> uts46_into_buffer(std::string_view domain, Pass pass)
{
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Uts46Pass result = pass(out);
        switch (result.outcome) {
        case Uts46Pass::Outcome::Overflow:
            out.assign(static_cast<std::size_t>(result.length) + 1, '\0');
            continue;
        case Uts46Pass::Outcome::Refused:
            return fail(std::string(kInvalidDomain));
        case Uts46Pass::Outcome::Done:
            out.resize(static_cast<std::size_t>(result.length));
            return out;
        }
    }
    return fail(std::string(kInvalidDomain));
}

}  // namespace velquora::base::url_detail
