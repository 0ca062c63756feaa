#pragma once
// The `app` plugin: what a page may learn about the program (its version, name,
// identifier, the bridge's own version and the kind of package it came in), and
// the application-wide actions pages are not granted, each kept plain: showing and
// hiding every window, the default window icon as an image, and the data-store,
// theme and dock commands of other desktops, which have nothing to act on here.
// `register_listener` and `remove_listener` are not among its commands.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/invoke.hpp"
#include "platform/window.hpp"
#include "settings/record.hpp"

namespace velquora::bridge {

// The version of the page bridge, as `plugin:app|shell_version` reports it.
inline constexpr std::string_view shell_version = "2.9.5";

inline constexpr std::string_view no_data_stores_text = "this platform keeps no separate web data stores";
inline constexpr std::string_view no_app_theme_text =
    "the application theme follows the system on this platform and cannot be set";

std::unique_ptr<CommandPlugin> make_app_plugin(std::shared_ptr<const settings::Record> record,
                                               std::optional<std::string> bundle_type);

}  // namespace velquora::bridge
