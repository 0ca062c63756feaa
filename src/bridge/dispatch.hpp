#pragma once
// Dispatch of one invocation, whichever transport carried it: origin class, invoke
// key, authorisation, then the plugin or the application's command handler.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/invoke.hpp"
#include "bridge/origin.hpp"
#include "settings/access.hpp"

namespace velquora::bridge {

inline constexpr std::string_view fetch_command_name = "plugin:__SHELL_CHANNEL__|fetch";

// What dispatch needs, fixed when the application is assembled. Shared by the
// transports of every web view; read-only afterwards except for the parked
// responders of refused requests.
class Bridge {
  public:
    Bridge(std::string invoke_key, std::shared_ptr<const settings::AccessTable> access,
           std::optional<base::Url> service_url, std::vector<std::string> schemes,
           AppCommandHandler app_commands);

    [[nodiscard]] const std::string& invoke_key() const { return invoke_key_; }
    [[nodiscard]] const settings::AccessTable& access() const { return *access_; }
    // The origin rules for a web view of this form.
    [[nodiscard]] OriginRules origin_rules(platform::SchemeForm form) const;
    [[nodiscard]] const AppCommandHandler& app_commands() const { return app_commands_; }

    // True when `received` is the process key. Otherwise writes the one line about
    // the mismatch to standard error (never either key) and the request must go
    // unanswered.
    [[nodiscard]] bool accept_key(std::string_view received) const;

    // Keeps a responder of a request that must get no answer, so that dropping it
    // does not answer it. At most `max_parked` are kept; beyond that the oldest is
    // released (and answered by the platform) so a flood cannot grow memory.
    void park(platform::SchemeResponder responder);
    static constexpr std::size_t max_parked = 256;

  private:
    std::string invoke_key_;
    std::shared_ptr<const settings::AccessTable> access_;
    std::optional<base::Url> service_url_;
    std::vector<std::string> schemes_;
    AppCommandHandler app_commands_;
    std::mutex parked_mutex_;
    std::deque<platform::SchemeResponder> parked_;
};

// Steps after the key check: authorisation, command split, refusal, lookup. Every
// path answers through `resolver` exactly once. `request.origin` must be set.
void dispatch(shell::App& app, const Bridge& bridge, InvokeRequest request, Resolver resolver);

// "plugin:name|command|x" -> {"name", "command"}; nullopt for a bare name.
struct PluginCommand {
    std::string_view plugin;
    std::string_view command;
};
std::optional<PluginCommand> split_plugin_command(std::string_view name);

}  // namespace velquora::bridge
