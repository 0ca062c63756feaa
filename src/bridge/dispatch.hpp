#pragma once
// Dispatch of one invocation, whichever transport carried it: authorisation, then
// the plugin or the application's command handler. The transports check the
// invoke key and classify the origin before they call it.

#include <optional>
#include <string_view>

#include "bridge/bridge.hpp"
#include "bridge/invoke.hpp"

namespace velquora::bridge {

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
