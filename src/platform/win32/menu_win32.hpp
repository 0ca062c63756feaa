#pragma once
// Menu descriptions as Win32 menus: the application menu as an HMENU menu bar on
// every window, and modal pop-up menus at the pointer. Private to
// src/platform/win32/.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <windows.h>

#include "platform/menu.hpp"
#include "platform/win32/ui_queue_win32.hpp"
#include "platform/window.hpp"

namespace velquora::platform::win32 {

class MenusWin32 {
  public:
    explicit MenusWin32(std::shared_ptr<UiQueue> queue);

    // A new window: it gets the application menu, now or when one is installed.
    void add_window(const std::shared_ptr<Window>& window);
    base::Result<void> set_app_menu(const Menu& menu);
    // Modal: returns once the user has chosen (the choice carried out) or dismissed.
    // At the pointer, or at a point of the window's content area.
    base::Result<void> popup(Window& window, const Menu& menu);
    base::Result<void> popup(Window& window, const Menu& menu, const std::optional<MenuPosition>& at);
    [[nodiscard]] MenuEvents& events();

    // The command identifiers that WM_COMMAND carries, one per distinct item.
    struct Commands {
        std::vector<std::variant<std::string, PredefinedItem>> actions;  // by command - first
        std::map<std::string, UINT, std::less<>> by_id;
        static constexpr UINT first = 0x100;
        UINT command_for(const std::variant<std::string, PredefinedItem>& action);
    };
    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    std::optional<Menu> app_menu_;
    std::vector<std::weak_ptr<Window>> windows_;
};

}  // namespace velquora::platform::win32
