#pragma once
// Semantic versions (semver.org 2.0.0): strict parsing, text form and a total order.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::base {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // dot-separated pre-release identifiers, without the leading '-'
    std::string build;  // dot-separated build metadata, without the leading '+'

    // Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" exactly; no leading "v", no spaces,
    // no leading zeros in numeric parts.
    static Result<Version> parse(std::string_view text);

    [[nodiscard]] std::string to_string() const;

    // Equal means the same text, build metadata included.
    friend bool operator==(const Version&, const Version&) = default;

    // Precedence as semver.org defines it, then build metadata as a tie-breaker so
    // that the order is total: no metadata sorts before any; identifiers compare one
    // by one like pre-release identifiers (numeric ones by value, below alphanumeric
    // ones), with the plain text deciding between equal values such as "01" and "1".
    friend std::strong_ordering operator<=>(const Version& a, const Version& b);
};

}  // namespace velquora::base
