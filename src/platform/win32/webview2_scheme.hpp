#pragma once
// Custom-scheme requests as the WebView2 runtime hands them over, and the answers it
// takes back. Private to src/platform/win32/.

#include <string>

#include "platform/scheme.hpp"
#include "platform/win32/webview2_api.hpp"
#include "platform/win32/webview2_com.hpp"

namespace velquora::platform::win32::webview2 {

// One intercepted request, read in full on the UI thread while the runtime holds it.
struct InterceptedRequest {
    std::string method;
    std::string uri;  // as the runtime gives it (`http://N.localhost/…`)
    Headers headers;
    // The body bytes (empty without a body), or why they cannot be handed over
    // (larger than max_scheme_body_bytes, a read failure).
    base::Result<std::string> body = std::string();
    // The request declared a body (Content-Length > 0) that did not arrive whole.
    // The runtime is known to lose large and some binary upload bodies; such a
    // request must never reach a handler, which would act on a truncated payload.
    bool body_lost = false;
};

InterceptedRequest read_intercepted_request(ICoreWebView2WebResourceRequest& request);

// The answer to a request whose body was lost: a failure the page's fetch cannot
// read (no CORS headers), so the page's transport falls back to the message channel
// instead of taking it as a command's answer.
SchemeResponse body_lost_response();

// Headers as the runtime takes them: `Name: value` lines joined by CR LF. A header
// whose name or value holds a line break (or a name a colon) is left out rather than
// let it add headers of its own.
std::string header_lines(const Headers& headers);

// The runtime's response object for `response`, its body in a memory stream.
HRESULT make_web_resource_response(ICoreWebView2Environment& environment, SchemeResponse response,
                                   Com<ICoreWebView2WebResourceResponse>& result);

}  // namespace velquora::platform::win32::webview2
