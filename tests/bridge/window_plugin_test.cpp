// The window and webview command groups on the recording toolkit: every name
// answers, and the answers are the window's state as the toolkit reports it, in
// physical pixels.

#include "bridge/window_plugin.hpp"

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "bridge/webview_plugin.hpp"
#include "platform/fake/fake_toolkit.hpp"

namespace velquora::bridge {
namespace {

using nlohmann::json;
using platform::fake::FakeToolkit;
using platform::fake::FakeWindow;

// What a test body works with. The members are references to objects owned by the running
// application or its toolkit, so a fixture is good only while `body` runs. Commands go straight to
// the plugin's handle(), past the dispatch and its access rules.
struct Fixture {
    shell::App& app;
    FakeToolkit& toolkit;
    FakeWindow& win;
    CommandPlugin& windows;
    CommandPlugin& webviews;

    // The answer, or nullopt when the plugin does not know the command.
    std::optional<InvokeResponse> call(CommandPlugin& plugin, std::string_view command,
                                       json body = json::object())
    {
        InvokeRequest request;
        request.command = fmt::format("plugin:{}|{}", plugin.name(), command);
        request.body = std::move(body);
        // The caller is the web view "main" in the window "main". A command whose body names no
        // label falls back on this, as the test of internal_toggle_maximize shows.
        request.target = {"main", "main"};
        std::optional<InvokeResponse> answer;
        // The resolver writes into a local variable, so the answer has to come before this
        // function returns. A command that kept the resolver for later would write to a variable
        // that is gone.
        Resolver resolver([&answer](InvokeResponse response) { answer = std::move(response); });
        CommandContext context{app};
        // False means that the plugin does not know the name. A name it knows but leaves
        // unanswered is a failure of its own, recorded below.
        if (!plugin.handle(context, command, request, resolver))
            return std::nullopt;
        EXPECT_TRUE(answer.has_value()) << command;
        return answer;
    }
    // The JSON answer of a command that must succeed.
    json window(std::string_view command, json body = {{"label", "main"}})
    {
        auto answer = call(windows, command, std::move(body));
        // No command of these tests is expected to answer this text, so an unknown name shows up
        // as a plain mismatch in the caller's comparison.
        if (!answer)
            return "not handled";
        // An error answer is recorded here with its text, but does not stop the test: the text is
        // parsed and returned like a value.
        EXPECT_EQ(answer->kind(), InvokeResponse::Kind::json) << command << ": " << answer->data();
        return json::parse(answer->data());
    }
    std::string window_error(std::string_view command, json body)
    {
        auto answer = call(windows, command, std::move(body));
        EXPECT_TRUE(answer && answer->kind() == InvokeResponse::Kind::error) << command;
        // Error answers are JSON strings, so the quotes and escapes have to be decoded before the
        // text can be compared.
        return answer ? json::parse(answer->data()).get<std::string>() : "";
    }
};

// Runs `body` in the event loop of an application with both plugins and one window
// "main" with its web view.
void with_app(const std::function<void(Fixture&)>& body)
{
    shell::AppBuilder builder;
    auto windows = make_window_plugin("/* drag regions */");
    auto webviews = make_webview_plugin();
    // The plain pointers are taken before the owning ones are moved into the builder. The plugins
    // themselves stay where they are, so these pointers remain good while the application lives.
    auto* windows_plugin = windows.get();
    auto* webviews_plugin = webviews.get();
    builder.plugin(std::move(windows)).plugin(std::move(webviews));
    FakeToolkit* toolkit = nullptr;
    // Guards against a run in which the callback is not called: without it, a test whose checks
    // were all skipped would pass.
    bool ran = false;
    builder.setup([&](shell::App& app) -> base::Result<void> {
        ran = true;
        // `toolkit` was null when this callback was registered. It is read only now, after the
        // assignment further down, so that assignment must stay ahead of build() and run().
        Fixture fixture{app, *toolkit, *toolkit->window("main"), *windows_plugin, *webviews_plugin};
        body(fixture);
        app.exit(0);
        return {};
    });
    shell::WindowPlan plan;
    plan.window.label = "main";
    plan.window.title = "Velquora Desktop App";
    // Logical pixels: at a scale factor of 2 the commands report 1600 by 1200.
    plan.window.inner_size = {800, 600};
    plan.url = "https://service.test/";
    auto owned = std::make_unique<FakeToolkit>();
    toolkit = owned.get();
    auto app = std::move(builder).build(std::move(owned), {plan}, shell::WebViewEnvironment{});
    ASSERT_TRUE(app.has_value()) << app.error().text();
    ASSERT_TRUE((*app)->run().has_value());
    EXPECT_TRUE(ran);
}

// A name counts as answered even when the answer is an error; success is not asked for here. What
// must not happen is that the plugin disowns the name.
TEST(WindowPlugins, EveryCommandNameIsAnsweredButTheDeveloperTools)
{
    // A new window command belongs in this list, otherwise nothing here notices when its name is
    // no longer handled.
    const std::vector<std::string_view> window_commands{"create",
                                                        "get_all_windows",
                                                        "scale_factor",
                                                        "inner_position",
                                                        "outer_position",
                                                        "inner_size",
                                                        "outer_size",
                                                        "is_fullscreen",
                                                        "is_minimized",
                                                        "is_maximized",
                                                        "is_focused",
                                                        "is_decorated",
                                                        "is_resizable",
                                                        "is_maximizable",
                                                        "is_minimizable",
                                                        "is_closable",
                                                        "is_visible",
                                                        "is_enabled",
                                                        "is_always_on_top",
                                                        "title",
                                                        "theme",
                                                        "current_monitor",
                                                        "primary_monitor",
                                                        "available_monitors",
                                                        "monitor_from_point",
                                                        "cursor_position",
                                                        "center",
                                                        "request_user_attention",
                                                        "set_resizable",
                                                        "set_enabled",
                                                        "set_maximizable",
                                                        "set_minimizable",
                                                        "set_closable",
                                                        "set_title",
                                                        "maximize",
                                                        "unmaximize",
                                                        "toggle_maximize",
                                                        "internal_toggle_maximize",
                                                        "minimize",
                                                        "unminimize",
                                                        "show",
                                                        "hide",
                                                        "close",
                                                        "destroy",
                                                        "set_decorations",
                                                        "set_shadow",
                                                        "set_effects",
                                                        "set_always_on_top",
                                                        "set_always_on_bottom",
                                                        "set_content_protected",
                                                        "set_size",
                                                        "set_min_size",
                                                        "set_max_size",
                                                        "set_size_constraints",
                                                        "set_position",
                                                        "set_fullscreen",
                                                        "set_simple_fullscreen",
                                                        "set_focus",
                                                        "set_focusable",
                                                        "set_icon",
                                                        "set_skip_taskbar",
                                                        "set_cursor_grab",
                                                        "set_cursor_visible",
                                                        "set_cursor_icon",
                                                        "set_cursor_position",
                                                        "set_ignore_cursor_events",
                                                        "set_background_color",
                                                        "start_dragging",
                                                        "start_resize_dragging",
                                                        "set_badge_count",
                                                        "set_overlay_icon",
                                                        "set_progress_bar",
                                                        "set_visible_on_all_workspaces",
                                                        "set_title_bar_style",
                                                        "set_theme"};
    // Kept apart from the list above because each plugin answers for its own names: "webview_size"
    // sent to the window plugin is unknown there.
    const std::vector<std::string_view> webview_commands{"create_webview",
                                                         "create_webview_window",
                                                         "get_all_webviews",
                                                         "webview_position",
                                                         "webview_size",
                                                         "webview_close",
                                                         "webview_show",
                                                         "webview_hide",
                                                         "set_webview_size",
                                                         "set_webview_position",
                                                         "set_webview_focus",
                                                         "set_webview_auto_resize",
                                                         "set_webview_zoom",
                                                         "set_webview_background_color",
                                                         "reparent",
                                                         "clear_all_browsing_data",
                                                         "print"};
    // Each on a window of its own label, so that close and destroy leave "main" be.
    with_app([&](Fixture& f) {
        // No window is called "elsewhere", so commands that look for their window find none and
        // change nothing.
        for (const auto command : window_commands)
            EXPECT_TRUE(f.call(f.windows, command, {{"label", "elsewhere"}})) << command;
        for (const auto command : webview_commands)
            EXPECT_TRUE(f.call(f.webviews, command, {{"label", "elsewhere"}})) << command;
        // Three ways of not being known: a name left out on purpose of the two lists, an empty
        // name, and a name that belongs to the other plugin.
        EXPECT_FALSE(f.call(f.webviews, "internal_toggle_devtools", {{"label", "main"}}));
        EXPECT_FALSE(f.call(f.windows, "", {{"label", "main"}}));
        EXPECT_FALSE(f.call(f.windows, "webview_size", {{"label", "main"}}));
        // The two errors differ: the first is about the label, the second about a command that is
        // known by name but cannot be carried out even on a window that exists.
        EXPECT_EQ(f.window_error("title", {{"label", "elsewhere"}}), "window not found: elsewhere");
        EXPECT_EQ(f.window_error("set_shadow", {{"label", "main"}, {"value", true}}),
                  "set_shadow is not available in this program");
    });
}

TEST(WindowPlugins, QueriesAnswerTheWindowsStateInPhysicalPixels)
{
    with_app([](Fixture& f) {
        // Factor 2 makes logical and physical sizes differ, so an answer that forgot to scale
        // would be caught: 800 by 600 must come back as 1600 by 1200.
        f.win.set_scale_factor(2.0);
        f.win.set_outer_position({100, 50});
        // Two monitors side by side: LEFT covers x from 0 to 1919, RIGHT starts at 1920. After
        // name, place, size and factor come the place and size of the work area, which on each is
        // 40 pixels lower than the monitor.
        f.toolkit.set_monitors({{"LEFT", {0, 0}, {1920, 1080}, 1.0, {0, 0}, {1920, 1040}},
                                {"RIGHT", {1920, 0}, {3840, 2160}, 2.0, {1920, 40}, {3840, 2120}}});
        f.toolkit.set_cursor_position({2000, 5});

        EXPECT_EQ(f.window("scale_factor"), 2.0);
        EXPECT_EQ(f.window("inner_size"), json({{"width", 1600}, {"height", 1200}}));
        // The fake frame adds 30 physical pixels at the top: 1200 + 30 gives the outer height, and
        // in the same way 50 + 30 gives the y of the inner position below.
        EXPECT_EQ(f.window("outer_size"), json({{"width", 1600}, {"height", 1230}}));
        EXPECT_EQ(f.window("outer_position"), json({{"x", 100}, {"y", 50}}));
        EXPECT_EQ(f.window("inner_position"), json({{"x", 100}, {"y", 80}}));
        EXPECT_EQ(f.window("title"), "Velquora Desktop App");
        EXPECT_EQ(f.window("theme"), "light");
        EXPECT_EQ(f.window("get_all_windows", json::object()), json({"main"}));
        EXPECT_EQ(f.window("cursor_position", json::object()), json({{"x", 2000}, {"y", 5}}));

        // The whole monitor as the page sees it. The work area is nested, with its own position
        // and size, and its y of 40 is in the same coordinates as the monitor's position.
        const json right = {
            {"name", "RIGHT"},
            {"position", {{"x", 1920}, {"y", 0}}},
            {"size", {{"width", 3840}, {"height", 2160}}},
            {"scaleFactor", 2.0},
            {"workArea",
             {{"position", {{"x", 1920}, {"y", 40}}}, {"size", {{"width", 3840}, {"height", 2120}}}}}};
        // The left edge belongs to a monitor and the right edge does not: x = 1920 is on RIGHT,
        // 1919.4 still on LEFT. A point on neither, such as x = -1, gives null and not an error.
        EXPECT_EQ(f.window("monitor_from_point", {{"label", "main"}, {"x", 1920}, {"y", 10}}), right);
        EXPECT_EQ(f.window("monitor_from_point", {{"label", "main"}, {"x", 1919.4}, {"y", 10}})["name"],
                  "LEFT");
        EXPECT_EQ(f.window("monitor_from_point", {{"label", "main"}, {"x", -1}, {"y", 0}}), nullptr);
        EXPECT_EQ(f.window("primary_monitor")["name"], "LEFT");
        EXPECT_EQ(f.window("available_monitors").size(), 2U);
        // The window stands at (100, 50), which lies on LEFT. Moved to x = -5000 it is on no
        // monitor, and the answer becomes null.
        EXPECT_EQ(f.window("current_monitor")["name"], "LEFT");
        f.win.set_outer_position({-5000, 0});
        EXPECT_EQ(f.window("current_monitor"), nullptr);

        // Flags, through their setters and back.
        const std::vector<std::pair<std::string, std::string>> flags{
            {"is_fullscreen", "set_fullscreen"},   {"is_decorated", "set_decorations"},
            {"is_resizable", "set_resizable"},     {"is_maximizable", "set_maximizable"},
            {"is_minimizable", "set_minimizable"}, {"is_closable", "set_closable"},
            {"is_enabled", "set_enabled"},         {"is_always_on_top", "set_always_on_top"}};
        for (const auto& [query, setter] : flags) {
            // Going to false and back to true proves that the setter follows its value. The first
            // true alone could pass on a window that already had the flag.
            for (const bool value : {true, false, true}) {
                EXPECT_EQ(f.window(setter, {{"label", "main"}, {"value", value}}), nullptr);
                EXPECT_EQ(f.window(query), value) << setter << " " << value;
            }
        }
        // Text is not converted to a flag. The error names both the argument and the command.
        EXPECT_TRUE(f.window_error("set_resizable", {{"label", "main"}, {"value", "yes"}})
                        .starts_with("invalid args `value` for command `set_resizable`"));
    });
}

TEST(WindowPlugins, SettersChangeTheWindowAndCloseAnswersFirst)
{
    with_app([](Fixture& f) {
        // With 1.5, multiplying and dividing give different results, so the sizes and positions
        // below show in which direction a value was converted.
        f.win.set_scale_factor(1.5);
        // The window starts out not maximized, so three toggles give true, false, true. It is left
        // maximized on purpose for the step after the loop.
        for (const bool maximized : {true, false, true}) {
            f.window("internal_toggle_maximize");
            EXPECT_EQ(f.window("is_maximized"), maximized);
        }
        // The drag-region script names no window: the caller's own is meant.
        f.window("internal_toggle_maximize", json::object());
        // The loop left the window maximized, so false shows that the call without a label did
        // reach "main".
        EXPECT_EQ(f.window("is_maximized"), false);
        // A label of the wrong type is an error. Only a missing label falls back on the caller's
        // window.
        EXPECT_TRUE(
            f.window_error("title", {{"label", 7}}).starts_with("invalid args `label` for command `title`"));
        f.window("minimize");
        EXPECT_EQ(f.window("is_minimized"), true);
        f.window("unminimize");
        EXPECT_EQ(f.window("is_minimized"), false);
        f.window("hide");
        EXPECT_EQ(f.window("is_visible"), false);
        f.window("show");
        EXPECT_EQ(f.window("is_visible"), true);

        f.window("set_title", {{"label", "main"}, {"value", "Renamed"}});
        EXPECT_EQ(f.win.title(), "Renamed");
        f.window("set_theme", {{"label", "main"}, {"value", "dark"}});
        EXPECT_EQ(f.window("theme"), "dark");
        // Null takes the chosen theme away again, and the window returns to the toolkit's "light".
        f.window("set_theme", {{"label", "main"}, {"value", nullptr}});
        EXPECT_EQ(f.window("theme"), "light");
        EXPECT_TRUE(f.window_error("set_theme", {{"label", "main"}, {"value", "blue"}})
                        .starts_with("invalid args `value` for command `set_theme`"));

        // Logical values are scaled by the window's factor; physical ones are not.
        f.window("set_size",
                 {{"label", "main"}, {"value", {{"Logical", {{"width", 400}, {"height", 300}}}}}});
        // 400 and 300 times 1.5 are 600 and 450.
        EXPECT_EQ(f.window("inner_size"), json({{"width", 600}, {"height", 450}}));
        f.window("set_size",
                 {{"label", "main"}, {"value", {{"Physical", {{"width", 300}, {"height", 150}}}}}});
        // The other direction: the fake window keeps logical sizes, so 300 by 150 physical pixels
        // are stored as 200 by 100.
        EXPECT_EQ(f.win.inner_size(), (platform::LogicalSize{200, 100}));
        f.window("set_position", {{"label", "main"}, {"value", {{"Logical", {{"x", 10}, {"y", -2}}}}}});
        // 10 and -2 times 1.5 are 15 and -3. Unlike a size, a position may be negative.
        EXPECT_EQ(f.window("outer_position"), json({{"x", 15}, {"y", -3}}));
        // In turn: a unit that does not exist, a missing y, and coordinates without a unit around
        // them.
        for (const json& bad : {json({{"Both", {{"x", 1}, {"y", 1}}}}), json({{"Physical", {{"x", 1}}}}),
                                json({{"x", 1}, {"y", 2}})})
            EXPECT_TRUE(f.window_error("set_position", {{"label", "main"}, {"value", bad}})
                            .starts_with("invalid args `value` for command `set_position`"))
                << bad;
        // A width of zero is refused as a bad argument, although the value has the right shape.
        EXPECT_TRUE(f.window_error("set_size", {{"label", "main"},
                                                {"value", {{"Physical", {{"width", 0}, {"height", 5}}}}}})
                        .starts_with("invalid args `value` for command `set_size`"));

        // Centred in the work area of its monitor (1920x1040 at the origin); a
        // window off every monitor has nowhere to be centred.
        EXPECT_EQ(f.window_error("center", {{"label", "main"}}), "the window is on no monitor");
        f.win.set_outer_position({100, 100});
        f.window("center");
        // The window is 300 wide and 150 + 30 high with its frame, so x is (1920 - 300) / 2 = 810
        // and y is (1040 - 180) / 2 = 430.
        EXPECT_EQ(f.window("outer_position"), json({{"x", 810}, {"y", 430}}));

        EXPECT_EQ(f.window("start_dragging"), nullptr);
        // The answer is null whether or not a drag began, so the fake's counter is what proves it.
        EXPECT_EQ(f.win.drags(), 1);

        EXPECT_EQ(f.window("close"), nullptr);
        // Closing is queued and not done on the spot, because the answer goes to a web view inside
        // this very window. The window must outlive the command and go when the pending work is
        // run.
        EXPECT_TRUE(f.win.alive()) << "the window goes after its answer";
        f.toolkit.run_pending();
        EXPECT_FALSE(f.win.alive());
    });
}

TEST(WindowPlugins, WebviewsByLabelWithTheirPlaceAndZoom)
{
    with_app([](Fixture& f) {
        auto& view = *f.win.web_views().at(0);
        // A size other than the window's 800 by 600, so the answer can only have come from the web
        // view itself.
        view.set_size({1280, 700});
        // Gives back the decoded answer of either kind, value or error. The error texts below can
        // therefore be compared like any other result, without a check of the kind.
        auto answer = [&](std::string_view command, json body) {
            auto response = f.call(f.webviews, command, std::move(body));
            return response ? json::parse(response->data()) : json("not handled");
        };
        EXPECT_EQ(answer("get_all_webviews", json::object()),
                  json({{{"label", "main"}, {"windowLabel", "main"}}}));
        EXPECT_EQ(answer("webview_size", {{"label", "main"}}), json({{"width", 1280}, {"height", 700}}));
        EXPECT_EQ(answer("webview_position", {{"label", "main"}}), json({{"x", 0}, {"y", 0}}));
        // The setter's own answer is null, so the zoom is read back from the fake view.
        EXPECT_EQ(answer("set_webview_zoom", {{"label", "main"}, {"value", 1.25}}), nullptr);
        EXPECT_EQ(view.zoom(), 1.25);
        // Zero is turned down with a message that quotes the value, since a zoom factor has to be
        // above it.
        EXPECT_EQ(answer("set_webview_zoom", {{"label", "main"}, {"value", 0}}),
                  "zoom factor must be positive, not 0");
        // The label is looked up among web views here, and the error says so, where the window
        // commands say "window not found".
        EXPECT_EQ(answer("webview_size", {{"label", "gone"}}), "webview not found: gone");
        EXPECT_EQ(answer("print", {{"label", "main"}}), "print is not available in this program");
    });
}

}  // namespace
}  // namespace velquora::bridge
