/*
 * Translates window settings into toolkit options and wraps those in the plans from which the
 * windows are created. Most values are carried over unchanged; the work lies in optional ones,
 * which are either left out or given a neutral default. Only resolving a window's first page can
 * fail, and the first such failure discards the plans made so far.
 */
#include "app/window_plan.hpp"

#include <limits>

namespace velquora::app {
namespace {

// A limit on one side only leaves the other side unbounded.
std::optional<platform::LogicalSize> size_limit(std::optional<double> width, std::optional<double> height,
                                                double unbounded)
{
    // With no limit on either side the result is empty. A minimum width of 400 alone gives 400 by
    // 0, and a maximum width of 800 alone gives 800 by the largest double.
    if (!width && !height)
        return std::nullopt;
    return platform::LogicalSize{width.value_or(unbounded), height.value_or(unbounded)};
}

}  // namespace

platform::WindowOptions window_options(const settings::WindowSettings& window, const settings::Record& record)
{
    platform::WindowOptions options;
    options.label = window.label;
    options.title = window.title;
    options.inner_size = {window.width, window.height};
    // A position needs both coordinates; a record with only one of them is treated as having none.
    if (window.x && window.y)
        options.position = platform::LogicalPosition{*window.x, *window.y};
    options.min_inner_size = size_limit(window.min_width, window.min_height, 0);
    options.max_inner_size =
        size_limit(window.max_width, window.max_height, std::numeric_limits<double>::max());
    options.center = window.center;
    options.maximized = window.maximized;
    options.fullscreen = window.fullscreen;
    options.visible = window.visible;
    options.focus = window.focus;
    options.resizable = window.resizable;
    options.maximizable = window.maximizable;
    options.minimizable = window.minimizable;
    options.closable = window.closable;
    options.decorations = window.decorations;
    options.shadow = window.shadow;
    options.focusable = window.focusable;
    options.always_on_top = window.always_on_top;
    options.always_on_bottom = window.always_on_bottom;
    options.visible_on_all_workspaces = window.visible_on_all_workspaces;
    options.skip_taskbar = window.skip_taskbar;
    options.hidden_title = window.hidden_title;
    options.content_protected = window.content_protected;
    options.drag_drop_enabled = window.drag_drop_enabled;
    // Without a setting the option keeps its default, which leaves the choice of theme open; a set
    // value other than Dark becomes light.
    if (window.theme)
        options.theme =
            *window.theme == settings::Theme::Dark ? platform::Theme::dark : platform::Theme::light;
    // A window that names no icon of its own shows the default one.
    const auto& icon = record.default_icon();
    // The pixels are copied, so the options do not depend on the record's lifetime.
    options.icon = platform::Icon{{icon.rgba.begin(), icon.rgba.end()}, icon.width, icon.height};
    return options;
}

base::Result<std::vector<shell::WindowPlan>> plan_windows(const settings::Record& record,
                                                          const base::Url& asset_base)
{
    std::vector<shell::WindowPlan> plans;
    for (const auto& window : record.windows()) {
        // Skipped before its address is resolved, so a bad URL in such a record cannot stop the
        // start-up.
        if (!window.create)
            continue;
        auto url = record.window_url(window, asset_base);
        if (!url)
            return std::unexpected(url.error());
        shell::WindowPlan plan;
        plan.window = window_options(window, record);
        // The text is copied because `url` lives only for this round of the loop.
        plan.url = std::string(url->href());
        plan.zoom_hotkeys = window.zoom_hotkeys_enabled;
        plan.devtools = window.devtools.value_or(false);
        plan.javascript_disabled = window.javascript_disabled;
        plan.use_https_scheme = window.use_https_scheme;
        // The plan has no separate state for a missing user agent or proxy: an empty string stands
        // for both "not set" and "set to nothing".
        plan.user_agent = window.user_agent.value_or("");
        plan.proxy_url = window.proxy_url.value_or("");
        plans.push_back(std::move(plan));
    }
    return plans;
}

}  // namespace velquora::app
