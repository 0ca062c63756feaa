#pragma once
// The toolkit: one per process. It owns the event loop on the UI thread (the
// thread that created it), makes windows and answers the OS questions the program
// needs. One interface; the build picks the backend (GTK + WebKitGTK on Linux,
// Win32 + WebView2 on Windows); a recording fake stands in for tests.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/path.hpp"
#include "platform/file_dialog.hpp"
#include "platform/menu.hpp"
#include "platform/message_dialog.hpp"
#include "platform/window.hpp"

namespace velquora::platform {

// Per-user base folders, without the application's identifier. On Windows both are
// the local application-data folder; on Linux the XDG data and cache homes.
struct UserFolders {
    base::Path data;
    base::Path cache;
};

class Toolkit {
  public:
    virtual ~Toolkit() = default;

    // Runs the event loop on the UI thread until quit() and returns its status.
    virtual int run() = 0;
    // Any thread. Ends run() with this status once the current task returns. A quit
    // before run() makes run() return at once.
    virtual void quit(int status) = 0;
    // Any thread. Runs the task on the UI thread, after the tasks posted before it
    // (FIFO). Tasks posted after quit() may never run.
    virtual void post(std::function<void()> task) = 0;
    // Any thread. Drops the tasks still queued and every later post, so that a worker
    // waiting for the answer of a posted task learns it will never come (shutdown).
    virtual void discard_tasks() = 0;
    [[nodiscard]] virtual bool is_ui_thread() const = 0;

    // UI thread. The window exists (shown if options.visible) when this returns.
    virtual base::Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) = 0;

    // The user's interface language as a BCP 47 tag ("en-US"); "en-US" when unknown.
    [[nodiscard]] virtual std::string locale_language() const = 0;
    [[nodiscard]] virtual base::Result<UserFolders> user_folders() const = 0;

    // Menus (UI thread). The standard menu bar, as this toolkit labels it.
    [[nodiscard]] virtual Menu default_app_menu(const AboutInfo& about) const
    {
        return platform::default_app_menu(about);
    }
    // Shows the menu as the menu bar of every window, present and future.
    virtual base::Result<void> set_app_menu(const Menu& menu) = 0;
    // Shows the menu over the window at the pointer. On Windows it returns once the
    // user has chosen an item or dismissed the menu.
    virtual base::Result<void> popup_menu(Window& window, const Menu& menu) = 0;
    // The same, opening at a point of the window's content area.
    virtual base::Result<void> popup_menu_at(Window& window, const Menu& menu, const MenuPosition& /*at*/)
    {
        return popup_menu(window, menu);
    }
    // The program's items chosen in any menu: for the whole application, or for as
    // long as the window lives.
    virtual void on_menu_event(MenuEventHandler handler) = 0;
    virtual void on_window_menu_event(const std::shared_ptr<Window>& window, MenuEventHandler handler) = 0;

    // Dialogs. UI thread. Each shows its dialog (modal to `parent` when not null;
    // the request's parent label is for the caller to resolve) and calls `done` once,
    // on the UI thread, with the answer. The real backends run the dialog modally and
    // call `done` before returning; the fake answers when its test says so.
    virtual void show_message_dialog(const DialogRequest& request, const std::shared_ptr<Window>& parent,
                                     std::function<void(DialogResult)> done) = 0;
    virtual void show_file_dialog(const FileDialogRequest& request, const std::shared_ptr<Window>& parent,
                                  std::function<void(FileDialogResult)> done) = 0;

    // Displays (UI thread). Every monitor, the primary one first when the system
    // names one; the primary one; the pointer's position in desktop coordinates
    // (physical pixels).
    [[nodiscard]] virtual std::vector<Monitor> monitors() const = 0;
    [[nodiscard]] virtual std::optional<Monitor> primary_monitor() const = 0;
    [[nodiscard]] virtual base::Result<PhysicalPosition> cursor_position() const = 0;
};

// The platform's real toolkit. Fails when the windowing system is unavailable (on
// Linux: no usable display). Call once, on the thread that becomes the UI thread.
base::Result<std::unique_ptr<Toolkit>> create_toolkit();

}  // namespace velquora::platform
