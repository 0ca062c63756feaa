/*
 * Lets pages query and change windows. handle() claims a name found in one of the tables and
 * passes it to the UI thread; there run() answers what needs no window, refuses the unavailable
 * commands and looks up the window for run_on(). Arguments are read before a window is touched, so
 * a bad one changes nothing. Closing and destroying happen in a step of their own after the
 * answer. Several helpers at the end also serve the web view commands.
 */
#include "bridge/window_plugin.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "base/text_format.hpp"

namespace velquora::bridge {

namespace {

using nlohmann::json;
using platform::WindowFlag;

constexpr std::string_view plugin_name = "window";

// One row serves both known(), which recognises the names, and run_on(), which carries them out,
// so a further flag needs no other code in this plugin.
struct FlagCommand {
    std::string_view query;
    std::string_view setter;  // empty: none
    WindowFlag flag;
};

// Queries answer the flag; setters take {value: bool}.
constexpr std::array flag_commands{
    FlagCommand{"is_fullscreen", "set_fullscreen", WindowFlag::fullscreen},
    FlagCommand{"is_minimized", "", WindowFlag::minimized},
    FlagCommand{"is_maximized", "", WindowFlag::maximized},
    FlagCommand{"is_focused", "", WindowFlag::focused},
    FlagCommand{"is_decorated", "set_decorations", WindowFlag::decorated},
    FlagCommand{"is_resizable", "set_resizable", WindowFlag::resizable},
    FlagCommand{"is_maximizable", "set_maximizable", WindowFlag::maximizable},
    FlagCommand{"is_minimizable", "set_minimizable", WindowFlag::minimizable},
    FlagCommand{"is_closable", "set_closable", WindowFlag::closable},
    FlagCommand{"is_visible", "", WindowFlag::visible},
    FlagCommand{"is_enabled", "set_enabled", WindowFlag::enabled},
    FlagCommand{"is_always_on_top", "set_always_on_top", WindowFlag::always_on_top},
};

// Commands without a value that set one flag.
struct FlagAction {
    // find_entry() compares this member, so a table searched with it must have one of this name.
    std::string_view command;
    WindowFlag flag;
    // The value written to the flag: maximize and unmaximize share a flag and differ only here.
    bool on;
};
constexpr std::array flag_actions{
    FlagAction{"maximize", WindowFlag::maximized, true},
    FlagAction{"unmaximize", WindowFlag::maximized, false},
    FlagAction{"minimize", WindowFlag::minimized, true},
    FlagAction{"unminimize", WindowFlag::minimized, false},
    FlagAction{"show", WindowFlag::visible, true},
    FlagAction{"hide", WindowFlag::visible, false},
    FlagAction{"set_focus", WindowFlag::focused, true},
};

// Commands of the group that this program does not carry out: they answer
// not_available(). Pages are granted none of them.
constexpr std::string_view unavailable[] = {
    "create",
    "request_user_attention",
    "set_shadow",
    "set_effects",
    "set_always_on_bottom",
    "set_content_protected",
    "set_min_size",
    "set_max_size",
    "set_size_constraints",
    "set_focusable",
    "set_icon",
    "set_skip_taskbar",
    "set_cursor_grab",
    "set_cursor_visible",
    "set_cursor_icon",
    "set_cursor_position",
    "set_ignore_cursor_events",
    "set_background_color",
    "start_resize_dragging",
    "set_badge_count",
    "set_overlay_icon",
    "set_progress_bar",
    "set_visible_on_all_workspaces",
    "set_title_bar_style",
};

// The rest of the group besides the flag commands.
constexpr std::string_view other_commands[] = {
    "get_all_windows",
    "scale_factor",
    "inner_position",
    "outer_position",
    "inner_size",
    "outer_size",
    "title",
    "theme",
    "current_monitor",
    "primary_monitor",
    "available_monitors",
    "monitor_from_point",
    "cursor_position",
    "center",
    "set_title",
    "toggle_maximize",
    "internal_toggle_maximize",
    "close",
    "destroy",
    "set_size",
    "set_position",
    "set_simple_fullscreen",
    "start_dragging",
    "set_theme",
};

// An exact, case-sensitive search; the span lets tables of different length share it.
bool listed(std::span<const std::string_view> names, std::string_view command)
{
    return std::ranges::find(names, command) != names.end();
}

// Gives a pointer to the matching row, or null when there is none. It points into the table
// itself, which must therefore outlive it, as the constant tables above do. The cast gives the
// null result the same type as &entry, because all returns of a deduced type have to agree.
template <typename Table, typename Key> const auto* find_entry(const Table& table, Key key)
{
    for (const auto& entry : table)
        if (entry.command == key)
            return &entry;
    return static_cast<const typename Table::value_type*>(nullptr);
}

// Rounds to the nearest pixel with halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN,
// infinities and values outside 32 bits, such as 3e9, give 0, since casting them would be
// undefined behaviour.
std::int32_t to_pixels(double value)
{
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(rounded);
}

// The one member of an externally tagged {Logical: …} / {Physical: …} value.
base::Result<std::pair<bool, const json*>> tagged(const json& value)
{
    // The size test also makes begin() below valid, as there is exactly one member to point to.
    if (!value.is_object() || value.size() != 1)
        return base::fail("expected an object with the single key `Logical` or `Physical`");
    const auto only = value.begin();
    if (only.key() != "Logical" && only.key() != "Physical")
        return base::fail("unknown variant `{}`, expected `Logical` or `Physical`", only.key());
    if (!only->is_object())
        return base::fail("`{}` takes an object", only.key());
    // The flag is true for Logical. The pointer leads into `value`, so the caller has to keep that
    // alive while using it.
    return std::pair{only.key() == "Logical", &*only};
}

base::Result<double> number(const json& object, std::string_view key)
{
    const auto found = object.find(std::string(key));
    // Integers and floats both pass, so 10 is read as 10.0; the string "10" is refused.
    if (found == object.end() || !found->is_number())
        return base::fail("missing or non-numeric `{}`", key);
    return found->get<double>();
}

// Holds no window between calls: each command looks its window up by label again, so one that has
// closed is reported as not found.
class WindowPlugin final : public CommandPlugin {
  public:
    explicit WindowPlugin(std::string script) : script_(std::move(script)) {}

    [[nodiscard]] std::string_view name() const override { return plugin_name; }
    [[nodiscard]] std::string_view page_script() const override { return script_; }

    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        // Decided before anything is moved from, so on false the caller still has its request and
        // resolver intact.
        if (!known(command))
            return false;
        // The command is a view and the request a reference, neither of which can be relied on
        // once handle() has returned, so the closure takes its own. `app` stays a reference and
        // must outlive the posted call.
        on_ui_thread(context.app, [&app = context.app, command = std::string(command),
                                   request = std::move(request), resolver = std::move(resolver)]() mutable {
            // The resolver is used up here, but run() only reads the request, so the label can be
            // taken from it again below.
            std::move(resolver).resolve(run(app, command, request));
            // The window goes once the command has answered, so the page hears back.
            if (command != "close" && command != "destroy")
                return;
            // A label that cannot be read has already been answered with an error by run(), so
            // there is nothing left to report.
            auto label = target_label(request, command, request.target.window_label);
            if (!label)
                return;
            // The closure carries the label and not the window, which may be gone by the time it
            // runs; the lookup then finds nothing and the step does nothing.
            app.post([&app, destroy = command == "destroy", label = std::move(*label)] {
                if (auto window = app.window(label))
                    destroy ? window->destroy() : window->close();
            });
        });
        return true;
    }

  private:
    static bool known(std::string_view command)
    {
        // The test for an empty setter keeps an empty command name from matching the rows that
        // have none.
        for (const auto& entry : flag_commands)
            if (entry.query == command || (!entry.setter.empty() && entry.setter == command))
                return true;
        return find_entry(flag_actions, command) != nullptr || listed(other_commands, command) ||
               listed(unavailable, command);
    }

    // The order matters: commands about monitors, the cursor or the whole window list come before
    // the label is read, so they work even when it names no window.
    static base::Result<json> run(shell::App& app, std::string_view command, const InvokeRequest& request)
    {
        auto& toolkit = app.toolkit();
        if (command == "get_all_windows")
            return json(app.window_labels());
        if (command == "primary_monitor") {
            auto monitor = toolkit.primary_monitor();
            // Having no primary monitor is a valid answer, null, and not an error.
            return monitor ? monitor_json(*monitor) : json(nullptr);
        }
        if (command == "available_monitors") {
            json all = json::array();
            for (const auto& monitor : toolkit.monitors())
                all.push_back(monitor_json(monitor));
            return all;
        }
        if (command == "monitor_from_point") {
            auto x = argument<double>(request, command, "x");
            if (!x)
                return std::unexpected(x.error());
            auto y = argument<double>(request, command, "y");
            if (!y)
                return std::unexpected(y.error());
            // The point is taken as physical pixels: it is rounded, but no scale factor is
            // applied.
            auto monitor = platform::monitor_at(toolkit.monitors(), {to_pixels(*x), to_pixels(*y)});
            return monitor ? monitor_json(*monitor) : json(nullptr);
        }
        if (command == "cursor_position") {
            auto position = toolkit.cursor_position();
            if (!position)
                return std::unexpected(position.error());
            return position_json(*position);
        }
        // Refused before the window lookup, so a page learns that the command is unavailable even
        // when the label is wrong.
        if (listed(unavailable, command))
            return base::fail("{}", not_available(command));

        auto label = target_label(request, command, request.target.window_label);
        if (!label)
            return std::unexpected(label.error());
        auto window = app.window(*label);
        if (!window)
            return base::fail("window not found: {}", *label);
        return run_on(*window, command, request);
    }

    // Tries the two flag tables first, then the commands that need code of their own. A name that
    // no branch matches falls through to null, so a new entry in `other_commands` without a branch
    // here or in run() would appear to succeed.
    static base::Result<json> run_on(platform::Window& window, std::string_view command,
                                     const InvokeRequest& request)
    {
        for (const auto& entry : flag_commands) {
            if (entry.query == command)
                return json(window.flag(entry.flag));
            // An empty setter needs no test here, because known() has already turned away an empty
            // command name.
            if (entry.setter == command) {
                auto value = argument<bool>(request, command, "value");
                // Returns before set_flag(), so the flag keeps its state when the argument is bad.
                if (!value)
                    return std::unexpected(value.error());
                window.set_flag(entry.flag, *value);
                return json(nullptr);
            }
        }
        if (const auto* action = find_entry(flag_actions, command)) {
            window.set_flag(action->flag, action->on);
            return json(nullptr);
        }
        if (command == "scale_factor")
            return json(window.scale_factor());
        if (command == "inner_position")
            return position_json(window.inner_position());
        if (command == "outer_position")
            return position_json(window.outer_position());
        if (command == "inner_size")
            return size_json(window.physical_inner_size());
        if (command == "outer_size")
            return size_json(window.outer_size());
        if (command == "title")
            return json(window.title());
        if (command == "theme")
            return json(window.theme() == platform::Theme::dark ? "dark" : "light");
        // Asks the window, unlike the other monitor commands, and so needs the label; null when it
        // is on no monitor.
        if (command == "current_monitor") {
            auto monitor = window.current_monitor();
            return monitor ? monitor_json(*monitor) : json(nullptr);
        }
        if (command == "set_title") {
            auto title = argument<std::string>(request, command, "value");
            if (!title)
                return std::unexpected(title.error());
            window.set_title(*title);
            return json(nullptr);
        }
        if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
            // Writes the opposite of the present state: a maximized window is restored, any other
            // is maximized.
            window.set_flag(WindowFlag::maximized, !window.flag(WindowFlag::maximized));
            return json(nullptr);
        }
        if (command == "set_simple_fullscreen") {
            auto value = argument<bool>(request, command, "value");
            if (!value)
                return std::unexpected(value.error());
            // The same flag as set_fullscreen, so is_fullscreen reports the change made here too.
            window.set_flag(WindowFlag::fullscreen, *value);
            return json(nullptr);
        }
        if (command == "center")
            return center(window);
        if (command == "set_size" || command == "set_position")
            return place(window, command, request);
        if (command == "set_theme") {
            // The value may be left out, which is different from a bad one: only the latter is an
            // error.
            auto theme = optional_argument<std::string>(request, command, "value");
            if (!theme)
                return std::unexpected(theme.error());
            // The match is exact, so "Dark" is refused.
            if (*theme && **theme != "light" && **theme != "dark")
                return detail::invalid_args(
                    "value", command,
                    base::format("unknown variant `{}`, expected `light` or `dark`", **theme));
            // Without a value the window is given std::nullopt, which names neither theme.
            window.set_theme(
                *theme ? std::optional(**theme == "dark" ? platform::Theme::dark : platform::Theme::light)
                       : std::nullopt);
            return json(nullptr);
        }
        if (command == "start_dragging") {
            if (auto started = window.start_dragging(); !started)
                return std::unexpected(started.error());
            return json(nullptr);
        }
        // close and destroy: the window goes once the command has answered, so
        // the page still hears back.
        return json(nullptr);
    }

    // Centres the outer frame in the monitor's work area, not in its full size. With a work area
    // 1920 wide starting at 0 and a window 800 wide, x is (1920 - 800) / 2 = 560. A window 2000
    // wide gets -40 and sticks out equally on both sides.
    static base::Result<json> center(platform::Window& window)
    {
        auto monitor = window.current_monitor();
        if (!monitor)
            return base::fail("the window is on no monitor");
        const auto outer = window.outer_size();
        window.set_outer_position(
            {monitor->work_position.x + (monitor->work_size.width - outer.width) / 2,
             monitor->work_position.y + (monitor->work_size.height - outer.height) / 2});
        return json(nullptr);
    }

    static base::Result<json> place(platform::Window& window, std::string_view command,
                                    const InvokeRequest& request)
    {
        auto value = argument<json>(request, command, "value");
        if (!value)
            return std::unexpected(value.error());
        // The window's own factor, read at the time of the call, serves for both conversions
        // below.
        const double scale = window.scale_factor();
        if (command == "set_position") {
            auto position = physical_position(*value, scale);
            // The reason is wrapped together with the argument and command names, so the page can
            // tell which call it belongs to.
            if (!position)
                return detail::invalid_args("value", command, position.error().text());
            window.set_outer_position(*position);
            return json(nullptr);
        }
        auto size = physical_size(*value, scale);
        if (!size)
            return detail::invalid_args("value", command, size.error().text());
        // Divided back because the window takes its inner size in logical units: at a scale of 1.5
        // a Logical width of 800 becomes 1200 pixels and is passed on as 800, and so is a Physical
        // width of 1200.
        window.set_inner_size({size->width / scale, size->height / scale});
        return json(nullptr);
    }

    // Owns the text that page_script() returns as a view, so that view is good only as long as the
    // plugin lives.
    std::string script_;
};

}  // namespace

std::string not_available(std::string_view command)
{
    return base::format("{} is not available in this program", command);
}

// nlohmann::json makes an object, not an array, of a brace list whose elements are all pairs
// starting with a string; this function and the next two depend on it.
json position_json(platform::PhysicalPosition position)
{
    return {{"x", position.x}, {"y", position.y}};
}

json size_json(platform::PhysicalSize size)
{
    return {{"width", size.width}, {"height", size.height}};
}

json monitor_json(const platform::Monitor& monitor)
{
    // The second pair of braces after "workArea" makes its two entries a nested object.
    return {{"name", monitor.name},
            {"position", position_json(monitor.position)},
            {"size", size_json(monitor.size)},
            {"scaleFactor", monitor.scale_factor},
            {"workArea",
             {{"position", position_json(monitor.work_position)}, {"size", size_json(monitor.work_size)}}}};
}

base::Result<platform::PhysicalPosition> physical_position(const json& value, double scale)
{
    auto inner = tagged(value);
    if (!inner)
        return std::unexpected(inner.error());
    auto x = number(*inner->second, "x");
    if (!x)
        return std::unexpected(x.error());
    auto y = number(*inner->second, "y");
    if (!y)
        return std::unexpected(y.error());
    // Only Logical values are scaled: at 1.5 {x: 10, y: 20} becomes (15, 30), while Physical ones
    // are just rounded. Scaling comes before rounding, so 3 becomes 4.5 and then 5.
    const double factor = inner->first ? scale : 1.0;
    return platform::PhysicalPosition{to_pixels(*x * factor), to_pixels(*y * factor)};
}

base::Result<platform::PhysicalSize> physical_size(const json& value, double scale)
{
    auto inner = tagged(value);
    if (!inner)
        return std::unexpected(inner.error());
    auto width = number(*inner->second, "width");
    if (!width)
        return std::unexpected(width.error());
    auto height = number(*inner->second, "height");
    if (!height)
        return std::unexpected(height.error());
    // Zero is refused along with negative sizes, judged on the values as sent; positions have no
    // such test and may be negative.
    if (*width <= 0 || *height <= 0)
        return base::fail("a size must be positive");
    const double factor = inner->first ? scale : 1.0;
    return platform::PhysicalSize{to_pixels(*width * factor), to_pixels(*height * factor)};
}

void on_ui_thread(shell::App& app, std::move_only_function<void()> command)
{
    // Here the command has finished before this function returns, while a posted one may run
    // later, so callers cannot count on either order.
    if (app.toolkit().is_ui_thread()) {
        command();
        return;
    }
    // A std::move_only_function cannot be copied, but a lambda holding a shared_ptr can, and its
    // copies share the one command. It is meant to run once, as the plugins' closures move their
    // resolver out when called.
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(command));
    app.post([shared] { (*shared)(); });
}

// `caller` is the label from the request's target that fits the group: the window's for window
// commands, the web view's for the others. Whether anything has that label is not checked here;
// run() does so with its lookup.
base::Result<std::string> target_label(const InvokeRequest& request, std::string_view command,
                                       const std::string& caller)
{
    auto label = optional_argument<std::string>(request, command, "label");
    if (!label)
        return std::unexpected(label.error());
    // The fallback applies only when no label was given; an error in reading one has already been
    // returned.
    return label->value_or(caller);
}

std::unique_ptr<CommandPlugin> make_window_plugin(std::string drag_region_script)
{
    return std::make_unique<WindowPlugin>(std::move(drag_region_script));
}

}  // namespace velquora::bridge
