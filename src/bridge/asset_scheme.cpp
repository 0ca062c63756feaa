/*
 * Builds a handler that answers each scheme request with a plain-text 404, whatever the request
 * asks for, or with 500 and the error text when the window's origin cannot be worked out. Both
 * answers carry the allowed-origin header and, when one was given, the content security policy.
 */
#include "bridge/asset_scheme.hpp"

namespace velquora::bridge {

shell::UriSchemeHandler make_asset_scheme_handler(WindowOriginOf window_origin,
                                                  std::optional<std::string> csp)
{
    return [window_origin = std::move(window_origin),
            csp = std::move(csp)](shell::App& app, const shell::WebViewContext& context,
                                  platform::SchemeRequest, platform::SchemeResponder responder) {
        const auto view = app.web_view(context.webview_label);
        // An empty `window_origin` takes the same failed branch as a missing web view, so the
        // function is never called without a target; both end as a 500 answer.
        auto origin = view && window_origin ? window_origin(context, view->scheme_form())
                                            : base::Result<std::string>(base::fail("no web view"));
        platform::SchemeResponse response{
            .status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "asset not found"};
        if (!origin) {
            response.status = 500;
            response.body = origin.error().text();
        }
        // An unknown window origin is named as the opaque one, which only documents
        // of opaque origin match.
        response.headers.append("Access-Control-Allow-Origin", origin ? *origin : std::string("null"));
        if (csp)
            response.headers.append("Content-Security-Policy", *csp);
        std::move(responder).respond(std::move(response));
    };
}

}  // namespace velquora::bridge
