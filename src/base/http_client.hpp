#pragma once
// A small HTTP(S) client: one request at a time per client, the response body
// streamed to the caller in chunks. Certificates are always verified, against the
// system store plus an optional extra CA file.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace velquora::base {

struct HttpHeader {
    std::string name;
    std::string value;

    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

// Checks a request header: the name must be an HTTP token, the value free of
// control characters other than tab (no line breaks can be smuggled in).
Result<HttpHeader> make_http_header(std::string_view name, std::string_view value);

// The first header of that name, compared without regard to ASCII case.
std::optional<std::string_view> find_http_header(std::span<const HttpHeader> headers, std::string_view name);

// The standard reason phrase of a status code ("Not Found" for 404), empty when
// the code has none.
std::string_view http_reason_phrase(int status);

struct HttpClientOptions {
    std::string user_agent{};
    // Limit on the whole exchange, body included; when absent, none at all, not
    // even on connecting.
    std::optional<std::chrono::milliseconds> timeout{};
    // Proxy for every scheme (http, https or socks URL); none when absent. The
    // environment's proxy variables (https_proxy, ALL_PROXY, NO_PROXY) are ignored.
    std::optional<std::string> proxy{};
    // PEM file whose certificates are trusted besides the system store; none when empty.
    std::string extra_ca_file{};
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;
};

struct HttpResponse {
    int status = 0;
    std::string reason;  // as the server sent it; may be empty
    std::vector<HttpHeader> headers;

    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const
    {
        return find_http_header(headers, name);
    }
};

struct HttpResponseHandler {
    // Called once with the final response's status line and headers, before any
    // body chunk. Returning false skips the body.
    std::function<bool(const HttpResponse&)> on_response{};
    // Called for each piece of the body as it arrives. Returning false cancels the
    // transfer; send() then still succeeds with the response read so far.
    std::function<bool(std::span<const std::uint8_t>)> on_chunk{};
};

class HttpClient {
  public:
    // Fails on options the client cannot honour (an unusable proxy URL, an extra CA
    // file that cannot be read).
    static Result<HttpClient> create(HttpClientOptions options);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // Sends the request and streams the response. Redirects are followed (to https,
    // or to http only when the request itself was http). Transport failures (name
    // resolution, connection, TLS, time-out, a body cut short) fail with the
    // transport's message.
    Result<HttpResponse> send(const HttpRequest& request, const HttpResponseHandler& handler) const;

  private:
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace velquora::base
