#pragma once
// One window record of the settings: every key a window can be given, with "not set"
// as an empty optional. The values of this program's one window are in record.cpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/url.hpp"

namespace velquora::settings {

// A path of the application, resolved against the front-end URL (see Record::window_url).
struct AppUrl {
    std::string path;
};

// What the window loads: an application path or an absolute URL of its own.
using WindowUrl = std::variant<AppUrl, base::Url>;

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class Theme { Light, Dark };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };

struct LogicalPosition {
    double x = 0;
    double y = 0;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

struct WindowSettings {
    std::string label;
    bool create = false;
    WindowUrl url;
    std::string title;
    double width = 0;  // inner size in logical pixels when not maximised
    double height = 0;
    bool maximized = false;
    bool content_protected = false;  // excluded from screen capture
    bool zoom_hotkeys_enabled = false;
    bool resizable = false;
    bool maximizable = false;
    bool minimizable = false;
    bool closable = false;
    bool decorations = false;
    bool visible = false;
    bool focus = false;
    bool focusable = false;
    bool shadow = false;
    bool drag_drop_enabled = false;
    bool allow_link_preview = false;
    bool center = false;
    bool fullscreen = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    bool incognito = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;  // false: custom schemes use the "http" address form
    bool javascript_disabled = false;
    bool disable_input_accessory_view = false;

    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<LogicalSize> prevent_overflow;  // margin kept clear of the monitor's edges
    std::optional<std::string> user_agent;
    std::optional<Theme> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<LogicalPosition> traffic_light_position;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> window_classname;
    std::optional<std::string> parent;  // label of the parent window
    std::optional<std::string> proxy_url;
    std::optional<std::string> additional_browser_args;
    std::optional<std::vector<std::string>> window_effects;
    std::optional<Color> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    std::optional<std::string> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    std::optional<bool> devtools;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
};

}  // namespace velquora::settings
