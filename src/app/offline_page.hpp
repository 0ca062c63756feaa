#pragma once
// The built-in "No Connection" page and the `offline` scheme that serves it.

#include <string_view>

#include "platform/scheme.hpp"

namespace velquora::app {

inline constexpr std::string_view offline_scheme = "offline";

// The page's bytes, exactly as served.
extern const std::string_view offline_page_html;

// The one answer of the scheme, whatever the method, path, query, headers or body.
platform::SchemeResponse offline_response();

}  // namespace velquora::app
