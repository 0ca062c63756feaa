// The session's one copy on Windows: a named mutex owned by the running copy, and a
// hidden window of its own class and title that receives WM_COPYDATA hand-offs.

#include <memory>
#include <string>

#include <windows.h>

#include "base/wide_text.hpp"
#include "desktop/single_instance_claim.hpp"

namespace velquora::desktop {
namespace {

// WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT: the
// window never shows anything and never takes focus.
constexpr DWORD message_window_ex_style = 0x080800A0;
constexpr LONG_PTR message_window_style = static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE);

static_assert(sizeof(WNDCLASSEXW) == 80, "the class record of 64-bit Windows");

// The window's user data: what WM_COPYDATA hands the data to.
struct WindowRecord {
    HandoffReceiver receiver;
};

LRESULT CALLBACK message_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    case WM_COPYDATA: {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        auto* record = reinterpret_cast<WindowRecord*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (copy == nullptr || copy->dwData != handoff_marker || record == nullptr)
            return 1;
        const std::string_view data(static_cast<const char*>(copy->lpData), copy->lpData ? copy->cbData : 0);
        record->receiver(data);
        return 1;
    }
    case WM_DESTROY: {
        auto* record = reinterpret_cast<WindowRecord*>(::SetWindowLongPtrW(window, GWLP_USERDATA, 0));
        delete record;
        return 0;
    }
    default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

class WindowLock final : public InstanceLock {
  public:
    WindowLock(HANDLE mutex, HWND window) : mutex_(mutex), window_(window) {}
    ~WindowLock() override
    {
        if (mutex_ != nullptr) {
            ::ReleaseMutex(mutex_);
            ::CloseHandle(mutex_);
        }
        if (window_ != nullptr)
            ::DestroyWindow(window_);
    }

  private:
    HANDLE mutex_;
    HWND window_;
};

}  // namespace

Claim claim_instance(std::string_view identifier, std::string_view data, HandoffReceiver receiver)
{
    const std::wstring mutex_name = base::to_wide(instance_mutex_name(identifier));
    const std::wstring class_name = base::to_wide(instance_class_name(identifier));
    const std::wstring window_name = base::to_wide(instance_window_name(identifier));

    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, mutex_name.c_str());
    if (mutex != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        HWND running = ::FindWindowW(class_name.c_str(), window_name.c_str());
        if (running == nullptr)
            return {ClaimOutcome::independent, nullptr};
        std::string bytes(data);
        COPYDATASTRUCT copy{};
        copy.dwData = handoff_marker;
        copy.cbData = static_cast<DWORD>(bytes.size());
        copy.lpData = bytes.data();
        // Blocks until the running copy's handler has returned; its answer does not matter.
        (void)::SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
        return {ClaimOutcome::handed_over, nullptr};
    }
    // Failing to make the mutex for another reason still makes this the first copy.

    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = message_window_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = class_name.c_str();
    ::RegisterClassExW(&window_class);

    auto record = std::make_unique<WindowRecord>(WindowRecord{std::move(receiver)});
    HWND window = ::CreateWindowExW(message_window_ex_style, class_name.c_str(), window_name.c_str(), 0, 0, 0,
                                    0, 0, nullptr, nullptr, module, record.get());
    if (window != nullptr) {
        (void)record.release();  // WM_DESTROY frees it
        ::SetWindowLongPtrW(window, GWL_STYLE, message_window_style);
    }
    return {ClaimOutcome::first, std::make_unique<WindowLock>(mutex, window)};
}

}  // namespace velquora::desktop
