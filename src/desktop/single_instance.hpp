#pragma once
// One running copy per user session. A new process that finds a copy running hands
// it its working directory and command line and ends; the running copy passes them
// to the application's second-launch handler.
//
// The hand-off is one message: a marker (1542) and the data, UTF-8 text
// "<working directory>|<argument>|<argument>…" and a zero byte, answered by the
// running copy once its handler has returned; the sender waits for that answer.
// Windows carries it as WM_COPYDATA to a hidden window found by class and title,
// behind a named mutex; Linux as a stream over a Unix socket in a folder of
// $XDG_RUNTIME_DIR only the user can enter, behind a lock file
// (single_instance_claim.hpp).

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/single_instance_claim.hpp"
#include "shell/app.hpp"

namespace velquora::desktop {

struct SecondLaunch {
    std::vector<std::string> arguments;  // the second process's program path first
    std::string working_directory;       // empty when it could not be told
    friend bool operator==(const SecondLaunch&, const SecondLaunch&) = default;
};

// The message data: no quoting, so a '|' inside an argument splits it on arrival.
std::string handoff_data(std::string_view working_directory, std::span<const std::string> arguments);
// The reverse: text up to the first zero byte, ill-formed UTF-8 repaired with U+FFFD.
SecondLaunch parse_handoff_data(std::string_view data);

// The current working directory as UTF-8, or empty when it cannot be learned or is
// not valid Unicode.
std::string current_directory_text();

using SecondLaunchHandler = std::function<void(shell::App&, std::vector<std::string>, std::string)>;

// The plugin `single-instance`. Its check runs when it is made, before the toolkit
// exists, so that a second process never opens a display or a window.
class SingleInstancePlugin final : public shell::Plugin {
  public:
    // `arguments`: the process's own, its program path first.
    static std::unique_ptr<SingleInstancePlugin>
    start(std::string_view identifier, std::span<const std::string> arguments, SecondLaunchHandler handler);
    ~SingleInstancePlugin() override;

    // The command line went to the running copy: this process must end with status 0.
    [[nodiscard]] bool handed_over() const { return outcome_ == ClaimOutcome::handed_over; }
    [[nodiscard]] ClaimOutcome outcome() const { return outcome_; }

    [[nodiscard]] std::string_view name() const override { return "single-instance"; }
    base::Result<void> initialize(shell::App& app) override;

    // The exit notification: gives up the lock and the receiving end. Call when the
    // event loop has ended, before the application goes.
    void close();

  private:
    struct Dispatch;
    SingleInstancePlugin(ClaimOutcome outcome, std::unique_ptr<InstanceLock> lock,
                         std::shared_ptr<Dispatch> dispatch);

    ClaimOutcome outcome_;
    std::unique_ptr<InstanceLock> lock_;
    std::shared_ptr<Dispatch> dispatch_;
};

}  // namespace velquora::desktop
