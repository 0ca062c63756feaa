#pragma once
// Menu descriptions as GTK menus: the application menu as a GtkMenuBar in every
// window's menu bar slot, and pop-up menus at the pointer. Private to
// src/platform/gtk/.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/menu.hpp"
#include "platform/window.hpp"

namespace velquora::platform::gtk {

class MenusGtk {
  public:
    // `quit` ends the event loop with a status (the quit item).
    explicit MenusGtk(std::function<void(int)> quit);

    // A new window: it gets the application menu, now or when one is installed.
    void add_window(const std::shared_ptr<Window>& window);
    base::Result<void> set_app_menu(const Menu& menu);
    // At the pointer, or at a point of the window's content area.
    base::Result<void> popup(Window& window, const Menu& menu);
    base::Result<void> popup(Window& window, const Menu& menu, const std::optional<MenuPosition>& at);
    [[nodiscard]] MenuEvents& events();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    std::optional<Menu> app_menu_;
    std::vector<std::weak_ptr<Window>> windows_;
};

}  // namespace velquora::platform::gtk
