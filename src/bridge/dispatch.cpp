/*
 * Decides whether an invocation may run and which handler gets it. The command name is split
 * first, since plugin commands and bare names follow different authorisation and lookup rules. The
 * resolver is passed by reference to a handler and stays usable here if the handler returns false,
 * which is how an unknown command still gets its answer.
 */
#include "bridge/dispatch.hpp"

#include "base/text_format.hpp"
#include "bridge/answer_scripts.hpp"

namespace velquora::bridge {

std::optional<PluginCommand> split_plugin_command(std::string_view name)
{
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix))
        return std::nullopt;
    name.remove_prefix(prefix.size());
    const auto bar = name.find('|');
    // `plugin:event` without a bar gives an empty command, which is still a plugin command and not
    // a bare name.
    if (bar == std::string_view::npos)
        return PluginCommand{name, {}};
    auto command = name.substr(bar + 1);
    if (const auto second = command.find('|'); second != std::string_view::npos)
        command = command.substr(0, second);
    return PluginCommand{name.substr(0, bar), command};
}

void dispatch(shell::App& app, const Bridge& bridge, InvokeRequest request, Resolver resolver)
{
    // The parts are views into `request.command`, so the request must stay in place until the
    // lookup is over.
    const auto plugin = split_plugin_command(request.command);
    // Bare application commands are checked only when the table has an application manifest;
    // plugin commands are checked regardless. The channel data fetch needs no grant.
    if ((plugin || bridge.access().has_app_manifest()) && request.command != fetch_channel_data_command) {
        const auto grants = bridge.access().authorise(request.command, request.target.window_label,
                                                      request.target.webview_label, request.origin);
        if (grants.empty()) {
            std::move(resolver).resolve(
                InvokeResponse::error(base::format("Command {} not allowed by ACL", request.command)));
            return;
        }
    }
    CommandContext context{app};
    if (plugin) {
        for (const auto& registered : app.plugins()) {
            if (registered->name() != plugin->plugin)
                continue;
            auto* commands = dynamic_cast<CommandPlugin*>(registered.get());
            if (commands && commands->handle(context, plugin->command, request, resolver))
                return;
            // The search ends at the first plugin of that name, even if it takes no commands or
            // declines this one.
            break;
        }
        std::move(resolver).resolve(
            InvokeResponse::error(base::format("Command {} not found", plugin->command)));
        return;
    }
    if (bridge.app_commands() && bridge.app_commands()(context, request, resolver))
        return;
    std::move(resolver).resolve(InvokeResponse::error(base::format("Command {} not found", request.command)));
}

}  // namespace velquora::bridge
