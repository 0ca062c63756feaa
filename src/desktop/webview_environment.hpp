#pragma once
// Rules of the web view's environment that do not depend on the platform: the
// runtime's argument string, the per-user data folder and the origin of a web
// view's window. Pure functions; the platform layer applies the results. The
// address forms of custom schemes live with the schemes (platform/scheme.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/path.hpp"
#include "platform/scheme.hpp"

namespace velquora::desktop {

struct ProxySetting {
    enum class Kind { http, socks5 };
    Kind kind = Kind::http;
    std::string host;
    std::uint16_t port = 0;
};

// Reads a proxy URL: scheme http or socks5, a host and a port.
base::Result<ProxySetting> parse_proxy_url(std::string_view url);

struct BrowserArgumentOptions {
    // The web view's own arguments; when set they are used exactly as given.
    std::optional<std::string> additional_arguments;
    bool autoplay = true;
    std::optional<ProxySetting> proxy;
};

// The WebView2 runtime's argument string.
std::string browser_arguments(const BrowserArgumentOptions& options);

// The runtime's user-data folder: `base/app_id` when no data directory is set, a
// relative data directory under `base`, an absolute one as it is. `base` is the
// per-user folder (local application data on Windows, an XDG home on Linux); the
// identifier and the data directory are UTF-8 text, as the settings hold them.
base::Path webview_data_folder(const base::Path& base, std::string_view app_id,
                               const std::optional<std::string>& data_directory);

// The origin of a web view's window, from its start URL: "null" for a data: URL,
// the custom-scheme form for a scheme other than http/https, else scheme, host and
// port. Fails only for a start URL that does not parse.
base::Result<std::string> window_origin(std::string_view start_url, platform::SchemeForm form);

using platform::to_scheme_form;

}  // namespace velquora::desktop
