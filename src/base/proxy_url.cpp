/*
 * Turns proxy URL text into a scheme, a host and an optional port. Both parsers run the general
 * URL parser first and pass its error on unchanged, then send the result through one table lookup
 * that refuses other schemes and empty hosts. The web view parser puts its narrower checks around
 * that same lookup.
 */
#include "base/proxy_url.hpp"

#include <array>
#include <utility>

#include "base/text_format.hpp"
#include "base/url.hpp"

namespace velquora::base {
namespace {

constexpr std::array<std::pair<std::string_view, ProxyScheme>, 6> kSchemes{{
    {"http", ProxyScheme::http},
    {"https", ProxyScheme::https},
    {"socks4", ProxyScheme::socks4},
    {"socks4a", ProxyScheme::socks4a},
    {"socks5", ProxyScheme::socks5},
    {"socks5h", ProxyScheme::socks5h},
}};

// Nothing when the URL names no proxy scheme or no host.
std::optional<ProxyUrl> from_url(const Url& url)
{
    for (const auto& [name, scheme] : kSchemes) {
        if (url.scheme() == name) {
            // A user name or password in the URL is dropped here. The port stays empty when
            // neither the URL nor its scheme supplies one.
            ProxyUrl proxy{scheme, url.hostname(), url.port_or_default()};
            return proxy.host.empty() ? std::nullopt : std::optional<ProxyUrl>(std::move(proxy));
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view to_string(ProxyScheme scheme)
{
    for (const auto& [name, value] : kSchemes) {
        if (value == scheme) {
            return name;
        }
    }
    return {};
}

std::string ProxyUrl::address() const
{
    return port ? base::format("{}://{}:{}", to_string(scheme), host, *port)
                : base::format("{}://{}", to_string(scheme), host);
}

Result<ProxyUrl> parse_proxy_url(std::string_view text)
{
    auto url = Url::parse(text);
    if (!url) {
        return std::unexpected(url.error());
    }
    auto proxy = from_url(*url);
    if (!proxy) {
        return fail(std::string(kUnusableProxyError));
    }
    return std::move(*proxy);
}

Result<ProxyUrl> parse_web_view_proxy_url(std::string_view text)
{
    auto url = Url::parse(text);
    if (!url) {
        return std::unexpected(url.error());
    }
    // Tested before the host, so an https URL gets the scheme message whatever else it lacks.
    if (url->scheme() != "http" && url->scheme() != "socks5") {
        return fail(std::string(kWebViewProxySchemeError));
    }
    auto proxy = from_url(*url);
    if (!proxy || !proxy->port) {
        return fail(std::string(kWebViewProxyPortError));
    }
    return std::move(*proxy);
}

}  // namespace velquora::base
