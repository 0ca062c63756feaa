#include "bridge/origin.hpp"

#include <algorithm>

namespace velquora::bridge {

namespace {

bool same_site(const base::Url& a, const base::Url& b)
{
    return a.scheme() == b.scheme() && a.hostname() == b.hostname() &&
           a.port_or_default() == b.port_or_default();
}

bool is_scheme_address(const base::Url& url, const OriginRules& rules)
{
    if (url.port_number() || !url.username().empty() || !url.password().empty())
        return false;
    const auto registered = [&](std::string_view name) {
        return std::ranges::find(rules.schemes, name) != rules.schemes.end();
    };
    switch (rules.form) {
    case platform::SchemeForm::native:
        return url.hostname() == "localhost" && registered(url.scheme());
    case platform::SchemeForm::http_localhost:
    case platform::SchemeForm::https_localhost: {
        const std::string_view wanted =
            rules.form == platform::SchemeForm::https_localhost ? "https" : "http";
        const std::string host = url.hostname();
        constexpr std::string_view suffix = ".localhost";
        if (url.scheme() != wanted || !host.ends_with(suffix))
            return false;
        const std::string_view name = std::string_view(host).substr(0, host.size() - suffix.size());
        return name.find('.') == std::string_view::npos && registered(name);
    }
    }
    return false;
}

}  // namespace

settings::Origin classify_origin(std::string_view origin_url, std::string_view remote_url,
                                 const OriginRules& rules)
{
    auto parsed = base::Url::parse(origin_url);
    if (parsed &&
        ((rules.service_url && same_site(*parsed, *rules.service_url)) || is_scheme_address(*parsed, rules)))
        return settings::Origin::local();
    return settings::Origin::remote(std::string(remote_url));
}

}  // namespace velquora::bridge
