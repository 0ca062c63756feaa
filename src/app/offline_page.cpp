#include "app/offline_page.hpp"

namespace velquora::app {

platform::SchemeResponse offline_response()
{
    platform::SchemeResponse response;
    response.status = 200;
    response.headers.append("content-type", "text/html; charset=utf-8");
    response.body = std::string(offline_page_html);
    return response;
}

}  // namespace velquora::app
