#pragma once
// RFC 3339 date-times ("2020-06-22T19:25:57.123+02:00"): reading and writing.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::base {

// An instant with nanosecond precision and the UTC offset it was written with.
// The instant is kept as whole seconds plus nanoseconds because a 64-bit nanosecond
// count does not reach the years 0000 to 9999 that the format allows.
struct OffsetDateTime {
    std::chrono::sys_seconds utc_seconds{};  // the instant, whole seconds in UTC
    std::uint32_t nanoseconds = 0;           // 0 to 999 999 999, added to utc_seconds
    std::chrono::minutes offset{0};          // local time minus UTC

    friend bool operator==(const OffsetDateTime&, const OffsetDateTime&) = default;
};

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; 'T' and 'Z' may be lower
// case. Fractions beyond nanoseconds are truncated. "-00:00" (offset unknown) reads as
// UTC. A leap second (":60") is accepted where the UTC time is 23:59 and is read as
// the last nanosecond of that minute, since the instant scale has no leap seconds.
Result<OffsetDateTime> parse_rfc3339(std::string_view text);

// Writes the local time at the kept offset: "Z" for UTC, otherwise "+HH:MM"/"-HH:MM";
// a fraction only when there are nanoseconds, without trailing zeros. Fails when the
// local year is outside 0000 to 9999 or the value is out of range.
Result<std::string> format_rfc3339(const OffsetDateTime& value);

}  // namespace velquora::base
