#pragma once
// The `shell` asset scheme: serves the front-end files packaged with the program.
// This program packages none, so every request is answered 404; every answer names
// the web view's window origin as the one allowed origin.

#include <functional>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace velquora::bridge {

inline constexpr std::string_view asset_scheme = "shell";

// The origin of a web view's window, in the web view's scheme form.
using WindowOriginOf =
    std::function<base::Result<std::string>(const shell::WebViewContext&, platform::SchemeForm)>;

shell::UriSchemeHandler make_asset_scheme_handler(WindowOriginOf window_origin,
                                                  std::optional<std::string> csp);

}  // namespace velquora::bridge
