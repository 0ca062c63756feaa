#pragma once
// Progress on a window's taskbar button. Private to src/platform/win32/.

#include <optional>

#include <windows.h>

#include "platform/win32/taskbar_list_api.hpp"

namespace velquora::platform::win32 {

// The steps a fraction is shown in: fine enough for any progress bar.
inline constexpr ULONGLONG taskbar_progress_steps = 1000;

// Shows `fraction` (0 to 1) on the window's button through `list`, or clears it.
HRESULT show_taskbar_progress(taskbar::ITaskbarList3& list, HWND window, std::optional<double> fraction);

// The same through the shell's taskbar list; dropped when the shell has none (a
// session without Explorer). UI thread, where COM is initialised.
void set_taskbar_progress(HWND window, std::optional<double> fraction);

}  // namespace velquora::platform::win32
