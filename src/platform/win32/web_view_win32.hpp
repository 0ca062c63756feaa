#pragma once
// The WebView2 half of the Windows backend, as the window half sees it: a web view
// hosted in a child window of a top-level window. Private to src/platform/win32/.

#include <functional>
#include <memory>

#include <windows.h>

#include "base/error.hpp"
#include "platform/web_view.hpp"
#include "platform/window.hpp"

namespace velquora::platform::win32 {

// Runs a task on the UI thread, after the tasks posted before it; callable from any
// thread (the toolkit's queue).
using PostToUi = std::function<void(std::function<void()>)>;

class HostedWebView : public WebView {
  public:
    // UI thread. Moves the hosting child window to `bounds`, in physical pixels of
    // the parent's client area.
    virtual void set_bounds(const RECT& bounds) = 0;
    // UI thread. The parent window is going: the runtime's objects are released now,
    // and every later call is a no-op.
    virtual void close() = 0;
    // UI thread. Reports the files dragged over the web view, in physical pixels of
    // the web view, until it closes.
    virtual void watch_file_drops(std::function<void(const WindowEvent&)> report) = 0;
};

// UI thread, which is a COM single-threaded apartment. Creates the hosting child
// window in `parent` at `bounds` and the web view in it. `done` runs exactly once,
// later, on the UI thread. When the runtime (or its loader) is missing, the
// missing-runtime dialog is shown first, then creation fails.
void create_hosted_web_view(HWND parent, const RECT& bounds, WebViewOptions options, PostToUi post,
                            std::function<void(base::Result<std::shared_ptr<HostedWebView>>)> done);

}  // namespace velquora::platform::win32
