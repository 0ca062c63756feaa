#pragma once
// The built-in "No Connection" page and the `offline` scheme that serves it.

#include <string_view>

#include "platform/scheme.hpp"
#include "platform/web_view.hpp"

namespace velquora::app {

inline constexpr std::string_view offline_scheme = "offline";

// The root of the offline scheme; the web view may serve it under another address form.
inline constexpr std::string_view offline_page_url = "offline://localhost/";

// The page's bytes, exactly as served.
extern const std::string_view offline_page_html;

// The one answer of the scheme, whatever the method, path, query, headers or body.
platform::SchemeResponse offline_response();

// Navigates the view to the offline page, in the view's own address form. A failed
// navigation leaves the view with what it showed.
void show_offline_page(platform::WebView& view);

}  // namespace velquora::app
