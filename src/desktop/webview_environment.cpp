#include "desktop/webview_environment.hpp"

#include <charconv>

#include <fmt/core.h>

#include "base/proxy_url.hpp"
#include "base/url.hpp"

namespace velquora::desktop {

namespace {

constexpr std::string_view default_switches =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
constexpr std::string_view localhost_suffix = ".localhost";

std::string_view prefix_of(platform::SchemeForm form)
{
    return form == platform::SchemeForm::https_localhost ? "https" : "http";
}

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
            fmt::format(" --proxy-server={}://{}:{}", scheme, options.proxy->host, options.proxy->port);
    }
    return arguments;
}

std::filesystem::path webview_data_folder(const std::filesystem::path& base, std::string_view app_id,
                                          const std::optional<std::filesystem::path>& data_directory)
{
    if (!data_directory) {
        return base / std::filesystem::path(app_id);
    }
    if (data_directory->is_absolute()) {
        return *data_directory;
    }
    return base / *data_directory;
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
        if (form == platform::SchemeForm::native) {
            return fmt::format("{}://localhost", scheme);
        }
        return fmt::format("{}://{}.localhost", prefix_of(form), scheme);
    }
    const auto port = url->port();
    return fmt::format("{}://{}{}{}", scheme, url->hostname(), port.empty() ? "" : ":", port);
}

std::string to_scheme_form(std::string_view native_url, platform::SchemeForm form)
{
    const auto marker = native_url.find("://localhost");
    if (form == platform::SchemeForm::native || marker == std::string_view::npos || marker == 0) {
        return std::string(native_url);
    }
    const auto scheme = native_url.substr(0, marker);
    const auto rest = native_url.substr(marker + std::string_view("://localhost").size());
    if (!platform::is_custom_scheme_name(scheme) ||
        !(rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')) {
        return std::string(native_url);
    }
    return fmt::format("{}://{}{}{}", prefix_of(form), scheme, localhost_suffix, rest);
}

std::string to_native_scheme_url(std::string_view url)
{
    for (std::string_view prefix : {"http://", "https://"}) {
        if (!url.starts_with(prefix)) {
            continue;
        }
        const auto authority_end = url.find_first_of("/?#", prefix.size());
        const auto authority = url.substr(prefix.size(), authority_end == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : authority_end - prefix.size());
        if (!authority.ends_with(localhost_suffix)) {
            return std::string(url);
        }
        const auto scheme = authority.substr(0, authority.size() - localhost_suffix.size());
        if (!platform::is_custom_scheme_name(scheme)) {
            return std::string(url);
        }
        const auto rest =
            authority_end == std::string_view::npos ? std::string_view() : url.substr(authority_end);
        return fmt::format("{}://localhost{}", scheme, rest);
    }
    return std::string(url);
}

}  // namespace velquora::desktop
