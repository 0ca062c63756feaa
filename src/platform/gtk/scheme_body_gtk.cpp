// Reading the body of a custom-scheme request.
//
// WebKitGTK crashes the calling process inside webkit_uri_scheme_request_get_http_body
// when the request body holds a Blob or File (directly or inside FormData): the UI
// process cannot resolve blob references. Nothing visible here tells such a body
// apart (the page chooses the Content-Type freely and WebKit sends no
// Content-Length), and testing the call in a forked child costs about 20 ms per
// request. So the body is read only on demand (SchemeRequest::read_body): a handler
// asks for it only once the request has proved it comes from the program's own page
// transport, which never sends a Blob.

#include <algorithm>

#include "platform/gtk/backend_gtk.hpp"
#include "platform/scheme.hpp"

namespace velquora::platform::gtk {

base::Result<std::string> read_scheme_body(WebKitURISchemeRequest* request)
{
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) {
        return std::string();
    }
    // Read straight into the result, in steps that grow with it, so that a large
    // body is neither copied chunk by chunk nor read in many small calls.
    std::string body;
    std::size_t used = 0;
    GError* error = nullptr;
    for (;;) {
        const std::size_t step = std::clamp<std::size_t>(used, 16384, 4 * 1024 * 1024);
        if (used + step > max_scheme_body_bytes + 1) {
            body.resize(max_scheme_body_bytes + 1);
        } else {
            body.resize(used + step);
        }
        const gssize n = g_input_stream_read(stream, body.data() + used, body.size() - used, nullptr, &error);
        if (n < 0) {
            auto failure = base::fail("reading the request body failed: {}", error->message);
            g_error_free(error);
            g_object_unref(stream);
            return failure;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
        if (used > max_scheme_body_bytes) {
            g_object_unref(stream);
            return base::fail("the request body is larger than {} bytes", max_scheme_body_bytes);
        }
    }
    body.resize(used);
    g_object_unref(stream);
    return body;
}

}  // namespace velquora::platform::gtk
