#pragma once
// Proxy URLs, read the same way by everything that takes one: the update client
// and the web views. Messages never repeat the URL, which may carry credentials.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::base {

inline constexpr std::string_view kUnusableProxyError =
    "The proxy URL is not usable: it must be an http, https or socks URL with a host";
inline constexpr std::string_view kWebViewProxySchemeError = "the proxy URL must use http or socks5";
inline constexpr std::string_view kWebViewProxyPortError = "the proxy URL needs a host and a port";

enum class ProxyScheme { http, https, socks4, socks4a, socks5, socks5h };

struct ProxyUrl {
    ProxyScheme scheme = ProxyScheme::http;
    std::string host;                   // as the URL parser writes it: IPv6 in brackets
    std::optional<std::uint16_t> port;  // as given, else the scheme's default if it has one

    // "scheme://host[:port]", without credentials: what a log line may show.
    [[nodiscard]] std::string address() const;
};

std::string_view to_string(ProxyScheme scheme);

// Fails with the URL parser's message when `text` is not a URL, and with
// kUnusableProxyError when it names no proxy scheme or no host.
Result<ProxyUrl> parse_proxy_url(std::string_view text);

// The narrower form that web view runtimes take: http or socks5, a host and a port.
Result<ProxyUrl> parse_web_view_proxy_url(std::string_view text);

}  // namespace velquora::base
