#pragma once
// The application's own commands, invoked by bare name and not subject to the
// access table: `greet` and `show_context_menu`.

#include <functional>
#include <string>

#include "app/context_menu_state.hpp"
#include "bridge/invoke.hpp"

namespace velquora::app {

// Pops the stored menu up over the window at the pointer; the menu code provides it.
using ContextMenuPopup =
    std::function<base::Result<void>(ContextMenu& menu, shell::App& app, const std::string& window_label)>;

// "Hello, {name}! You've been greeted from C++!"
std::string greeting(std::string_view name);

bridge::AppCommandHandler make_app_command_handler(ContextMenuPopup popup);

}  // namespace velquora::app
