/*
 * Answers page commands about web views, which are found by label. handle() claims a name from
 * either table and moves the request and resolver into a closure for the UI thread, where run()
 * works out the answer. Refused commands are claimed as well, so the page gets an error that names
 * the command.
 */
#include "bridge/webview_plugin.hpp"

#include <algorithm>
#include <span>

#include "bridge/window_plugin.hpp"

namespace velquora::bridge {

namespace {

using nlohmann::json;

// Web views this program does not make, move, size, show or hide on a page's
// request: each web view fills its window. Pages are granted none of these.
constexpr std::string_view unavailable[] = {
    "create_webview",
    "create_webview_window",
    "webview_close",
    "webview_show",
    "webview_hide",
    "set_webview_size",
    "set_webview_position",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "reparent",
    "clear_all_browsing_data",
    "print",
};

constexpr std::string_view answered[] = {
    "get_all_webviews", "webview_position", "webview_size", "set_webview_zoom", "set_webview_focus",
};

bool listed(std::span<const std::string_view> names, std::string_view command)
{
    return std::ranges::find(names, command) != names.end();
}

base::Result<json> run(shell::App& app, std::string_view command, const InvokeRequest& request)
{
    if (command == "get_all_webviews") {
        // Every window holds one web view of the same label.
        json all = json::array();
        // A label whose web view cannot be found is left out.
        for (const auto& label : app.window_labels())
            if (app.web_view(label))
                all.push_back({{"label", label}, {"windowLabel", label}});
        return all;
    }
    // Comes before the label is read, so the refusal is the same whichever web view is named.
    if (listed(unavailable, command))
        return base::fail("{}", not_available(command));
    auto label = target_label(request, command, request.target.webview_label);
    if (!label)
        return std::unexpected(label.error());
    auto view = app.web_view(*label);
    if (!view)
        return base::fail("webview not found: {}", *label);
    if (command == "webview_position")
        return position_json(view->position());
    if (command == "webview_size")
        return size_json(view->size());
    if (command == "set_webview_focus") {
        view->focus();
        return json(nullptr);
    }
    // The name is not tested: set_webview_zoom is the one accepted command left here, so a new
    // entry in `answered` needs its own branch above.
    auto zoom = argument<double>(request, command, "value");
    if (!zoom)
        return std::unexpected(zoom.error());
    if (auto set = view->set_zoom(*zoom); !set)
        return std::unexpected(set.error());
    return json(nullptr);
}

class WebviewPlugin final : public CommandPlugin {
  public:
    [[nodiscard]] std::string_view name() const override { return "webview"; }

    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        if (!listed(answered, command) && !listed(unavailable, command))
            return false;
        // A posted closure runs after handle() has returned, so it owns the command text, request
        // and resolver; `app` is held by reference and must outlive it.
        on_ui_thread(context.app, [&app = context.app, command = std::string(command),
                                   request = std::move(request), resolver = std::move(resolver)]() mutable {
            std::move(resolver).resolve(run(app, command, request));
        });
        // Says only that the command was claimed; the answer travels through the resolver,
        // possibly later.
        return true;
    }
};

}  // namespace

std::unique_ptr<CommandPlugin> make_webview_plugin()
{
    return std::make_unique<WebviewPlugin>();
}

}  // namespace velquora::bridge
