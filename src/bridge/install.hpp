#pragma once
// Puts the page bridge onto an application builder: the `ipc` and `shell` schemes
// (unless the application registers its own of those names), the message
// handler, the page scripts, the events (bridge/events_install.hpp, which takes the
// window-event, close-request and web-view-created hooks), the bridge's managed
// state (Bridge, ChannelDataQueue) and the built-in plugins this program has, in
// this order: path, event, window, webview, app, resources, image, menu, then
// `__SHELL_CHANNEL__`.
//
// Call it after the application's own plugins are registered: page scripts follow
// plugin registration order, the application's plugins first.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/path.hpp"
#include "bridge/asset_scheme.hpp"
#include "bridge/invoke.hpp"
#include "settings/access.hpp"
#include "settings/record.hpp"
#include "shell/app.hpp"

namespace velquora::bridge {

struct InstallOptions {
    std::shared_ptr<const settings::Record> record;
    std::shared_ptr<const settings::AccessTable> access;
    std::string invoke_key;  // bridge/invoke_key.hpp
    AppCommandHandler app_commands;
    // Custom schemes the application registers itself on every web view (their
    // pages count as local in their exact scheme form).
    std::vector<std::string> app_schemes;
    WindowOriginOf window_origin;
    // The kind of package the program came in (`plugin:app|bundle_type`), read by the
    // application from its executable; none for a plain build.
    std::optional<std::string> bundle_type;
    // The program's resources folder (the path plugin's Resource directory).
    base::Path resource_folder;
};

base::Result<void> install(shell::AppBuilder& builder, InstallOptions options);

}  // namespace velquora::bridge
