#pragma once
// The application's own commands, invoked by bare name and not subject to the
// access table: `greet` and `show_context_menu`.

#include <functional>
#include <string>

#include "app/context_menu_state.hpp"
#include "bridge/invoke.hpp"

namespace velquora::app {

// "Hello, {name}! You've been greeted from C++!"
std::string greeting(std::string_view name);

// `show_context_menu` pops up the menu stored in `ContextMenuState` over the calling
// window, and answers null when none is stored.
bridge::AppCommandHandler make_app_command_handler();

}  // namespace velquora::app
