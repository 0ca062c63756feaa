#pragma once
// The dialog shown when the WebView2 runtime cannot be found. Private to
// src/platform/win32/.

namespace velquora::platform::win32 {

// UI thread. Shows the task dialog with no owner and returns once it is closed; its
// link opens the runtime's download page in the default browser.
void show_missing_runtime_dialog();

}  // namespace velquora::platform::win32
