#include "bridge/ipc_scheme.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "base/percent.hpp"
#include "base/url.hpp"

namespace velquora::bridge {

namespace {

platform::SchemeResponse with_cors(platform::SchemeResponse response)
{
    response.headers.set("Access-Control-Allow-Origin", "*");
    response.headers.set("Access-Control-Expose-Headers", "Shell-Response");
    return response;
}

platform::SchemeResponse plain(int status, std::string text)
{
    return with_cors(platform::SchemeResponse{
        .status = status, .headers = {{"Content-Type", "text/plain"}}, .body = std::move(text)});
}

bool printable(std::string_view value)
{
    return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 32 && c <= 126); });
}

bool is_token_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// "type/subtype" in lower case, parameters dropped; nullopt when it is no media type.
std::optional<std::string> media_type(std::string_view value)
{
    const auto essence = trim(value.substr(0, value.find(';')));
    const auto slash = essence.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == essence.size())
        return std::nullopt;
    if (!std::ranges::all_of(essence.substr(0, slash), is_token_char) ||
        !std::ranges::all_of(essence.substr(slash + 1), is_token_char))
        return std::nullopt;
    std::string lowered(essence);
    std::ranges::transform(lowered, lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lowered;
}

struct HeaderTexts {
    std::string_view name;
    std::string_view missing;
    std::string_view not_string;
};

base::Result<std::string_view> required_header(const platform::Headers& headers, const HeaderTexts& texts)
{
    const auto value = headers.get(texts.name);
    if (!value)
        return base::fail("{}", texts.missing);
    if (!printable(*value))
        return base::fail("{}", texts.not_string);
    return *value;
}

base::Result<std::uint32_t> numeric_header(const platform::Headers& headers, const HeaderTexts& texts,
                                           std::string_view not_numeric)
{
    auto value = required_header(headers, texts);
    if (!value)
        return std::unexpected(value.error());
    if (auto number = parse_u32_decimal(*value))
        return *number;
    return base::fail("{}", not_numeric);
}

// What the headers say, checked in the order the protocol fixes.
struct ParsedHeaders {
    std::string command;
    std::string content_type;
    std::string key;
    std::string origin;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
};

base::Result<ParsedHeaders> parse_headers(const platform::SchemeRequest& request)
{
    ParsedHeaders parsed;
    auto url = base::Url::parse(request.url);
    if (!url)
        return std::unexpected(url.error());
    auto path = url->pathname();
    parsed.command = base::percent_decode_utf8(std::string_view(path).substr(path.starts_with('/') ? 1 : 0));

    parsed.content_type = "application/octet-stream";
    if (const auto type = request.headers.get("Content-Type"); type && printable(*type)) {
        auto essence = media_type(*type);
        if (!essence)
            return base::fail("unknown content type");
        parsed.content_type = std::move(*essence);
    }

    auto key = required_header(request.headers, {"Shell-Invoke-Key", "missing Shell-Invoke-Key header",
                                                 "Shell invoke key header value must be a string"});
    if (!key)
        return std::unexpected(key.error());
    parsed.key = *key;

    auto origin = required_header(
        request.headers, {"Origin", "missing Origin header", "Origin header value must be a string"});
    if (!origin)
        return std::unexpected(origin.error());
    if (!base::Url::parse(*origin))
        return base::fail("Origin header is not a valid URL");
    parsed.origin = *origin;

    auto callback = numeric_header(
        request.headers,
        {"Shell-Callback", "missing Shell-Callback header", "Shell callback header value must be a string"},
        "Shell callback header value must be a numeric string");
    if (!callback)
        return std::unexpected(callback.error());
    parsed.callback = *callback;

    auto error = numeric_header(
        request.headers,
        {"Shell-Error", "missing Shell-Error header", "Shell error header value must be a string"},
        "Shell error header value must be a numeric string");
    if (!error)
        return std::unexpected(error.error());
    parsed.error = *error;

    if (parsed.content_type != "application/octet-stream" && parsed.content_type != "application/json")
        return base::fail("content type {} is not implemented", parsed.content_type);
    return parsed;
}

base::Result<InvokeBody> read_body(const platform::SchemeRequest& request, std::string_view content_type)
{
    auto bytes = request.read_body();
    if (!bytes)
        return std::unexpected(bytes.error());
    if (bytes->size() > max_ipc_body_bytes)
        return base::fail("the request body is larger than {} bytes", max_ipc_body_bytes);
    if (content_type == "application/octet-stream")
        return InvokeBody(Bytes{std::move(*bytes)});
    if (bytes->empty())
        return InvokeBody(nlohmann::json::object());
    auto json = base::parse_json(*bytes);
    if (!json)
        return std::unexpected(json.error());
    return InvokeBody(std::move(*json));
}

void handle_post(shell::App& app, const std::shared_ptr<Bridge>& bridge, const shell::WebViewContext& context,
                 platform::SchemeRequest request, platform::SchemeResponder responder)
{
    const auto view = app.web_view(context.webview_label);
    if (!view) {
        std::move(responder).respond(plain(500, "failed to acquire webview reference"));
        return;
    }
    auto headers = parse_headers(request);
    if (!headers) {
        std::move(responder).respond(plain(500, headers.error().text()));
        return;
    }
    // The key is checked before the body is touched: only the program's own page
    // transport knows it, and that never sends a body the runtime cannot read.
    if (!bridge->accept_key(headers->key)) {
        bridge->park(std::move(responder));
        return;
    }
    auto body = read_body(request, headers->content_type);
    if (!body) {
        std::move(responder).respond(plain(500, body.error().text()));
        return;
    }

    InvokeRequest invoke;
    invoke.command = std::move(headers->command);
    invoke.callback = headers->callback;
    invoke.error = headers->error;
    invoke.origin =
        classify_origin(headers->origin, headers->origin, bridge->origin_rules(view->scheme_form()));
    invoke.origin_url = std::move(headers->origin);
    invoke.body = std::move(*body);
    invoke.headers = std::move(request.headers);
    invoke.target = context;

    auto shared = std::make_shared<platform::SchemeResponder>(std::move(responder));
    Resolver resolver(
        [shared](InvokeResponse response) { std::move(*shared).respond(ipc_answer(std::move(response))); });
    dispatch(app, *bridge, std::move(invoke), std::move(resolver));
}

}  // namespace

platform::SchemeResponse ipc_answer(InvokeResponse response)
{
    const auto kind = response.kind();
    platform::SchemeResponse answer;
    answer.status = 200;
    answer.headers.append("Content-Type", kind == InvokeResponse::Kind::raw ? "application/octet-stream"
                                                                            : "application/json");
    answer.headers.append("Shell-Response", kind == InvokeResponse::Kind::error ? "error" : "ok");
    answer.body = std::move(response).take_data();
    return with_cors(std::move(answer));
}

shell::UriSchemeHandler make_ipc_scheme_handler(std::shared_ptr<Bridge> bridge)
{
    return
        [bridge = std::move(bridge)](shell::App& app, const shell::WebViewContext& context,
                                     platform::SchemeRequest request, platform::SchemeResponder responder) {
            if (request.method == "OPTIONS") {
                std::move(responder).respond(with_cors(platform::SchemeResponse{
                    .status = 200, .headers = {{"Access-Control-Allow-Headers", "*"}}, .body = {}}));
                return;
            }
            if (request.method == "POST") {
                handle_post(app, bridge, context, std::move(request), std::move(responder));
                return;
            }
            std::move(responder).respond(plain(405, "only POST and OPTIONS are allowed"));
        };
}

}  // namespace velquora::bridge
