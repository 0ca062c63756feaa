#pragma once
// The application's managed state: the context menu, stored once by the setup steps
// and popped up by `show_context_menu`.

#include <memory>
#include <mutex>
#include <string>

#include "base/error.hpp"

namespace velquora::shell {
class App;
}

namespace velquora::app {

// A native menu that can pop up over one of the application's windows.
class ContextMenu {
  public:
    virtual ~ContextMenu() = default;
    // Shows the menu over the window at the current pointer position.
    virtual base::Result<void> popup(shell::App& app, const std::string& window_label) = 0;
};

struct ContextMenuState {
    std::mutex mutex;
    std::shared_ptr<ContextMenu> menu;  // empty until a menu is stored
};

}  // namespace velquora::app
