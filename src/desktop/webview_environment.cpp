/*
 * Turns web view settings into the values a web view is started with: a proxy, an argument string,
 * a data folder and a window origin. The functions share no state and can be called in any order;
 * the one link is that a proxy read from a URL can be placed in the options from which the
 * argument string is built. Parse failures are passed back to the caller.
 */
#include "desktop/webview_environment.hpp"

#include <charconv>

#include "base/path.hpp"
#include "base/proxy_url.hpp"
#include "base/text_format.hpp"
#include "base/url.hpp"

namespace velquora::desktop {

namespace {

constexpr std::string_view default_switches =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

}  // namespace

base::Result<ProxySetting> parse_proxy_url(std::string_view url)
{
    auto proxy = base::parse_web_view_proxy_url(url);
    if (!proxy) {
        return std::unexpected(proxy.error());
    }
    const auto kind =
        proxy->scheme == base::ProxyScheme::socks5 ? ProxySetting::Kind::socks5 : ProxySetting::Kind::http;
    return ProxySetting{kind, std::move(proxy->host), *proxy->port};
}

std::string browser_arguments(const BrowserArgumentOptions& options)
{
    // Given arguments replace everything, so the default switches, autoplay and proxy options have
    // no effect then.
    if (options.additional_arguments) {
        return *options.additional_arguments;
    }
    std::string arguments(default_switches);
    if (options.autoplay) {
        arguments += " --autoplay-policy=no-user-gesture-required";
    }
    if (options.proxy) {
        const auto* scheme = options.proxy->kind == ProxySetting::Kind::socks5 ? "socks5" : "http";
        arguments +=
            base::format(" --proxy-server={}://{}:{}", scheme, options.proxy->host, options.proxy->port);
    }
    return arguments;
}

base::Path webview_data_folder(const base::Path& base, std::string_view app_id,
                               const std::optional<std::string>& data_directory)
{
    if (!data_directory) {
        return base / base::Path(app_id);
    }
    const auto folder = base::Path(*data_directory);
    if (folder.is_absolute()) {
        return folder;
    }
    return base / folder;
}

base::Result<std::string> window_origin(std::string_view start_url, platform::SchemeForm form)
{
    auto url = base::Url::parse(start_url);
    if (!url) {
        return std::unexpected(url.error());
    }
    const auto scheme = url->scheme();
    if (scheme == "data") {
        return std::string("null");
    }
    if (scheme != "http" && scheme != "https") {
        return platform::scheme_origin(scheme, form);
    }
    // An empty port drops the colon too, so the origin ends at the host name.
    const auto port = url->port();
    return base::format("{}://{}{}{}", scheme, url->hostname(), port.empty() ? "" : ":", port);
}

}  // namespace velquora::desktop
