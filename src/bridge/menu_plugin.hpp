#pragma once
// The `menu` plugin: menus and items made by pages (kept in the calling web view's
// resource table, named by rid), popped up over a window or installed as the menu
// bar, and the page's handlers hearing which of their items was chosen.
//
// Commands (each but `new` and `create_default` names its object by {rid, kind}):
// new {kind, options, handler}, create_default, append/prepend {items},
// insert {items, position}, remove {item}, remove_at {position}, items, get {id},
// popup {window, at}, set_as_app_menu, set_as_window_menu {window},
// set_as_windows_menu_for_nsapp, set_as_help_menu_for_nsapp (macOS only: nothing
// here), text, set_text {text}, is_enabled, set_enabled {enabled},
// set_accelerator {accelerator}, is_checked, set_checked {checked}, set_icon {icon}.

#include <memory>

#include "bridge/invoke.hpp"
#include "platform/menu.hpp"

namespace velquora::bridge {

// `about` is what the About item of a default or predefined menu shows unless the
// page says otherwise.
std::unique_ptr<CommandPlugin> make_menu_plugin(platform::AboutInfo about);

}  // namespace velquora::bridge
