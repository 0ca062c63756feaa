#pragma once
// The application's managed state: the context menu, stored once by the setup steps
// and popped up by `show_context_menu`.

#include <memory>
#include <mutex>

namespace velquora::app {

class ContextMenu;

struct ContextMenuState {
    std::mutex mutex;
    std::shared_ptr<ContextMenu> menu;  // empty until the menus are built
};

}  // namespace velquora::app
