#pragma once
// The platform half of the single-instance hand-off: claim the session's one copy,
// or hand the data to the copy that holds it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velquora::desktop {

// Marks a hand-off message; others are answered and ignored.
inline constexpr std::uint64_t handoff_marker = 1542;

// Names derived from the application identifier, nothing else.
std::string instance_mutex_name(std::string_view identifier);   // "<id>-sim"
std::string instance_class_name(std::string_view identifier);   // "<id>-sic"
std::string instance_window_name(std::string_view identifier);  // "<id>-siw"

enum class ClaimOutcome {
    first,        // this process is the running copy now
    handed_over,  // a running copy took the data
    independent,  // a copy runs but cannot be reached, or the facility failed: run alone
};

// Held by the first copy; letting it go is the exit clean-up (lock released,
// receiving end closed).
class InstanceLock {
  public:
    virtual ~InstanceLock() = default;
};

// Called with the data of every hand-off message (zero byte included), before the
// sender is answered. Windows: on the thread that claimed, from its message loop.
// Linux: on the lock's own receiving thread.
using HandoffReceiver = std::function<void(std::string_view data)>;

struct Claim {
    ClaimOutcome outcome = ClaimOutcome::independent;
    std::unique_ptr<InstanceLock> lock;  // set for `first`
};

// A failure to claim for any reason other than a running copy counts as `first`
// (without a lock, so no hand-offs arrive).
Claim claim_instance(std::string_view identifier, std::string_view data, HandoffReceiver receiver);

}  // namespace velquora::desktop
