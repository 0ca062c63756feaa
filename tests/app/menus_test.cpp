/*
 * Builds the program's menus on a recording toolkit and checks them from both sides: what the
 * toolkit was handed, and what the program does when a menu event comes back. Constructing a
 * MenuApp goes through a whole run, because its setup builds the menus and then asks the loop to
 * exit, so the tests work on an application whose loop has already returned. Events are then fired
 * at the toolkit, and their effects are read from the web view's zoom, its script log and the
 * fixture's flow counter.
 */
#include "app/menus.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "app/app_commands.hpp"
#include "platform/fake/fake_toolkit.hpp"

namespace velquora::app {
namespace {

using platform::MenuEntry;
using platform::StandardAction;
using platform::fake::FakeToolkit;

// An application with the main window and its web view on the recording toolkit,
// whose setup builds the menus (or fails as they did).
struct MenuApp {
    // Borrowed: the constructor moves the owning pointer into the application, so this one is good
    // only while `app` lives.
    FakeToolkit* toolkit = nullptr;
    std::unique_ptr<shell::App> app;
    base::Result<int> run_result = 0;
    int update_flows = 0;

    explicit MenuApp(std::optional<base::Error> menu_failure = std::nullopt, bool with_updates = true)
    {
        // Stays empty when updates are off. Otherwise it holds `this`, so the fixture must stay at
        // its address for as long as events may fire.
        UpdateStarter starter;
        if (with_updates)
            starter = [this](shell::App&) { ++update_flows; };
        auto record = settings::Record::materialise();
        EXPECT_TRUE(record) << record.error().text();
        shell::AppBuilder builder;
        builder.manage(std::make_shared<ContextMenuState>());
        builder.setup([record = *record, starter](shell::App& app) {
            auto built = build_menus(app, app.window("main"), *record, starter);
            app.exit(0);  // the loop stops once the menus are there
            return built;
        });
        auto fake = std::make_unique<FakeToolkit>();
        toolkit = fake.get();
        // Armed before run(), because the setup that creates the menus runs inside it.
        if (menu_failure)
            toolkit->fail_next_menu(*menu_failure);
        shell::WindowPlan plan;
        plan.window.label = "main";
        plan.url = "https://service.example/";
        auto built = std::move(builder).build(std::move(fake), {plan}, {});
        EXPECT_TRUE(built) << built.error().text();
        app = std::move(*built);
        // Holds the exit code, or the error of a setup that failed; build() has already succeeded
        // by then in both cases.
        run_result = app->run();
    }

    // Const only for the fixture: the view itself can be changed, so a test can declare its
    // MenuApp const and still set the zoom.
    [[nodiscard]] platform::fake::FakeWebView& view() const
    {
        return *toolkit->window("main")->web_views().at(0);
    }

    // show_context_menu as the main web view invokes it.
    nlohmann::json show_context_menu() const
    {
        bridge::CommandContext context{*app};
        bridge::InvokeRequest request;
        request.command = "show_context_menu";
        request.target = shell::WebViewContext{"main", "main"};
        // Stays empty if the command never resolves. That gives the text "no answer", which a test
        // cannot mistake for the null of a command that succeeded.
        std::optional<bridge::InvokeResponse> answer;
        bridge::Resolver resolver([&](bridge::InvokeResponse response) { answer = std::move(response); });
        // The answer is read as soon as the handler returns, so the command has to resolve before
        // that.
        EXPECT_TRUE(make_app_command_handler()(context, request, resolver));
        return answer ? nlohmann::json::parse(std::move(*answer).take_data()) : "no answer";
    }
};

MenuEntry item(std::string id, std::string label)
{
    return {platform::MenuItem{std::move(id), std::move(label)}};
}
MenuEntry separator()
{
    return {platform::MenuSeparator{}};
}
// Only the About entry passes `about`; the other entries are compared with an empty one.
MenuEntry predefined(StandardAction action, std::string label, platform::AboutInfo about = {})
{
    return {platform::PredefinedItem{action, std::move(label), std::move(about)}};
}
MenuEntry submenu(std::string label, std::vector<MenuEntry> entries)
{
    return {platform::Submenu{std::move(label), true, std::move(entries)}};
}

// Menus are compared by value, so a changed label, ampersand, separator or order fails the test.
TEST(Menus, TheMenuBarAndTheContextMenuHoldTheirItemsInOrder)
{
    const MenuApp menus;
    ASSERT_TRUE(menus.run_result) << menus.run_result.error().text();
    const auto record = settings::Record::materialise();
    // The name comes from the record but the version is spelled out, so a new program version
    // needs a change here too.
    const platform::AboutInfo about_box{(*record)->package().name, "1.0.9"};
    using enum StandardAction;
    const platform::Menu bar{{
        submenu("File", {predefined(close_window, "Close"), predefined(quit, "&Exit")}),
        submenu("Edit", {predefined(undo, "Undo"), predefined(redo, "Redo"), separator(),
                         predefined(cut, "Cu&t"), predefined(copy, "&Copy"), predefined(paste, "&Paste"),
                         predefined(select_all, "Select &All")}),
        submenu("Window", {predefined(minimize, "&Minimize"), predefined(maximize, "Ma&ximize"),
                           predefined(close_window, "Close")}),
        submenu("Help", {predefined(StandardAction::about, "&About", about_box)}),
        submenu("Settings", {item("check_updates", "Check for Updates\xE2\x80\xA6")}),
    }};
    // The expected vector has one element: the bar must be set exactly once.
    EXPECT_EQ(menus.toolkit->app_menus(), std::vector<platform::Menu>{bar});

    EXPECT_TRUE(menus.toolkit->popups().empty());
    // Null is the answer of a command that succeeded without a value.
    EXPECT_EQ(menus.show_context_menu(), nullptr);
    ASSERT_EQ(menus.toolkit->popups().size(), 1U);
    EXPECT_EQ(menus.toolkit->popups()[0].window_label, "main");
    const platform::Menu context{{item("back", "Back"), item("refresh", "Refresh"), separator(),
                                  item("zoom_in", "Zoom In"), item("zoom_out", "Zoom Out"), separator(),
                                  item("zoom_reset", "Reset Zoom")}};
    EXPECT_EQ(menus.toolkit->popups()[0].menu, context);

    // A pop-up the toolkit cannot show reaches the page as the command's error.
    menus.toolkit->fail_next_menu(base::Error("the menu could not be shown"));
    EXPECT_EQ(menus.show_context_menu(), "the menu could not be shown");
}

// The refusal travels from the toolkit through build_menus and the setup's return value to run().
// It wins over the exit(0) that the same setup has already asked for.
TEST(Menus, AMenuTheToolkitRefusesFailsTheSetup)
{
    const MenuApp menus(base::Error("cannot create a menu (error 8)"));
    ASSERT_FALSE(menus.run_result);
    EXPECT_EQ(menus.run_result.error().text(), "Failed to setup app: cannot create a menu (error 8)");
    EXPECT_EQ(menus.show_context_menu(), nullptr);  // nothing was stored
}

TEST(Menus, ZoomMovesInStepsOfTenBetweenThirtyAndThreeHundredPercent)
{
    const MenuApp menus;
    auto& view = menus.view();
    // The user's own zoom does not count: the level starts at 100 whatever the view shows.
    ASSERT_TRUE(view.set_zoom(1.5));
    std::vector<long> seen;
    // Clears `seen` on each call, but the zoom level carries over from one call to the next, so
    // the order of the calls below matters.
    const auto zoom = [&](const char* id, int times) {
        seen.clear();
        for (int i = 0; i < times; ++i) {
            menus.toolkit->fire_menu_event(id);
            // Rounded to whole percent, since a factor such as 1.1 has no exact binary form.
            seen.push_back(std::lround(view.zoom() * 100));
        }
    };
    zoom("zoom_in", 25);
    std::vector<long> expected;
    for (long level = 110; level <= 300; level += 10)
        expected.push_back(level);
    // The loop gives 20 values, 110 to 300; the five added here are the presses that stay at the
    // upper limit.
    expected.resize(25, 300);
    EXPECT_EQ(seen, expected);

    zoom("zoom_reset", 1);
    EXPECT_EQ(seen, std::vector<long>{100});
    // Seven steps lead from 100 down to 30, and the last two stay there.
    zoom("zoom_out", 9);
    EXPECT_EQ(seen, (std::vector<long>{90, 80, 70, 60, 50, 40, 30, 30, 30}));
    // One step up from the limit gives 40 at once, so presses beyond the limit are not saved up.
    zoom("zoom_in", 1);
    EXPECT_EQ(seen, std::vector<long>{40});
}

// The near misses in the list, "Back" with a capital, "zoom_in " with a trailing space and the
// empty text, show that identifiers must match exactly.
TEST(Menus, EachItemOfTheProgramDoesItsOwnThingAndOtherIdentifiersNothing)
{
    const MenuApp menus;
    auto& view = menus.view();
    const auto scripts_before = view.evaluated_scripts().size();

    // The toolkit's own items never reach the handlers; if an identifier like theirs
    // did, nothing would happen either.
    for (const char* id : {"close", "quit", "undo", "redo", "cut", "copy", "paste", "select_all", "minimize",
                           "maximize", "about", "Back", "zoom_in ", ""})
        menus.toolkit->fire_menu_event(id);
    EXPECT_EQ(view.evaluated_scripts().size(), scripts_before);
    EXPECT_EQ(view.zoom(), 1.0);
    EXPECT_EQ(menus.update_flows, 0);

    menus.toolkit->fire_menu_event("back");
    menus.toolkit->fire_menu_event("refresh");
    const auto scripts = view.evaluated_scripts();
    // Stops the test here if there are fewer than two scripts, since `end() - 2` would then reach
    // before the beginning.
    ASSERT_GE(scripts.size(), 2U);
    EXPECT_EQ(std::vector<std::string>(scripts.end() - 2, scripts.end()),
              (std::vector<std::string>{"history.back()", "location.reload()"}));
    EXPECT_EQ(menus.update_flows, 0);

    // Each choice starts a flow of its own, with no guard against one that runs.
    menus.toolkit->fire_menu_event("check_updates");
    menus.toolkit->fire_menu_event("check_updates");
    EXPECT_EQ(menus.update_flows, 2);
    // `scripts` is a copy from before the update events, so equal sizes mean that those events ran
    // no script.
    EXPECT_EQ(view.evaluated_scripts().size(), scripts.size());
}

// The menu event still arrives, but there is no starter to call, so it has to be dropped quietly.
TEST(Menus, WithoutAnUpdateFlowCheckForUpdatesDoesNothing)
{
    const MenuApp menus(std::nullopt, false);
    ASSERT_TRUE(menus.run_result);
    menus.toolkit->fire_menu_event("check_updates");
    EXPECT_EQ(menus.update_flows, 0);
}

}  // namespace
}  // namespace velquora::app
