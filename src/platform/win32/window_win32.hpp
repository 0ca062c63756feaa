#pragma once
// Top-level Win32 windows behind the Window interface. Private to
// src/platform/win32/.

#include <functional>
#include <memory>

#include <windows.h>

#include "platform/win32/ui_queue_win32.hpp"
#include "platform/window.hpp"

namespace velquora::platform::win32 {

// What the rest of the Windows backend (menus) needs beyond the portable interface.
class Win32Window : public Window {
  public:
    [[nodiscard]] virtual HWND handle() const = 0;
    // The menu bar slot: a native menu bar above the client area, where the web views
    // live. Null removes it. The window keeps its outer size; the web views shrink.
    virtual void set_menu_bar(HMENU menu) = 0;
    // WM_COMMAND from the menu bar: the handler answers whether the command was its own.
    virtual void on_menu_command(std::function<bool(UINT command)> handler) = 0;
};

// UI thread.
base::Result<std::shared_ptr<Window>> create_win32_window(const std::shared_ptr<UiQueue>& queue,
                                                          const WindowOptions& options);

}  // namespace velquora::platform::win32
