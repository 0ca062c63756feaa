#pragma once
// Custom URL schemes served by a web view: the request a handler receives and the
// responder through which it answers, once, possibly later and from any thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace velquora::platform {

// How the web view addresses a custom scheme N. The runtime decides it:
// WebKitGTK serves N at `N://localhost/…`; WebView2 serves it at
// `http://N.localhost/…` (or `https://…` when the web view uses the https form).
enum class SchemeForm { native, http_localhost, https_localhost };

// The address of custom scheme `name` in `form`, which is also the origin of its
// pages: `N://localhost`, `http://N.localhost` or `https://N.localhost`.
std::string scheme_origin(std::string_view name, SchemeForm form);

// The custom scheme whose address (see scheme_origin) has this URL scheme and host,
// or empty when they form no such address. The caller checks that the URL has no
// port and no credentials.
std::string_view scheme_at(std::string_view url_scheme, std::string_view host, SchemeForm form);

// A native-form URL `N://rest` of a custom scheme N in the form the web view uses:
// `http://N.rest` (or https). Unchanged for the native form and for other URLs.
std::string to_scheme_form(std::string_view native_url, SchemeForm form);

// The reverse, for a request the runtime routed to scheme N by its `http://N.` or
// `https://N.` prefix: `N://` and the rest after that prefix, so that
// `http://ipc.localhost:1234/x` becomes `ipc://localhost:1234/x`. URLs without
// that prefix come back unchanged.
std::string to_native_scheme_url(std::string_view url, std::string_view scheme);

// Request bodies above this size are refused rather than read into memory.
inline constexpr std::size_t max_scheme_body_bytes = 64 * 1024 * 1024;

// HTTP header list in arrival order. Names compare case-insensitively; a name may
// occur more than once.
class Headers {
  public:
    Headers() = default;
    Headers(std::initializer_list<std::pair<std::string, std::string>> list) : entries_(list) {}

    void append(std::string name, std::string value)
    {
        entries_.emplace_back(std::move(name), std::move(value));
    }
    // Replaces every header of that name with one entry (appended at the end).
    void set(std::string name, std::string value);
    // The first value of the header, if present.
    [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const;
    [[nodiscard]] bool contains(std::string_view name) const { return get(name).has_value(); }

    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// One request to a custom scheme, as the handler sees it.
struct SchemeRequest {
    std::string method;  // as sent: "GET", "POST", …
    // Always in the native form `N://localhost/path?query`, whatever form the
    // runtime used on the wire.
    std::string url;
    Headers headers;
    // Reads the body bytes (std::string as a byte container; empty when the request
    // had none). The body is read only when a handler asks for it: on WebKitGTK the
    // runtime's body reader crashes the process for a Blob/File/FormData upload, so
    // a handler asks only once the request has shown it comes from the program's own
    // page transport (which never sends one). Call it on the UI thread while the
    // handler runs; afterwards it fails. Fails for a body larger than
    // max_scheme_body_bytes, refused rather than read into memory.
    std::function<base::Result<std::string>()> body_reader;

    [[nodiscard]] base::Result<std::string> read_body() const
    {
        return body_reader ? body_reader() : base::Result<std::string>(std::string());
    }
};

// What a handler answers. Content-Type belongs in the headers.
struct SchemeResponse {
    int status = 200;
    Headers headers;
    std::string body;  // bytes; moved into the runtime without a copy where it allows
};

// The text of a request that was dropped without an answer. Every exactly-once
// answer type fails with it rather than leaving the page waiting.
inline constexpr std::string_view dropped_answer_text = "the request was dropped without an answer";

// Answers one request exactly once. Move-only; `respond` consumes it, so a second
// answer cannot be written (`std::move(responder).respond(…)`). A responder dropped
// without answering answers status 500, text/plain, dropped_answer_text. Safe to
// move to and use from any thread.
class SchemeResponder {
  public:
    // The backend's end: finishes the request with the response, from any thread
    // (it forwards to the UI thread itself). Called at most once.
    using Finish = std::move_only_function<void(SchemeResponse)>;

    explicit SchemeResponder(Finish finish) : finish_(std::move(finish)) {}
    SchemeResponder(SchemeResponder&& other) noexcept : finish_(std::exchange(other.finish_, nullptr)) {}
    SchemeResponder& operator=(SchemeResponder&& other) noexcept;
    SchemeResponder(const SchemeResponder&) = delete;
    SchemeResponder& operator=(const SchemeResponder&) = delete;
    ~SchemeResponder();

    void respond(SchemeResponse response) &&;
    // Hands the duty to answer to the caller's own exactly-once type, so that one
    // guard, not two nested ones, stands between a handler and the backend. The
    // caller must call the result exactly once.
    [[nodiscard]] Finish release() && { return std::exchange(finish_, nullptr); }
    // False once answered, released or moved from.
    [[nodiscard]] explicit operator bool() const { return static_cast<bool>(finish_); }

  private:
    void answer_unanswered();
    Finish finish_;
};

// Called on the UI thread for each request of its scheme. It may answer before it
// returns or keep the responder and answer later from any thread.
using SchemeHandler = std::function<void(SchemeRequest request, SchemeResponder responder)>;

// True for a name that may be registered as a custom scheme: an URL scheme in lower
// case (`[a-z][a-z0-9+.-]*`) that is none of the schemes the web runtime handles
// itself (http, https, file, data, about, blob, javascript, ws, wss, …).
[[nodiscard]] bool is_custom_scheme_name(std::string_view name);

}  // namespace velquora::platform
