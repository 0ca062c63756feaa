#pragma once
// The start-up reachability probe: one TCP connection attempt to the service,
// to the first address the resolver gives, closed again without a byte sent.

#include <chrono>
#include <cstdint>
#include <string>

namespace velquora::app {

inline constexpr std::chrono::milliseconds probe_timeout{1500};

struct ProbeTarget {
    std::string host;    // host name or IP literal, without brackets
    std::uint16_t port;  // the service URL's own port, 443 when it names none
};

// True when the first resolved address accepts a connection within the time-out.
// Resolution failure, an empty result, refusal and time-out all answer false.
bool service_reachable(const ProbeTarget& target, std::chrono::milliseconds timeout = probe_timeout);

}  // namespace velquora::app
