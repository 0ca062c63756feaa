#pragma once
// The WebView2 web view with its runtime looked up as the caller says;
// create_hosted_web_view looks in the program's own folder and shows the
// missing-runtime dialog. Private to src/platform/win32/ and its tests.

#include <functional>

#include "base/path.hpp"
#include "platform/win32/web_view_win32.hpp"

namespace velquora::platform::win32 {

struct RuntimeLookup {
    base::Path loader_folder;          // where WebView2Loader.dll is loaded from
    std::function<void()> on_missing;  // UI thread; runs before the creation fails
};

void create_hosted_web_view_from(RuntimeLookup lookup, HWND parent, const RECT& bounds,
                                 WebViewOptions options, PostToUi post,
                                 std::function<void(base::Result<std::shared_ptr<HostedWebView>>)> done);

}  // namespace velquora::platform::win32
