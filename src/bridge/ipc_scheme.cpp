/*
 * Turns an HTTP-style request on the custom scheme into an InvokeRequest and the command's answer
 * back into a response. A POST passes through fixed stages: find the web view, decode the command,
 * parse the headers, check the key, read the body, classify the origin, dispatch. A failure in a
 * stage before dispatch is answered as plain text with status 500, except a refused key, whose
 * responder is handed to the bridge. Once dispatched, the request is answered through a Resolver
 * that owns the responder's callback and shapes the result with ipc_answer.
 */
#include "bridge/ipc_scheme.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "base/percent.hpp"
#include "base/url.hpp"
#include "bridge/dispatch.hpp"

namespace velquora::bridge {

namespace {

// Every answer of the scheme carries these; none carries them already.
platform::SchemeResponse with_cors(platform::SchemeResponse response)
{
    // The page's origin differs from this scheme's, so a browser lets page script read the answer
    // only with the first header, and lets it see the custom Shell-Response header only because
    // the second one names it.
    response.headers.append("Access-Control-Allow-Origin", "*");
    response.headers.append("Access-Control-Expose-Headers", "Shell-Response");
    return response;
}

// These answers carry no Shell-Response header, unlike the ones ipc_answer builds for a dispatched
// command.
platform::SchemeResponse plain(int status, std::string text)
{
    return with_cors(platform::SchemeResponse{
        .status = status, .headers = {{"Content-Type", "text/plain"}}, .body = std::move(text)});
}

bool printable(std::string_view value)
{
    // A byte above 126 fails whether char is signed or not, as it reads either as negative or as
    // too large. An empty value passes and is left to the later checks.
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

// Only `a` is lowered, so `b` must already be in lower case: "Application/JSON" matches
// "application/json", but not with the arguments swapped.
bool same_ascii_letters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x) == y;
           });
}

enum class BodyType { octet_stream, json };

// "type/subtype" of a Content-Type value, parameters dropped; nullopt when it is no
// media type.
std::optional<std::string_view> media_type(std::string_view value)
{
    // Without a `;`, find gives npos and substr keeps the whole value. "application/json;
    // charset=utf-8" becomes "application/json".
    const auto essence = trim(value.substr(0, value.find(';')));
    const auto slash = essence.find('/');
    // Both halves must be non-empty. A second slash is refused too, because `/` is not a token
    // character: "a/b/c" fails on its subtype "b/c".
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == essence.size() ||
        !std::ranges::all_of(essence.substr(0, slash), is_token_char) ||
        !std::ranges::all_of(essence.substr(slash + 1), is_token_char))
        return std::nullopt;
    return essence;
}

// The two body types the protocol carries, compared without regard to letter case.
base::Result<BodyType> body_type(std::string_view media_type)
{
    if (same_ascii_letters(media_type, "application/json"))
        return BodyType::json;
    if (same_ascii_letters(media_type, "application/octet-stream"))
        return BodyType::octet_stream;
    // The lowered copy serves only the error text, so the message reads the same whatever case the
    // sender used.
    std::string lowered(media_type);
    std::ranges::transform(lowered, lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return base::fail("content type {} is not implemented", lowered);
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
    // A missing or unprintable header keeps its own message; the numeric message is left for text
    // that is readable but not an unsigned 32-bit decimal, such as "-1" or an empty value.
    auto value = required_header(headers, texts);
    if (!value)
        return std::unexpected(value.error());
    if (auto number = parse_u32_decimal(*value))
        return *number;
    return base::fail("{}", not_numeric);
}

// The command: the path of the native-form URL `N://localhost/<command>`, which
// the platform hands over as it is, without its leading `/`, percent-decoded.
std::string command_of(std::string_view url)
{
    // The search for the path starts after `://`, so the slashes of the scheme are not taken for
    // it. A URL with no slash after the authority gives an empty command.
    const auto authority = url.find("://");
    const auto slash = url.find('/', authority == std::string_view::npos ? 0 : authority + 3);
    if (slash == std::string_view::npos)
        return {};
    const auto path = url.substr(slash + 1);
    return base::percent_decode_utf8(path.substr(0, path.find_first_of("?#")));
}

// What the headers say, checked in the order the protocol fixes. The views point
// into the request's headers.
struct ParsedHeaders {
    BodyType body_type = BodyType::octet_stream;
    std::string_view key;
    std::string_view origin_text;
    std::optional<base::Url> origin;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
};

// The first failure ends the parse, so a request that lacks both the key and the callback header
// reports only the key. The result must not outlive `headers`, nor be used for its views once they
// are moved from.
base::Result<ParsedHeaders> parse_headers(const platform::Headers& headers)
{
    ParsedHeaders parsed;
    // Without a readable Content-Type the body is bytes. An unparsable type fails
    // at once, a type the protocol does not carry only after the other headers.
    std::optional<std::string_view> type;
    if (const auto value = headers.get("Content-Type"); value && printable(*value)) {
        type = media_type(*value);
        if (!type)
            return base::fail("unknown content type");
    }

    auto key = required_header(headers, {"Shell-Invoke-Key", "missing Shell-Invoke-Key header",
                                         "Shell invoke key header value must be a string"});
    if (!key)
        return std::unexpected(key.error());
    parsed.key = *key;

    auto origin =
        required_header(headers, {"Origin", "missing Origin header", "Origin header value must be a string"});
    if (!origin)
        return std::unexpected(origin.error());
    auto origin_url = base::Url::parse(*origin);
    if (!origin_url)
        return base::fail("Origin header is not a valid URL");
    parsed.origin_text = *origin;
    parsed.origin.emplace(std::move(*origin_url));

    auto callback = numeric_header(
        headers,
        {"Shell-Callback", "missing Shell-Callback header", "Shell callback header value must be a string"},
        "Shell callback header value must be a numeric string");
    if (!callback)
        return std::unexpected(callback.error());
    parsed.callback = *callback;

    auto error = numeric_header(
        headers, {"Shell-Error", "missing Shell-Error header", "Shell error header value must be a string"},
        "Shell error header value must be a numeric string");
    if (!error)
        return std::unexpected(error.error());
    parsed.error = *error;

    if (type) {
        auto kind = body_type(*type);
        if (!kind)
            return std::unexpected(kind.error());
        parsed.body_type = *kind;
    }
    return parsed;
}

// The platform has already refused a body above max_scheme_body_bytes.
base::Result<InvokeBody> read_body(const platform::SchemeRequest& request, BodyType type)
{
    auto bytes = request.read_body();
    if (!bytes)
        return std::unexpected(bytes.error());
    if (type == BodyType::octet_stream)
        return InvokeBody(Bytes{std::move(*bytes)});
    // An empty JSON body stands for no arguments. As an empty object it lets find_member report a
    // member as absent, where a non-object body would be an error.
    if (bytes->empty())
        return InvokeBody(nlohmann::json::object());
    auto json = base::parse_json(*bytes);
    if (!json)
        return std::unexpected(json.error());
    return InvokeBody(std::move(*json));
}

void handle_post(shell::App& app, Bridge& bridge, const shell::WebViewContext& context,
                 platform::SchemeRequest request, platform::SchemeResponder responder)
{
    // Looked up before anything is parsed, because the view's scheme form is needed below to
    // classify the origin, and the label may no longer name a view.
    const auto view = app.web_view(context.webview_label);
    if (!view) {
        std::move(responder).respond(plain(500, "failed to acquire webview reference"));
        return;
    }
    auto command = command_of(request.url);
    auto headers = parse_headers(request.headers);
    if (!headers) {
        std::move(responder).respond(plain(500, headers.error().text()));
        return;
    }
    // The key is checked before the body is touched: only the program's own page
    // transport knows it, and that never sends a body the runtime cannot read.
    if (!bridge.accept_key(headers->key)) {
        // No status or text is sent from here, unlike the other failures; the bridge takes over
        // the responder.
        bridge.hold_unanswered(std::move(responder));
        return;
    }
    auto body = read_body(request, headers->body_type);
    if (!body) {
        std::move(responder).respond(plain(500, body.error().text()));
        return;
    }

    InvokeRequest invoke;
    invoke.command = std::move(command);
    invoke.callback = headers->callback;
    invoke.error = headers->error;
    invoke.origin =
        classify_origin(&*headers->origin, headers->origin_text, bridge.origin_rules(view->scheme_form()));
    // This copies the text out of the request's headers, and must come before they are moved into
    // `invoke`, since origin_text is a view into them.
    invoke.origin_url = headers->origin_text;
    invoke.body = std::move(*body);
    invoke.headers = std::move(request.headers);
    invoke.target = context;

    // The callback moves into the resolver, so a command can answer after this function has
    // returned. If the resolver is dropped instead, its error takes the same way through
    // ipc_answer.
    Resolver resolver([finish = std::move(responder).release()](InvokeResponse response) mutable {
        finish(ipc_answer(std::move(response)));
    });
    dispatch(app, bridge, std::move(invoke), std::move(resolver));
}

}  // namespace

// A failed command still answers with status 200; the page tells success from failure by
// Shell-Response. An error with the text `no` goes out as application/json, marked "error", with
// the body `"no"` in quotes.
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
            // A browser sends this preflight before a cross-origin POST with custom headers, and
            // does not include their values, so no key can be asked for here. The `*` permits the
            // Shell- headers on the POST that follows.
            if (request.method == "OPTIONS") {
                std::move(responder).respond(with_cors(platform::SchemeResponse{
                    .status = 200, .headers = {{"Access-Control-Allow-Headers", "*"}}, .body = {}}));
                return;
            }
            if (request.method == "POST") {
                handle_post(app, *bridge, context, std::move(request), std::move(responder));
                return;
            }
            std::move(responder).respond(plain(405, "only POST and OPTIONS are allowed"));
        };
}

}  // namespace velquora::bridge
