#include "bridge/asset_scheme.hpp"

namespace velquora::bridge {

shell::UriSchemeHandler make_asset_scheme_handler(WindowOriginOf window_origin,
                                                  std::optional<std::string> csp)
{
    return [window_origin = std::move(window_origin),
            csp = std::move(csp)](shell::App& app, const shell::WebViewContext& context,
                                  platform::SchemeRequest, platform::SchemeResponder responder) {
        const auto view = app.web_view(context.webview_label);
        auto origin = view && window_origin ? window_origin(context, view->scheme_form())
                                            : base::Result<std::string>(base::fail("no web view"));
        if (!origin) {
            std::move(responder).respond(platform::SchemeResponse{
                .status = 500, .headers = {{"Content-Type", "text/plain"}}, .body = origin.error().text()});
            return;
        }
        platform::SchemeResponse response{
            .status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "asset not found"};
        response.headers.append("Access-Control-Allow-Origin", *origin);
        if (csp)
            response.headers.append("Content-Security-Policy", *csp);
        std::move(responder).respond(std::move(response));
    };
}

}  // namespace velquora::bridge
