#include "bridge/dispatch.hpp"

#include <cstdio>

#include <fmt/core.h>

#include "bridge/invoke_key.hpp"

namespace velquora::bridge {

Bridge::Bridge(std::string invoke_key, std::shared_ptr<const settings::AccessTable> access,
               std::optional<base::Url> service_url, std::vector<std::string> schemes,
               AppCommandHandler app_commands)
    : invoke_key_(std::move(invoke_key)), access_(std::move(access)), service_url_(std::move(service_url)),
      schemes_(std::move(schemes)), app_commands_(std::move(app_commands))
{
}

OriginRules Bridge::origin_rules(platform::SchemeForm form) const
{
    return OriginRules{service_url_, schemes_, form};
}

bool Bridge::accept_key(std::string_view received) const
{
    if (invoke_key_matches(invoke_key_, received))
        return true;
    fmt::print(stderr, "The invoke key received in __SHELL_INVOKE_KEY__ is not the expected one; "
                       "the request was ignored.\n");
    std::fflush(stderr);
    return false;
}

void Bridge::park(platform::SchemeResponder responder)
{
    std::optional<platform::SchemeResponder> released;
    const std::lock_guard lock(parked_mutex_);
    parked_.push_back(std::move(responder));
    if (parked_.size() > max_parked) {
        released.emplace(std::move(parked_.front()));
        parked_.pop_front();
    }
}

std::optional<PluginCommand> split_plugin_command(std::string_view name)
{
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix))
        return std::nullopt;
    name.remove_prefix(prefix.size());
    const auto bar = name.find('|');
    if (bar == std::string_view::npos)
        return PluginCommand{name, {}};
    auto command = name.substr(bar + 1);
    if (const auto second = command.find('|'); second != std::string_view::npos)
        command = command.substr(0, second);
    return PluginCommand{name.substr(0, bar), command};
}

void dispatch(shell::App& app, const Bridge& bridge, InvokeRequest request, Resolver resolver)
{
    const auto plugin = split_plugin_command(request.command);
    if ((plugin || bridge.access().has_app_manifest()) && request.command != fetch_command_name) {
        const auto grants = bridge.access().authorise(request.command, request.target.window_label,
                                                      request.target.webview_label, request.origin);
        if (grants.empty()) {
            std::move(resolver).resolve(
                InvokeResponse::error(fmt::format("Command {} not allowed by ACL", request.command)));
            return;
        }
    }
    CommandContext context{app, request};
    if (plugin) {
        for (const auto& registered : app.plugins()) {
            if (registered->name() != plugin->plugin)
                continue;
            auto* commands = dynamic_cast<CommandPlugin*>(registered.get());
            if (commands && commands->handle(context, plugin->command, request, resolver))
                return;
            break;
        }
        std::move(resolver).resolve(
            InvokeResponse::error(fmt::format("Command {} not found", plugin->command)));
        return;
    }
    if (bridge.app_commands() && bridge.app_commands()(context, request, resolver))
        return;
    std::move(resolver).resolve(InvokeResponse::error(fmt::format("Command {} not found", request.command)));
}

}  // namespace velquora::bridge
