#pragma once
// The origin class of a request: local for the program's own pages, remote for
// everything else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.hpp"
#include "platform/scheme.hpp"
#include "settings/access.hpp"

namespace velquora::bridge {

struct OriginRules {
    std::optional<base::Url> service_url;  // pages of its scheme, host and port are local
    std::vector<std::string> schemes;      // custom schemes registered on the web view
    platform::SchemeForm form = platform::SchemeForm::native;
};

// Local when `origin` has the scheme, host and port of the service URL, or is
// exactly the address of a custom scheme registered on the web view in the form the
// web view uses (platform::scheme_origin; the `shell` asset scheme is one of them).
// Only that exact form counts: an origin such as `http://ipc.example.com` is
// remote. Anything else, an origin that did not parse (null) included, is remote
// with `remote_url` as its URL.
settings::Origin classify_origin(const base::Url* origin, std::string_view remote_url,
                                 const OriginRules& rules);

}  // namespace velquora::bridge
