// Placeholder until the WebView2 half exists: every creation fails.

#include "platform/win32/web_view_win32.hpp"

namespace velquora::platform::win32 {

void create_hosted_web_view(HWND, const RECT&, WebViewOptions, PostToUi post,
                            std::function<void(base::Result<std::shared_ptr<HostedWebView>>)> done)
{
    post([done = std::move(done)] { done(base::fail("WebView2 error: not part of this build yet")); });
}

}  // namespace velquora::platform::win32
