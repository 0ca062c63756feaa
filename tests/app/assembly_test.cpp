/*
 * Tests the program's assembly without a real window system: assembled builds the app on a fake
 * toolkit, and the tests then look at its plugin order and at the show_context_menu command. The
 * command tests call the handler directly with a hand-made request and turn its answer into JSON,
 * so success and error can be compared the same way. The menu is swapped through the app's shared
 * ContextMenuState between calls.
 */
#include "app/assembly.hpp"

#include <gtest/gtest.h>

#include "app/app_commands.hpp"
#include "app/context_menu_state.hpp"
#include "app/deep_links.hpp"
#include "app/window_plan.hpp"
#include "bridge/invoke.hpp"
#include "platform/fake/fake_toolkit.hpp"

namespace velquora::app {
namespace {

using platform::fake::FakeToolkit;

// The program's own assembly on the recording toolkit.
std::unique_ptr<shell::App> assembled(RunOptions options = {})
{
    // EXPECT is used throughout because gtest's ASSERT macros return without a value and need a
    // void function; callers assert on the pointer instead.
    auto record = settings::Record::materialise();
    EXPECT_TRUE(record) << record.error().text();
    auto plans = plan_windows(**record, *base::Url::parse("shell://localhost/"));
    EXPECT_TRUE(plans);
    auto start_urls = std::make_shared<StartUrls>();
    for (const auto& plan : *plans)
        start_urls->insert_or_assign(plan.window.label, plan.url);
    // An identifier of its own: the claim must not meet a copy of the program.
    const std::vector<std::string> arguments{"/app"};
    auto builder = assemble(
        options, *record, std::move(start_urls), {},
        desktop::SingleInstancePlugin::start("org.example.assemblytest", arguments, ignore_second_launch));
    EXPECT_TRUE(builder) << builder.error().text();
    auto app = std::move(*builder).build(std::make_unique<FakeToolkit>(), std::move(*plans), {});
    EXPECT_TRUE(app) << app.error().text();
    return app ? std::move(*app) : nullptr;
}

TEST(Assembly, BuiltInCommandGroupsComeBeforeTheApplicationsPlugins)
{
    const auto app = assembled();
    ASSERT_TRUE(app);
    std::vector<std::string_view> names;
    for (const auto& plugin : app->plugins())
        names.push_back(plugin->name());
    // The whole list is compared in order, so adding, removing or moving a plugin means changing
    // this line too.
    EXPECT_EQ(names, (std::vector<std::string_view>{"path", "event", "window", "webview", "app", "resources",
                                                    "image", "menu", "__SHELL_CHANNEL__", "single-instance",
                                                    "deep-link", "opener", "updater", "dialog"}));
}

class RecordingMenu final : public ContextMenu {
  public:
    explicit RecordingMenu(base::Result<void> outcome) : outcome_(std::move(outcome)) {}
    base::Result<void> popup(shell::App&, const std::string& window_label) override
    {
        shown_over.push_back(window_label);
        // Returns a copy, so the same outcome is given for every call.
        return outcome_;
    }
    std::vector<std::string> shown_over;

  private:
    base::Result<void> outcome_;
};

// What show_context_menu answers from the main web view.
nlohmann::json show_context_menu(shell::App& app)
{
    bridge::CommandContext context{app};
    bridge::InvokeRequest request;
    request.command = "show_context_menu";
    request.target = shell::WebViewContext{"main", "main"};
    std::optional<bridge::InvokeResponse> answer;
    // The callback writes to a local by reference, so it must not run after this function has
    // returned.
    bridge::Resolver resolver([&](bridge::InvokeResponse response) { answer = std::move(response); });
    EXPECT_TRUE(make_app_command_handler()(context, request, resolver));
    // If the resolver was not called by the time the handler returned, this text comes back and
    // matches none of the expected values.
    if (!answer)
        return "no answer";
    // Read before take_data, which moves the content out of the answer.
    const bool failed = answer->kind() == bridge::InvokeResponse::Kind::error;
    const auto data = nlohmann::json::parse(std::move(*answer).take_data());
    return failed ? nlohmann::json{{"error", data}} : data;
}

TEST(AppCommands, ShowContextMenuPopsTheStoredMenuOverTheCallingWindow)
{
    const auto app = assembled();
    ASSERT_TRUE(app);
    const auto state = app->state<ContextMenuState>();
    ASSERT_TRUE(state);

    // nullptr compares equal to JSON null, the successful answer without a value.
    EXPECT_EQ(show_context_menu(*app), nullptr);  // nothing stored: nothing shown

    auto menu = std::make_shared<RecordingMenu>(base::Result<void>{});
    // The test keeps its own pointer to the menu so that it can read shown_over after the command
    // has run.
    state->menu = menu;
    EXPECT_EQ(show_context_menu(*app), nullptr);
    EXPECT_EQ(menu->shown_over, std::vector<std::string>{"main"});

    // The error case has its own menu, so the command has to look up the stored one anew on each
    // call.
    state->menu = std::make_shared<RecordingMenu>(base::fail("the menu could not be shown"));
    EXPECT_EQ(show_context_menu(*app), (nlohmann::json{{"error", "the menu could not be shown"}}));
}

}  // namespace
}  // namespace velquora::app
