/*
 * Drives the event plugin inside a real application object on a fake toolkit, where the scripts
 * evaluated in the web view can be read back. A helper builds the application with one window,
 * runs the test body during setup and then exits. Commands go in as the page would send them, and
 * the tests compare both the answer and the new scripts. Window events raised by the fake toolkit
 * take the other way in and must reach the same listeners. Page listeners and window events meet
 * in one Events object, which the application holds as shared state.
 */
#include "bridge/event_plugin.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/events_install.hpp"
#include "platform/fake/fake_toolkit.hpp"

namespace velquora::bridge {
namespace {

using platform::fake::FakeToolkit;
using platform::fake::FakeWebView;

struct Answer {
    std::optional<InvokeResponse> response;
};

// Runs `body` inside the event loop of an application with the event plugin and
// one window "main", once its web view exists.
void with_app(const std::function<void(shell::App&, FakeToolkit&, EventPlugin&)>& body)
{
    shell::AppBuilder builder;
    auto plugin = install_events(builder);
    // The raw pointer is taken before ownership moves to the builder, because the test body needs
    // the plugin afterwards. It stays usable only while the plugin is alive.
    EventPlugin* events_plugin = plugin.get();
    builder.plugin(std::move(plugin));
    FakeToolkit* toolkit = nullptr;
    // Shows that setup was reached; otherwise a body that was skipped would look like a passing
    // test.
    bool ran = false;
    // The toolkit pointer is still null when this lambda is made. It is captured by reference and
    // set before build, so the body sees the real toolkit.
    builder.setup([&](shell::App& app) -> base::Result<void> {
        ran = true;
        body(app, *toolkit, *events_plugin);
        // Without this exit the run call below would not return, since nothing else in the helper
        // ends the event loop.
        app.exit(0);
        return {};
    });
    shell::WindowPlan plan;
    plan.window.label = "main";
    plan.url = "https://service.test/";
    auto owned = std::make_unique<FakeToolkit>();
    // The builder takes ownership of the toolkit on the next line, so its address has to be kept
    // first.
    toolkit = owned.get();
    auto app = std::move(builder).build(std::move(owned), {plan}, shell::WebViewEnvironment{});
    ASSERT_TRUE(app.has_value()) << app.error().text();
    ASSERT_TRUE((*app)->run().has_value());
    EXPECT_TRUE(ran);
}

// Calls the plugin directly with one command and hands back its answer. The request carries the
// full name, such as "plugin:event|listen", while handle receives the bare "listen".
InvokeResponse invoke(shell::App& app, EventPlugin& plugin, std::string_view command, nlohmann::json body)
{
    InvokeRequest request;
    request.command = fmt::format("plugin:event|{}", command);
    request.body = std::move(body);
    request.target = {"main", "main"};
    std::optional<InvokeResponse> answer;
    // The resolver writes into a local variable, so the answer has to arrive before this function
    // returns; the check after the handle call requires that.
    Resolver resolver([&answer](InvokeResponse response) { answer = std::move(response); });
    CommandContext context{app};
    EXPECT_TRUE(plugin.handle(context, command, request, resolver));
    EXPECT_TRUE(answer.has_value());
    // With no answer, an error response is returned in place of reading an empty optional, so the
    // caller's own checks can still run and fail.
    return answer ? std::move(*answer) : InvokeResponse::error("no answer");
}

FakeWebView& main_view(FakeToolkit& toolkit)
{
    return *toolkit.window("main")->web_views().at(0);
}

// Returns the scripts added since the last call and moves the caller's position forward. With
// three scripts and a position of 2, it returns the third and sets the position to 3. The position
// must not exceed the current count.
std::vector<std::string> new_scripts(FakeWebView& view, std::size_t& seen)
{
    auto all = view.evaluated_scripts();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    seen = all.size();
    return fresh;
}

TEST(EventPlugin, ListenEmitUnlistenRoundTrip)
{
    with_app([](shell::App& app, FakeToolkit& toolkit, EventPlugin& plugin) {
        auto& view = main_view(toolkit);
        // Starting at the current count leaves out scripts evaluated before the test began.
        std::size_t seen = view.evaluated_scripts().size();

        const auto listened = invoke(app, plugin, "listen",
                                     {{"event", "chat:msg"}, {"target", {{"kind", "Any"}}}, {"handler", 77}});
        ASSERT_EQ(listened.kind(), InvokeResponse::Kind::json) << listened.data();
        // The answer to listen is the new event id as a JSON number. It differs from handler 77,
        // which names the page's callback; emit and unlisten use the event id.
        const auto id = std::stoul(listened.data());
        EXPECT_EQ(new_scripts(view, seen),
                  std::vector<std::string>{listen_script("chat:msg", EventTarget::any(), id, 77)});

        const auto emitted =
            invoke(app, plugin, "emit", {{"event", "chat:msg"}, {"payload", {{"text", "hi"}}}});
        EXPECT_EQ(emitted.data(), "null");
        const auto ids = std::vector<EventId>{static_cast<EventId>(id)};
        // The web view gets a single script that holds the payload and the list of matching ids.
        EXPECT_EQ(new_scripts(view, seen),
                  std::vector<std::string>{emit_script("chat:msg", {{"text", "hi"}}, ids)});

        // "Any" behaves as emit; a missing payload is null.
        invoke(app, plugin, "emit_to", {{"target", {{"kind", "Any"}}}, {"event", "chat:msg"}});
        EXPECT_EQ(new_scripts(view, seen), std::vector<std::string>{emit_script("chat:msg", nullptr, ids)});

        EXPECT_EQ(invoke(app, plugin, "unlisten", {{"event", "chat:msg"}, {"eventId", id}}).data(), "null");
        EXPECT_TRUE(new_scripts(view, seen).empty()) << "unlisten evaluates nothing";
        invoke(app, plugin, "emit", {{"event", "chat:msg"}});
        EXPECT_TRUE(new_scripts(view, seen).empty()) << "no listener left";
    });
}

TEST(EventPlugin, StringTargetListenerReceivesEveryLabelledKind)
{
    with_app([](shell::App& app, FakeToolkit& toolkit, EventPlugin& plugin) {
        auto& view = main_view(toolkit);
        invoke(app, plugin, "listen",
               {{"event", "e"}, {"target", {{"kind", "AnyLabel"}, {"label", "main"}}}, {"handler", 1}});
        invoke(app, plugin, "listen",
               {{"event", "e"}, {"target", {{"kind", "Window"}, {"label", "main"}}}, {"handler", 2}});
        // Read after both listen calls, so their own scripts are not counted as emits.
        std::size_t seen = view.evaluated_scripts().size();
        // Each number says how many of the two listeners match. Listener 1 takes any kind with the
        // label main, and listener 2 only the window kind. An emit to Webview therefore reaches
        // one, to Window or AnyLabel both, and to App none.
        const std::vector<std::pair<std::string, std::size_t>> emits = {
            {"Window", 2}, {"Webview", 1}, {"WebviewWindow", 1}, {"AnyLabel", 2}, {"App", 0}};
        for (const auto& [kind, listeners] : emits) {
            nlohmann::json target = {{"kind", kind}};
            if (kind != "App")
                target["label"] = "main";
            invoke(app, plugin, "emit_to", {{"target", target}, {"event", "e"}});
            const auto scripts = new_scripts(view, seen);
            // With no matching listener no script is evaluated at all, rather than one with an
            // empty id list.
            if (listeners == 0) {
                EXPECT_TRUE(scripts.empty()) << kind;
                continue;
            }
            ASSERT_EQ(scripts.size(), 1u) << kind;
            // The id list is the last bracketed part of the script, so the text from the last
            // opening bracket holds only commas that separate ids. One comma in "[4,5]" means two
            // listeners.
            const auto ids = scripts[0].substr(scripts[0].rfind('['));
            EXPECT_EQ(static_cast<std::size_t>(std::count(ids.begin(), ids.end(), ',')) + 1, listeners)
                << kind << ": " << ids;
        }
    });
}

TEST(EventPlugin, ArgumentFailures)
{
    with_app([](shell::App& app, FakeToolkit&, EventPlugin& plugin) {
        const std::string name_text =
            "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
        const nlohmann::json any = {{"kind", "Any"}};
        // Every message names the failing argument and the command before giving the reason. The
        // cases cover names with refused characters, missing keys, and handlers just outside the
        // unsigned 32-bit range: -1 and 4294967296, which is 2^32.
        const std::vector<std::tuple<std::string, nlohmann::json, std::string>> cases = {
            {"listen",
             {{"event", "a b"}, {"target", any}, {"handler", 1}},
             "invalid args `event` for command `listen`: " + name_text},
            {"listen",
             {{"event", "a.b"}, {"target", any}, {"handler", 1}},
             "invalid args `event` for command `listen`: " + name_text},
            {"emit", {{"event", "x'y"}}, "invalid args `event` for command `emit`: " + name_text},
            {"listen",
             {{"target", any}, {"handler", 1}},
             "invalid args `event` for command `listen`: command listen missing required key event"},
            {"unlisten",
             {{"event", "a"}},
             "invalid args `eventId` for command `unlisten`: command unlisten missing required key eventId"},
            {"listen",
             {{"event", "a"}, {"target", any}, {"handler", -1}},
             "invalid args `handler` for command `listen`: expected an unsigned 32-bit integer"},
            {"listen",
             {{"event", "a"}, {"target", any}, {"handler", 4294967296}},
             "invalid args `handler` for command `listen`: expected an unsigned 32-bit integer"},
        };
        for (const auto& [command, body, text] : cases) {
            const auto answer = invoke(app, plugin, command, body);
            EXPECT_EQ(answer.kind(), InvokeResponse::Kind::error) << text;
            // Error data is itself JSON, so the expected text is dumped to gain its surrounding
            // quotes.
            EXPECT_EQ(answer.data(), nlohmann::json(text).dump());
        }
        const auto bad_target =
            invoke(app, plugin, "emit_to", {{"target", {{"kind", "Tray"}}}, {"event", "a"}});
        EXPECT_EQ(bad_target.kind(), InvokeResponse::Kind::error);
        // Just the start is compared, which leaves the wording of the reason after the colon free.
        EXPECT_TRUE(bad_target.data().starts_with("\"invalid args `target` for command `emit_to`: "))
            << bad_target.data();

        InvokeRequest request;
        Resolver resolver([](InvokeResponse) {});
        CommandContext context{app};
        // An unknown command makes handle return false, unlike a known command with bad arguments,
        // which returns true and answers with an error.
        EXPECT_FALSE(plugin.handle(context, "listen_all", request, resolver));
    });
}

TEST(EventPlugin, PageScriptDefinesTheUnregisterFunction)
{
    EventPlugin plugin(std::make_shared<Events>());
    // The script is searched for the two names as text and is not run here.
    EXPECT_NE(plugin.page_script().find("__SHELL_EVENT_PLUGIN_INTERNALS__"), std::string_view::npos);
    EXPECT_NE(plugin.page_script().find(event_listeners_object), std::string_view::npos);
}

TEST(WindowEvents, CloseIsCancelledOnlyForAPageListenerOfThatWindow)
{
    struct Case {
        std::string what;
        std::optional<EventTarget> listener;
        bool closes;
    };
    // Only a listener aimed at this window, as Window or WebviewWindow, holds the close back. Any
    // and AnyLabel listeners still receive the event but let the window close, so a general
    // listener cannot block it by accident.
    const std::vector<Case> cases = {
        {"no listener", std::nullopt, true},
        {"Window main", EventTarget::window("main"), false},
        {"WebviewWindow main", EventTarget::webview_window("main"), false},
        {"Window other", EventTarget::window("other"), true},
        {"Any", EventTarget::any(), true},
        {"AnyLabel main", EventTarget::any_label("main"), true},
    };
    // Each case builds a new application, because a listener or a closed window left from one case
    // would change the next.
    for (const auto& c : cases)
        with_app([&c](shell::App& app, FakeToolkit& toolkit, EventPlugin&) {
            auto events = app.state<Events>();
            std::optional<EventId> id;
            // The listener is registered straight on the Events object, as the web view main with
            // handler 9. The id stays empty when the case has no listener.
            if (c.listener)
                id = events->listen_page("main", std::string(event_names::close_requested), *c.listener, 9);
            auto& view = main_view(toolkit);
            std::size_t seen = view.evaluated_scripts().size();

            // The fake window's request returns true when the close goes ahead and false when it
            // was held back.
            EXPECT_EQ(toolkit.window("main")->request_close(), c.closes) << c.what;
            const auto scripts = new_scripts(view, seen);
            // The event itself goes to the window's listeners whether or not it cancels.
            if (c.listener && window_event_filter("main")(*c.listener)) {
                // Reading the id is valid here because the branch requires a listener, and the
                // same condition set the id above.
                EXPECT_EQ(scripts, std::vector<std::string>{emit_script(event_names::close_requested, nullptr,
                                                                        std::vector<EventId>{*id})})
                    << c.what;
            } else {
                // Reached with no listener, or with one for the window "other"; the event must
                // then evaluate nothing.
                EXPECT_TRUE(scripts.empty()) << c.what;
            }
        });
}

TEST(WindowEvents, ReachTheWindowsListenersWithTheirPayloads)
{
    with_app([](shell::App& app, FakeToolkit& toolkit, EventPlugin&) {
        auto events = app.state<Events>();
        namespace we = platform::window_event;
        struct Case {
            platform::WindowEvent event;
            std::string_view name;
            nlohmann::json payload;
        };
        // Each row pairs a native event with the name and JSON the page sees. Positions may be
        // negative and are passed on as they are, and events without data send null. A scale
        // change also carries the new size, and a drag over has a position but no paths.
        const std::vector<Case> cases = {
            {we::Resized{{800, 600}}, event_names::resize, {{"width", 800}, {"height", 600}}},
            {we::Moved{{-5, 20}}, event_names::move, {{"x", -5}, {"y", 20}}},
            {we::Focused{}, event_names::focus, nullptr},
            {we::Blurred{}, event_names::blur, nullptr},
            {we::ScaleChanged{2.0, {1600, 1200}},
             event_names::scale_change,
             {{"scaleFactor", 2.0}, {"size", {{"width", 1600}, {"height", 1200}}}}},
            {we::ThemeChanged{platform::Theme::dark}, event_names::theme_changed, "dark"},
            {we::DragEnter{{"/tmp/a b.txt", "/tmp/c"}, {12, -3}},
             event_names::drag_enter,
             {{"paths", {"/tmp/a b.txt", "/tmp/c"}}, {"position", {{"x", 12}, {"y", -3}}}}},
            {we::DragOver{{40, 50}}, event_names::drag_over, {{"position", {{"x", 40}, {"y", 50}}}}},
            {we::DragDrop{{"/tmp/a b.txt"}, {41, 52}},
             event_names::drag_drop,
             {{"paths", {"/tmp/a b.txt"}}, {"position", {{"x", 41}, {"y", 52}}}}},
            {we::DragLeave{}, event_names::drag_leave, nullptr},
        };
        auto& view = main_view(toolkit);
        for (const auto& c : cases) {
            const auto window_id =
                events->listen_page("main", std::string(c.name), EventTarget::window("main"), 1);
            // This second listener is aimed at the web view, so its id must be absent from the
            // script: window events do not select it. Event names differ from row to row, so
            // listeners of earlier rows do not match either.
            events->listen_page("main", std::string(c.name), EventTarget::webview("main"), 2);
            std::size_t seen = view.evaluated_scripts().size();
            toolkit.window("main")->emit(c.event);
            EXPECT_EQ(new_scripts(view, seen), std::vector<std::string>{emit_script(
                                                   c.name, c.payload, std::vector<EventId>{window_id})});
        }
    });
}

TEST(WindowEvents, CreatedEventsGoToEveryone)
{
    shell::AppBuilder builder;
    auto plugin = install_events(builder);
    // Declared before the application, so the list outlives the plugin that keeps a reference to
    // it.
    std::vector<std::string> seen;
    builder.plugin(std::move(plugin));
    builder.setup([&](shell::App& app) -> base::Result<void> {
        app.exit(0);
        return {};
    });
    // Native listeners are in place before the window exists.
    struct Listen : shell::Plugin {
        std::vector<std::string>& seen;
        explicit Listen(std::vector<std::string>& s) : seen(s) {}
        std::string_view name() const override { return "probe"; }
        base::Result<void> initialize(shell::App& app) override
        {
            // Listening during plugin initialisation is early enough to catch both creation
            // events. The callbacks capture the plugin's address, so it must stay alive while
            // events are delivered.
            for (auto name : {event_names::window_created, event_names::webview_created})
                (void)app.state<Events>()->listen(
                    name, [this](const Event& e) { seen.push_back(e.name + " " + e.payload.dump()); });
            return {};
        }
    };
    builder.plugin(std::make_unique<Listen>(seen));
    shell::WindowPlan plan;
    plan.window.label = "main";
    plan.url = "https://service.test/";
    auto app = std::move(builder).build(std::make_unique<FakeToolkit>(), {plan}, shell::WebViewEnvironment{});
    ASSERT_TRUE(app.has_value());
    ASSERT_TRUE((*app)->run().has_value());
    // The order is part of the check: the window is announced before its web view, and both
    // payloads carry the label.
    EXPECT_EQ(seen, (std::vector<std::string>{R"(shell://window-created {"label":"main"})",
                                              R"(shell://webview-created {"label":"main"})"}));
}

}  // namespace
}  // namespace velquora::bridge
