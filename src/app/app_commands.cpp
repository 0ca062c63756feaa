/*
 * Matches the request's command name and lets the matching command answer through the resolver.
 * Returning true claims the request, even when the answer was an error. On false the resolver has
 * not been used, so another handler can still answer.
 */
#include "app/app_commands.hpp"

#include "base/text_format.hpp"

namespace velquora::app {

std::string greeting(std::string_view name)
{
    return base::format("Hello, {}! You've been greeted from C++!", name);
}

namespace {

void greet(bridge::InvokeRequest& request, bridge::Resolver& resolver)
{
    auto name = bridge::argument<std::string>(request, "greet", "name");
    if (!name) {
        std::move(resolver).resolve(bridge::InvokeResponse::error(name.error()));
        return;
    }
    std::move(resolver).resolve(bridge::InvokeResponse::json(greeting(*name)));
}

void show_context_menu(bridge::CommandContext& context, const bridge::InvokeRequest& request,
                       bridge::Resolver& resolver)
{
    const auto state = context.app.state<ContextMenuState>();
    // Starts out as success, so with no state or no stored menu the check below passes and the
    // page gets null.
    base::Result<void> shown;
    if (state) {
        // Held until `popup` returns, so storing a menu waits meanwhile; `popup` must not lock
        // this mutex again.
        const std::lock_guard lock(state->mutex);
        if (state->menu)
            shown = state->menu->popup(context.app, request.target.window_label);
    }
    if (!shown) {
        std::move(resolver).resolve(bridge::InvokeResponse::error(shown.error()));
        return;
    }
    std::move(resolver).resolve(bridge::InvokeResponse::json(nullptr));
}

}  // namespace

bridge::AppCommandHandler make_app_command_handler()
{
    return [](bridge::CommandContext& context, bridge::InvokeRequest& request, bridge::Resolver& resolver) {
        if (request.command == "greet") {
            greet(request, resolver);
            return true;
        }
        if (request.command == "show_context_menu") {
            show_context_menu(context, request, resolver);
            return true;
        }
        return false;
    };
}

}  // namespace velquora::app
