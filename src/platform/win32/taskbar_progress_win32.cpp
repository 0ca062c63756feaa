/*
 * Shows a fraction on a window's taskbar button, or clears the bar. Each request creates the
 * shell's list object afresh and initialises it with HrInit before the progress calls go through
 * it; when either step fails, the request ends there without an error to the caller.
 */
#include "platform/win32/taskbar_progress_win32.hpp"

#include <algorithm>
#include <cmath>

#include <objbase.h>

#include "platform/win32/webview2_com.hpp"

namespace velquora::platform::win32 {

HRESULT show_taskbar_progress(taskbar::ITaskbarList3& list, HWND window, std::optional<double> fraction)
{
    if (!fraction) {
        return list.SetProgressState(window, taskbar::ProgressState::none);
    }
    // A value alone does not show a bar that was cleared: the state comes first.
    if (const HRESULT shown = list.SetProgressState(window, taskbar::ProgressState::normal); FAILED(shown)) {
        return shown;
    }
    // Fractions out of range are pulled to the nearest end: 0.256 becomes 256 of 1000 steps, 1.7
    // becomes 1000.
    const double done = std::clamp(*fraction, 0.0, 1.0) * static_cast<double>(taskbar_progress_steps);
    return list.SetProgressValue(window, static_cast<ULONGLONG>(std::lround(done)), taskbar_progress_steps);
}

void set_taskbar_progress(HWND window, std::optional<double> fraction)
{
    webview2::Com<taskbar::ITaskbarList3> list;
    if (FAILED(::CoCreateInstance(taskbar::taskbar_list_clsid, nullptr, CLSCTX_INPROC_SERVER,
                                  taskbar::ITaskbarList3::iid, reinterpret_cast<void**>(list.put()))) ||
        !list) {
        return;
    }
    if (SUCCEEDED(list->HrInit())) {
        (void)show_taskbar_progress(*list.get(), window, fraction);
    }
}

}  // namespace velquora::platform::win32
