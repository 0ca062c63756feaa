// Reading the body of a custom-scheme request.
//
// WebKitGTK crashes the calling process inside webkit_uri_scheme_request_get_http_body
// when the request body holds a Blob or File (directly or inside FormData): the UI
// process cannot resolve blob references. Any frame, of any origin, can send such
// a request, and nothing visible to us tells it apart: the page chooses the
// Content-Type header freely and WebKit sends no Content-Length. So the first call
// for a request is made in a forked child that only asks for the body stream and
// exits. When the child survives, the same call is safe here; when it dies, the
// body is refused. A child that hangs (a lock held by another thread at fork time)
// is killed and counts as a refusal: failing safe.

#include <csignal>
#include <cstdlib>

#include <fmt/core.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/gtk/backend_gtk.hpp"
#include "platform/scheme.hpp"

namespace velquora::platform::gtk {

namespace {

constexpr int probe_timeout_ms = 5000;

bool body_stream_is_safe(WebKitURISchemeRequest* request)
{
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // No core dump of a whole browser process for an expected crash, and the
        // default action for the crash signals whatever handlers the parent set.
        prctl(PR_SET_DUMPABLE, 0);
        for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGTRAP, SIGFPE}) {
            std::signal(sig, SIG_DFL);
        }
        GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
        (void)stream;
        _exit(0);
    }
    int status = 0;
    for (int waited = 0;; waited += 1) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0 || waited >= probe_timeout_ms) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        usleep(waited < 20 ? 50 : 1000);
    }
}

}  // namespace

base::Result<std::string> read_scheme_body(WebKitURISchemeRequest* request)
{
    const std::string_view method = webkit_uri_scheme_request_get_http_method(request);
    // Requests of these methods carry no body; sparing them the probe keeps page
    // loads cheap.
    if (method == "GET" || method == "HEAD" || method == "OPTIONS") {
        return std::string();
    }
    if (!body_stream_is_safe(request)) {
        return base::fail("the request body cannot be read (Blob and File bodies are not supported)");
    }
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) {
        return std::string();
    }
    std::string body;
    char chunk[16384];
    GError* error = nullptr;
    for (;;) {
        const gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &error);
        if (n < 0) {
            auto failure = base::fail("reading the request body failed: {}", error->message);
            g_error_free(error);
            g_object_unref(stream);
            return failure;
        }
        if (n == 0) {
            break;
        }
        if (body.size() + static_cast<std::size_t>(n) > max_scheme_body_bytes) {
            g_object_unref(stream);
            return base::fail("the request body is larger than {} bytes", max_scheme_body_bytes);
        }
        body.append(chunk, static_cast<std::size_t>(n));
    }
    g_object_unref(stream);
    return body;
}

}  // namespace velquora::platform::gtk
