/*
 * Decides whether a request's origin is local by comparing it with the service URL and then with
 * the addresses of the registered custom schemes; what passes neither test is remote.
 */
#include "bridge/origin.hpp"

#include <algorithm>

namespace velquora::bridge {

namespace {

bool same_site(const base::Url& a, const base::Url& b)
{
    // Default ports are filled in first, so an https URL without a port matches one that names
    // 443.
    return a.scheme() == b.scheme() && a.hostname() == b.hostname() &&
           a.port_or_default() == b.port_or_default();
}

bool is_scheme_address(const base::Url& url, const OriginRules& rules)
{
    // The lookup below sees only scheme and host, so a port or user info has to be refused here.
    if (url.port_number() || !url.username().empty() || !url.password().empty())
        return false;
    const std::string host = url.hostname();
    const auto name = platform::scheme_at(url.scheme(), host, rules.form);
    return !name.empty() && std::ranges::find(rules.schemes, name) != rules.schemes.end();
}

}  // namespace

settings::Origin classify_origin(const base::Url* origin, std::string_view remote_url,
                                 const OriginRules& rules)
{
    if (origin &&
        ((rules.service_url && same_site(*origin, *rules.service_url)) || is_scheme_address(*origin, rules)))
        return settings::Origin::local();
    return settings::Origin::remote(std::string(remote_url));
}

}  // namespace velquora::bridge
