// The Win32 toolkit: the UI thread's loop and task queue, windows, and the OS
// questions answered by os_services.

#include <ole2.h>
#include <windows.h>

#include "platform/toolkit.hpp"
#include "platform/win32/dialogs_win32.hpp"
#include "platform/win32/menu_win32.hpp"
#include "platform/win32/monitor_win32.hpp"
#include "platform/win32/os_services.hpp"
#include "platform/win32/ui_queue_win32.hpp"
#include "platform/win32/window_win32.hpp"

namespace velquora::platform {

namespace win32 {
namespace {

// OLE (not only COM) on the UI thread: the web view runtime needs a single-threaded
// apartment, and file drops need OLE's drag and drop.
class OleApartment {
  public:
    static base::Result<std::unique_ptr<OleApartment>> enter()
    {
        const HRESULT result = ::OleInitialize(nullptr);
        if (FAILED(result)) {
            // RPC_E_CHANGED_MODE: this thread already joined the multi-threaded apartment.
            return base::fail(
                "the user-interface thread cannot enter a single-threaded apartment (error 0x{:08X})",
                static_cast<unsigned long>(result));
        }
        return std::unique_ptr<OleApartment>(new OleApartment);
    }
    ~OleApartment() { ::OleUninitialize(); }
    OleApartment(const OleApartment&) = delete;
    OleApartment& operator=(const OleApartment&) = delete;

  private:
    OleApartment() = default;
};

class Win32Toolkit final : public Toolkit {
  public:
    Win32Toolkit(std::unique_ptr<OleApartment> apartment, std::shared_ptr<UiQueue> queue)
        : apartment_(std::move(apartment)), queue_(std::move(queue)), menus_(queue_)
    {
    }
    ~Win32Toolkit() override { queue_->close(); }

    int run() override { return queue_->run(); }
    void quit(int status) override { queue_->quit(status); }
    void post(std::function<void()> task) override { queue_->post(std::move(task)); }
    void discard_tasks() override { queue_->close(); }
    [[nodiscard]] bool is_ui_thread() const override { return queue_->on_ui_thread(); }

    base::Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) override
    {
        auto window = create_win32_window(queue_, options);
        if (window) {
            menus_.add_window(*window);
        }
        return window;
    }

    [[nodiscard]] std::string locale_language() const override { return user_language(); }
    [[nodiscard]] base::Result<UserFolders> user_folders() const override { return win32::user_folders(); }

    base::Result<void> set_app_menu(const Menu& menu) override { return menus_.set_app_menu(menu); }
    base::Result<void> popup_menu(Window& window, const Menu& menu) override
    {
        return menus_.popup(window, menu);
    }
    base::Result<void> popup_menu_at(Window& window, const Menu& menu, const MenuPosition& at) override
    {
        return menus_.popup(window, menu, at);
    }
    void on_menu_event(MenuEventHandler handler) override { menus_.events().on_event(std::move(handler)); }
    void on_window_menu_event(const std::shared_ptr<Window>& window, MenuEventHandler handler) override
    {
        menus_.events().on_window_event(window, std::move(handler));
    }

    void show_message_dialog(const DialogRequest& request, const std::shared_ptr<Window>& parent,
                             std::function<void(DialogResult)> done) override
    {
        done(run_task_dialog(request, owner_of(parent)));
    }

    void show_file_dialog(const FileDialogRequest& request, const std::shared_ptr<Window>& parent,
                          std::function<void(FileDialogResult)> done) override
    {
        done(run_file_dialog(request, owner_of(parent)));
    }

    [[nodiscard]] std::vector<Monitor> monitors() const override { return all_monitors(); }
    [[nodiscard]] std::optional<Monitor> primary_monitor() const override { return win32::primary_monitor(); }
    [[nodiscard]] base::Result<PhysicalPosition> cursor_position() const override
    {
        return pointer_position();
    }

  private:
    static HWND owner_of(const std::shared_ptr<Window>& window)
    {
        const auto* own = dynamic_cast<const Win32Window*>(window.get());
        return own != nullptr && own->alive() ? own->handle() : nullptr;
    }

    std::unique_ptr<OleApartment> apartment_;  // declared first: left last, after the queue
    std::shared_ptr<UiQueue> queue_;
    MenusWin32 menus_;
};

}  // namespace
}  // namespace win32

base::Result<std::unique_ptr<Toolkit>> create_toolkit()
{
    // Per-monitor v2: windows get each monitor's real DPI and scale themselves. The
    // manifest asks for it already; this call covers a program built without it and
    // fails harmlessly otherwise.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    auto apartment = win32::OleApartment::enter();
    if (!apartment) {
        return std::unexpected(apartment.error());
    }
    auto queue = win32::UiQueue::make();
    if (!queue) {
        return std::unexpected(queue.error());
    }
    return std::make_unique<win32::Win32Toolkit>(std::move(*apartment), std::move(*queue));
}

}  // namespace velquora::platform
