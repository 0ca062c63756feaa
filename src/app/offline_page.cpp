/*
 * Builds the offline scheme's response, with its own copy of the fixed page text, and sends a web
 * view to the address that the scheme answers.
 */
#include "app/offline_page.hpp"

#include "platform/scheme.hpp"

namespace velquora::app {

platform::SchemeResponse offline_response()
{
    platform::SchemeResponse response;
    response.status = 200;
    response.headers.append("content-type", "text/html; charset=utf-8");
    response.body = std::string(offline_page_html);
    return response;
}

void show_offline_page(platform::WebView& view)
{
    (void)view.navigate(platform::to_scheme_form(offline_page_url, view.scheme_form()));
}

}  // namespace velquora::app
