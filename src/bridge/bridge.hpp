#pragma once
// What every invocation is checked against, fixed when the application is
// assembled: the invoke key, the access table, the origin rules and the
// application's own command handler.

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invoke.hpp"
#include "bridge/origin.hpp"
#include "settings/access.hpp"

namespace velquora::bridge {

// Shared by the transports of every web view; read-only afterwards except for the
// responders of refused requests that it holds.
class Bridge {
  public:
    Bridge(std::string invoke_key, std::shared_ptr<const settings::AccessTable> access,
           const std::optional<base::Url>& service_url, const std::vector<std::string>& schemes,
           AppCommandHandler app_commands);

    [[nodiscard]] const std::string& invoke_key() const { return invoke_key_; }
    [[nodiscard]] const settings::AccessTable& access() const { return *access_; }
    // The origin rules of a web view that uses this form; the rules differ only by
    // form, so they are made once for each.
    [[nodiscard]] const OriginRules& origin_rules(platform::SchemeForm form) const
    {
        return rules_[static_cast<std::size_t>(form)];
    }
    [[nodiscard]] const AppCommandHandler& app_commands() const { return app_commands_; }

    // True when `received` is the process key. Otherwise writes the one line about
    // the mismatch to standard error (never either key) and the request must go
    // unanswered.
    [[nodiscard]] bool accept_key(std::string_view received) const;

    // Keeps the responder of a request that must get no answer, since dropping it
    // would answer it. At most `max_unanswered` are kept; beyond that the oldest is
    // let go (and answered as dropped) so that a flood cannot grow memory.
    void hold_unanswered(platform::SchemeResponder responder);
    static constexpr std::size_t max_unanswered = 256;

  private:
    std::string invoke_key_;
    std::shared_ptr<const settings::AccessTable> access_;
    std::array<OriginRules, 3> rules_;
    AppCommandHandler app_commands_;
    std::mutex unanswered_mutex_;
    std::deque<platform::SchemeResponder> unanswered_;
};

}  // namespace velquora::bridge
