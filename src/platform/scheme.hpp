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

// The backend's end of a responder: receives the one response of a request. It may
// be handed the response on any thread; it forwards it to the UI thread itself.
class ResponseSink {
  public:
    virtual ~ResponseSink() = default;
    virtual void deliver(SchemeResponse response) = 0;
};

// Answers one request exactly once. Move-only; `respond` consumes it, so a second
// answer cannot be written (`std::move(responder).respond(…)`). A responder dropped
// without answering answers status 500 with an empty body, so a request is never
// left hanging. Safe to move to and use from any thread.
class SchemeResponder {
  public:
    explicit SchemeResponder(std::unique_ptr<ResponseSink> sink) : sink_(std::move(sink)) {}
    SchemeResponder(SchemeResponder&&) noexcept = default;
    SchemeResponder& operator=(SchemeResponder&& other) noexcept;
    SchemeResponder(const SchemeResponder&) = delete;
    SchemeResponder& operator=(const SchemeResponder&) = delete;
    ~SchemeResponder();

    void respond(SchemeResponse response) &&;
    // False once answered or moved from.
    [[nodiscard]] explicit operator bool() const { return sink_ != nullptr; }

  private:
    void answer_unanswered();
    std::unique_ptr<ResponseSink> sink_;
};

// Called on the UI thread for each request of its scheme. It may answer before it
// returns or keep the responder and answer later from any thread.
using SchemeHandler = std::function<void(SchemeRequest request, SchemeResponder responder)>;

// True for a name that may be registered as a custom scheme: an URL scheme in lower
// case (`[a-z][a-z0-9+.-]*`) that is none of the schemes the web runtime handles
// itself (http, https, file, data, about, blob, javascript, ws, wss, …).
[[nodiscard]] bool is_custom_scheme_name(std::string_view name);

}  // namespace velquora::platform
