#pragma once
// The `webview` command group: the program's web views by label, their place in
// their window (physical pixels) and their zoom. The developer tools are not built
// in, so `internal_toggle_devtools` is not among the commands.

#include <memory>

#include "bridge/invoke.hpp"

namespace velquora::bridge {

std::unique_ptr<CommandPlugin> make_webview_plugin();

}  // namespace velquora::bridge
