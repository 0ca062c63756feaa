// The bridge's schemes answering hand-made requests on the recording toolkit: the
// `ipc` scheme's checks of method and headers, in their order, and what reaches a
// command; the `shell` asset scheme's allowed origin.

#include "bridge/ipc_scheme.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/install.hpp"
#include "platform/fake/fake_toolkit.hpp"

namespace velquora::bridge {
namespace {

using platform::Headers;
using platform::SchemeResponse;
using platform::fake::FakeToolkit;

// The window's page and the default Origin header share this value. The well-formed cases expect
// it to count as local.
constexpr std::string_view page_origin = "https://localhost:8443";

// Runs `body` inside the event loop of the program's bridge on the recording
// toolkit, with one window "main" and a bare command `echo` that answers what it
// received. `key` is the process's invoke key.
void with_bridge(const std::function<void(platform::fake::FakeWebView&, const std::string& key)>& body,
                 WindowOriginOf window_origin = {})
{
    // An ASSERT that fails returns from this helper alone: `body` is then not run, but the test
    // that called it is still marked as failed.
    auto record = settings::Record::materialise();
    ASSERT_TRUE(record.has_value()) << record.error().text();
    auto access = settings::AccessTable::compiled();
    ASSERT_TRUE(access.has_value()) << access.error().text();
    // The same string is handed to `body`, so that requests can present the key the bridge was
    // installed with.
    const std::string key = "0123456789abcdefghij";

    shell::AppBuilder builder;
    InstallOptions options;
    options.record = *record;
    options.access = std::make_shared<const settings::AccessTable>(std::move(*access));
    options.invoke_key = key;
    options.window_origin = std::move(window_origin);
    options.app_commands = [](CommandContext&, InvokeRequest& request, Resolver& resolver) {
        // Returning false leaves the command to the rest of the dispatch, which is how "nothing"
        // comes to be reported as not found. The prefix match lets longer names through as well,
        // so that a decoded name such as "echo tést/a|b" can be shown back in full.
        if (!request.command.starts_with("echo"))
            return false;
        nlohmann::json seen{{"command", request.command}, {"local", request.origin.is_local()}};
        // The member is called "raw" or "json" after the form in which the body arrived, so a case
        // can tell whether the content type led to parsing or to plain bytes.
        if (const auto* bytes = std::get_if<Bytes>(&request.body))
            seen["raw"] = bytes->data;
        else
            seen["json"] = std::get<nlohmann::json>(request.body);
        // The resolver is moved from because answering uses it up; nothing may touch it
        // afterwards.
        std::move(resolver).resolve(InvokeResponse::json(seen));
        return true;
    };
    ASSERT_TRUE(install(builder, std::move(options)).has_value());

    // The setup callback captures this pointer by reference. It is null while the callback is
    // being registered and is filled in before build() and run(), hence before the callback can
    // use it.
    FakeToolkit* toolkit = nullptr;
    builder.setup([&](shell::App& app) -> base::Result<void> {
        body(*toolkit->window("main")->web_views().at(0), key);
        // Without the exit the event loop would keep running after `body` and run() below would
        // not return.
        app.exit(0);
        return {};
    });
    shell::WindowPlan plan;
    plan.window.label = "main";
    plan.url = std::string(page_origin) + "/";
    auto owned = std::make_unique<FakeToolkit>();
    // The raw pointer has to be taken before the toolkit is moved into build(), which leaves
    // `owned` empty.
    toolkit = owned.get();
    auto app = std::move(builder).build(std::move(owned), {plan}, shell::WebViewEnvironment{});
    ASSERT_TRUE(app.has_value()) << app.error().text();
    ASSERT_TRUE((*app)->run().has_value());
}

// The headers of a well-formed invocation, with `changes` applied: a value
// replaces the header of that name, nullopt removes it.
Headers invoke_headers(const std::string& key,
                       const std::vector<std::pair<std::string, std::optional<std::string>>>& changes)
{
    // The changes are applied to a plain list first and the real headers are built from the
    // result, so a removed header is absent rather than empty.
    std::vector<std::pair<std::string, std::string>> list{{"Content-Type", "application/json"},
                                                          {"Shell-Invoke-Key", key},
                                                          {"Origin", std::string(page_origin)},
                                                          {"Shell-Callback", "1"},
                                                          {"Shell-Error", "2"}};
    for (const auto& [name, value] : changes) {
        // Erasing before adding keeps a replaced header from appearing twice. Names are compared
        // exactly here, so a change must spell the name as in the list above; with other capitals
        // the old entry would stay. An empty string is a value and keeps the header, while nullopt
        // drops it.
        std::erase_if(list, [&](const auto& entry) { return entry.first == name; });
        if (value)
            list.emplace_back(name, *value);
    }
    Headers headers;
    for (auto& [name, value] : list)
        headers.append(name, value);
    return headers;
}

platform::SchemeRequest scheme_request(std::string method, std::string url, Headers headers = {},
                                       std::string body = {})
{
    platform::SchemeRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    // The reader owns its copy of the body and hands out a fresh copy on each call, so it does not
    // depend on the caller's string and can be read more than once.
    request.body_reader = [body = std::move(body)] { return base::Result<std::string>(body); };
    return request;
}

// Protocol failures and the preflight need these headers as much as successes do. By the rules of
// CORS a page of another origin cannot read an answer without the first, and its script cannot see
// Shell-Response without the second.
void expect_cors(const SchemeResponse& response, std::string_view what)
{
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), "*") << what;
    EXPECT_EQ(response.headers.get("Access-Control-Expose-Headers"), "Shell-Response") << what;
}

// Each case starts from a well-formed invocation and breaks what its changes name, so the expected
// text shows which check spoke first. The GET and PUT cases carry good headers and fail on the
// method alone.
TEST(IpcScheme, MalformedRequestsAreAnsweredWithTheFirstFailureInProtocolOrder)
{
    struct Case {
        const char* what;
        std::string method;
        std::vector<std::pair<std::string, std::optional<std::string>>> changes;
        int status;
        std::string text;
    };
    // The control byte makes a header value that does not pass as text. The hexadecimal escape
    // ends at "z", which is no hexadecimal digit; a letter from a to f there would be read as part
    // of it.
    const std::string bad = "a\x01z";
    // Callback and error ids are unsigned 32-bit decimals: 4294967296 is 2 to the power of 32, one
    // more than fits. One plus sign is allowed, as "+7" in the next test shows, but "++1" is not.
    // For "Text/Plain; charset=utf-8" the message names the type in lower case and without its
    // parameters.
    const std::vector<Case> cases = {
        {"GET", "GET", {}, 405, "only POST and OPTIONS are allowed"},
        {"PUT", "PUT", {}, 405, "only POST and OPTIONS are allowed"},
        {"no key", "POST", {{"Shell-Invoke-Key", {}}}, 500, "missing Shell-Invoke-Key header"},
        {"key not text",
         "POST",
         {{"Shell-Invoke-Key", bad}},
         500,
         "Shell invoke key header value must be a string"},
        // A missing key is reported before a missing origin, the origin before the
        // callback headers, an unparsable content type before all of them.
        {"no key, no origin",
         "POST",
         {{"Shell-Invoke-Key", {}}, {"Origin", {}}},
         500,
         "missing Shell-Invoke-Key header"},
        {"bad type, no key",
         "POST",
         {{"Content-Type", "nonsense"}, {"Shell-Invoke-Key", {}}},
         500,
         "unknown content type"},
        {"no origin", "POST", {{"Origin", {}}, {"Shell-Callback", {}}}, 500, "missing Origin header"},
        {"origin not text", "POST", {{"Origin", bad}}, 500, "Origin header value must be a string"},
        {"origin no URL", "POST", {{"Origin", "not a url"}}, 500, "Origin header is not a valid URL"},
        {"no callback",
         "POST",
         {{"Shell-Callback", {}}, {"Shell-Error", {}}},
         500,
         "missing Shell-Callback header"},
        {"callback not text",
         "POST",
         {{"Shell-Callback", bad}},
         500,
         "Shell callback header value must be a string"},
        {"callback -1",
         "POST",
         {{"Shell-Callback", "-1"}},
         500,
         "Shell callback header value must be a numeric string"},
        {"callback 1.5",
         "POST",
         {{"Shell-Callback", "1.5"}},
         500,
         "Shell callback header value must be a numeric string"},
        {"callback empty",
         "POST",
         {{"Shell-Callback", ""}},
         500,
         "Shell callback header value must be a numeric string"},
        {"callback too big",
         "POST",
         {{"Shell-Callback", "4294967296"}},
         500,
         "Shell callback header value must be a numeric string"},
        {"callback ++1",
         "POST",
         {{"Shell-Callback", "++1"}},
         500,
         "Shell callback header value must be a numeric string"},
        {"no error id", "POST", {{"Shell-Error", {}}}, 500, "missing Shell-Error header"},
        {"error id not text",
         "POST",
         {{"Shell-Error", bad}},
         500,
         "Shell error header value must be a string"},
        {"error id x",
         "POST",
         {{"Shell-Error", "x"}},
         500,
         "Shell error header value must be a numeric string"},
        {"text/plain",
         "POST",
         {{"Content-Type", "Text/Plain; charset=utf-8"}},
         500,
         "content type text/plain is not implemented"},
    };
    with_bridge([&](platform::fake::FakeWebView& view, const std::string& key) {
        // The cases share one bridge and one web view, so a refused request must not disturb those
        // after it.
        for (const auto& c : cases) {
            auto exchange = view.deliver_scheme_request(
                scheme_request(c.method, "ipc://localhost/echo", invoke_headers(key, c.changes)));
            // Nothing runs between delivery and this line, so the refusal has to be complete when
            // the delivery returns.
            const auto response = exchange->response();
            ASSERT_TRUE(response.has_value()) << c.what;
            EXPECT_EQ(response->status, c.status) << c.what;
            EXPECT_EQ(response->body, c.text) << c.what;
            EXPECT_EQ(response->headers.get("Content-Type"), "text/plain") << c.what;
            // Shell-Response tells the page that dispatch has answered, with "ok" or "error". A
            // request refused before dispatch must not carry it.
            EXPECT_FALSE(response->headers.contains("Shell-Response")) << c.what;
            expect_cors(*response, c.what);
        }
    });
}

// The command echoes what it was given, so these cases check the decoded name, the origin's class
// and the form of the body together.
TEST(IpcScheme, WellFormedRequestsReachTheCommand)
{
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::pair<std::string, std::optional<std::string>>> changes;
        std::string body;
        nlohmann::json seen;
    };
    // An empty body under a JSON type arrives as an empty object. A content type that is missing
    // or not text means bytes, and so does application/octet-stream whatever its capitals and
    // parameters; "{" and "[" would fail as JSON, which shows that no parsing is tried. The
    // foreign origin is not refused by the scheme: the command still runs, with `local` false. In
    // the last name %20 is a space, %C3%A9 is é, %2F a slash and %7C a bar.
    const std::vector<Case> cases = {
        {"empty JSON body",
         "echo",
         {},
         "",
         {{"command", "echo"}, {"local", true}, {"json", nlohmann::json::object()}}},
        {"JSON body",
         "echo",
         {},
         R"({"a":[1]})",
         {{"command", "echo"}, {"local", true}, {"json", {{"a", {1}}}}}},
        {"plus-signed callback, another origin",
         "echo",
         {{"Shell-Callback", "+7"}, {"Origin", "https://elsewhere.example"}},
         "1",
         {{"command", "echo"}, {"local", false}, {"json", 1}}},
        {"no content type: bytes",
         "echo",
         {{"Content-Type", {}}},
         "\x01\x02",
         {{"command", "echo"}, {"local", true}, {"raw", "\x01\x02"}}},
        {"content type not text: bytes",
         "echo",
         {{"Content-Type", "application/json\x01"}},
         "{",
         {{"command", "echo"}, {"local", true}, {"raw", "{"}}},
        {"octet-stream with parameters",
         "echo",
         {{"Content-Type", "Application/Octet-Stream ; x=1"}},
         "[",
         {{"command", "echo"}, {"local", true}, {"raw", "["}}},
        {"percent-encoded name",
         "echo%20t%C3%A9st%2Fa%7Cb",
         {},
         "",
         {{"command", "echo tést/a|b"}, {"local", true}, {"json", nlohmann::json::object()}}},
    };
    with_bridge([&](platform::fake::FakeWebView& view, const std::string& key) {
        for (const auto& c : cases) {
            auto exchange = view.deliver_scheme_request(
                scheme_request("POST", "ipc://localhost/" + c.path, invoke_headers(key, c.changes), c.body));
            const auto response = exchange->response();
            ASSERT_TRUE(response.has_value()) << c.what;
            EXPECT_EQ(response->status, 200) << c.what;
            EXPECT_EQ(response->headers.get("Shell-Response"), "ok") << c.what;
            EXPECT_EQ(response->headers.get("Content-Type"), "application/json") << c.what;
            expect_cors(*response, c.what);
            // Comparing parsed values keeps the order of members and the spacing out of the test.
            EXPECT_EQ(nlohmann::json::parse(response->body), c.seen) << c.what;
        }
    });
}

TEST(IpcScheme, PreflightBadJsonUnknownCommandsAndAWrongKey)
{
    with_bridge([&](platform::fake::FakeWebView& view, const std::string& key) {
        // The preflight is sent with no headers, hence without a key, and must succeed all the
        // same: a browser asks this question before it sends the custom headers themselves.
        const auto preflight = view.deliver_scheme_request(scheme_request("OPTIONS", "ipc://localhost/echo"));
        ASSERT_TRUE(preflight->response());
        EXPECT_EQ(preflight->response()->status, 200);
        EXPECT_EQ(preflight->response()->headers.get("Access-Control-Allow-Headers"), "*");
        EXPECT_TRUE(preflight->response()->body.empty());
        expect_cors(*preflight->response(), "OPTIONS");

        // Sends an otherwise well-formed invocation with the given key, so the same helper serves
        // for the right key and the wrong one.
        const auto post = [&](std::string path, std::string body, std::string key_value) {
            return view.deliver_scheme_request(scheme_request(
                "POST", "ipc://localhost/" + path,
                invoke_headers(key, {{"Shell-Invoke-Key", std::move(key_value)}}), std::move(body)));
        };
        // The default content type promises JSON, so a lone brace fails while the body is read,
        // before any command is looked for. The test asks for some text but does not fix its
        // wording.
        const auto bad_json = post("echo", "{", key)->response();
        ASSERT_TRUE(bad_json);
        EXPECT_EQ(bad_json->status, 500);
        EXPECT_FALSE(bad_json->body.empty());

        // Errors of dispatch are answers with status 200.
        const auto unknown = post("nothing", "", key)->response();
        ASSERT_TRUE(unknown);
        EXPECT_EQ(unknown->status, 200);
        EXPECT_EQ(unknown->headers.get("Shell-Response"), "error");
        EXPECT_EQ(unknown->body, R"("Command nothing not found")");
        // %7C decodes to the bar between plugin and command. The test adds no plugin of this name,
        // yet the answer is a refusal and not "not found", unlike the bare name above.
        const auto refused = post("plugin:nothing%7Cx", "", key)->response();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->body, R"("Command plugin:nothing|x not allowed by ACL")");

        // A wrong key gets no answer at all, and one line that names neither key.
        const std::string wrong = "jihgfedcba9876543210";
        // The capture spans this one delivery, so the line count below concerns nothing else.
        testing::internal::CaptureStderr();
        const auto ignored = post("echo", "", wrong);
        const auto errors = testing::internal::GetCapturedStderr();
        // The exchange exists but stays unanswered; not even an error status tells the page what
        // happened.
        EXPECT_FALSE(ignored->response().has_value());
        EXPECT_NE(errors.find("__SHELL_INVOKE_KEY__"), std::string::npos) << errors;
        EXPECT_EQ(errors.find(key), std::string::npos);
        EXPECT_EQ(errors.find(wrong), std::string::npos);
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    });
}

TEST(AssetScheme, EveryAnswerNamesTheWindowOrigin)
{
    // Both callbacks below capture this flag by reference. Clearing it between two identical
    // requests makes the origin lookup fail for the second one, which also shows that the origin
    // is asked for again and not remembered from the first.
    bool known = true;
    with_bridge(
        [&](platform::fake::FakeWebView& view, const std::string&) {
            const auto found =
                view.deliver_scheme_request(scheme_request("GET", "shell://localhost/index.html"))
                    ->response();
            ASSERT_TRUE(found);
            EXPECT_EQ(found->status, 404);
            // The asset is not found, but the 404 still has to name the window's origin, or the
            // page could not read it.
            EXPECT_EQ(found->headers.get("Access-Control-Allow-Origin"), page_origin);

            known = false;
            const auto failed =
                view.deliver_scheme_request(scheme_request("GET", "shell://localhost/index.html"))
                    ->response();
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->status, 500);
            // The message of the failed lookup becomes the body. With no origin to name, the
            // header holds the literal text "null".
            EXPECT_EQ(failed->body, "no window main");
            EXPECT_EQ(failed->headers.get("Access-Control-Allow-Origin"), "null");
        },
        [&](const shell::WebViewContext& context, platform::SchemeForm) -> base::Result<std::string> {
            // The label comes from the context of the web view that asked, here "main", which
            // gives the text expected above.
            if (!known)
                return base::fail("no window {}", context.window_label);
            return std::string(page_origin);
        });
}

}  // namespace
}  // namespace velquora::bridge
