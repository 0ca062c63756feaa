/*
 * Sends menu commands to the plugin as a page would and compares both the JSON answers and the
 * menus that reach a fake toolkit. with_menus builds an application with one window and runs the
 * test body in its setup step, handing it a Fixture. The body creates menu objects, keeps the
 * [rid, id] pairs it gets back and names the objects by rid in later commands. The objects keep
 * their state between commands, so the order of calls within a test matters.
 */
#include "bridge/menu_plugin.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/channel_data.hpp"
#include "platform/fake/fake_toolkit.hpp"

namespace velquora::bridge {
namespace {

using nlohmann::json;
using platform::fake::FakeToolkit;

// Holds only references, and with_menus makes it on the stack of the setup step, so a body must
// not keep it for work that runs later.
struct Fixture {
    shell::App& app;
    FakeToolkit& toolkit;
    CommandPlugin& plugin;

    // The answer as JSON, or the error text as a string under "error".
    json call(std::string_view command, json body) const
    {
        InvokeRequest request;
        // The request carries the full name, such as "plugin:menu|text", while handle is given the
        // bare "text" beside it.
        request.command = fmt::format("plugin:menu|{}", command);
        request.body = std::move(body);
        request.target = {"main", "main"};
        std::optional<InvokeResponse> answer;
        // The resolver writes into a local variable by reference, so a command driven through here
        // must answer before handle returns.
        Resolver resolver([&answer](InvokeResponse response) { answer = std::move(response); });
        CommandContext context{app};
        // This does not stop on failure: an unhandled command goes on to the "no answer" object
        // below, so callers get JSON either way.
        EXPECT_TRUE(plugin.handle(context, command, request, resolver)) << command;
        if (!answer)
            return {{"error", "no answer"}};
        const auto value = json::parse(answer->data());
        // Error text arrives as JSON too and is wrapped in an object, so a failed command compared
        // with nullptr shows its message in the test output.
        return answer->kind() == InvokeResponse::Kind::error ? json{{"error", value}} : value;
    }

    // A new object of `kind`; its [rid, id].
    json make(std::string_view kind, json options, std::string handler = "__CHANNEL__:7") const
    {
        // The handler goes beside the options and belongs to the outer object; items nested in the
        // options bring their own.
        return call("new",
                    {{"kind", kind}, {"options", std::move(options)}, {"handler", std::move(handler)}});
    }

    [[nodiscard]] std::vector<std::string> scripts() const
    {
        // The result is a copy, so a list taken earlier does not grow when more scripts run.
        return toolkit.window("main")->web_views().at(0)->evaluated_scripts();
    }
};

// Runs `body` in the event loop of an application with the menu plugin (and the
// channel data queue channels need) and one window "main" with its web view.
void with_menus(const std::function<void(Fixture&)>& body)
{
    shell::AppBuilder builder;
    auto plugin = make_menu_plugin({"Velquora", "1.0.9"});
    // The pointer is taken before the plugin moves into the builder, since the unique_ptr is empty
    // afterwards.
    CommandPlugin* menu_plugin = plugin.get();
    builder.plugin(std::move(plugin));
    builder.manage(std::make_shared<ChannelDataQueue>());
    FakeToolkit* toolkit = nullptr;
    bool ran = false;
    // The toolkit does not exist yet when this lambda is made. It is captured by reference, so the
    // lambda sees the pointer that is set before build and run.
    builder.setup([&](shell::App& app) -> base::Result<void> {
        ran = true;
        Fixture fixture{app, *toolkit, *menu_plugin};
        // A failed ASSERT in the body leaves only the body, so the exit below is still requested
        // and the loop ends.
        body(fixture);
        app.exit(0);
        return {};
    });
    shell::WindowPlan plan;
    plan.window.label = "main";
    plan.url = "https://service.test/";
    auto owned = std::make_unique<FakeToolkit>();
    toolkit = owned.get();
    auto app = std::move(builder).build(std::move(owned), {plan}, shell::WebViewEnvironment{});
    ASSERT_TRUE(app.has_value()) << app.error().text();
    ASSERT_TRUE((*app)->run().has_value());
    // Guards against a setup step that did not run, in which case the body's checks would be
    // skipped and the test would pass.
    EXPECT_TRUE(ran);
}

// A page item as the toolkit is given it: its id under the page prefix.
platform::MenuEntry item(std::string_view id, std::string label, std::optional<bool> checked = std::nullopt)
{
    // An unset check state marks a plain item, which is not the same as false, a check item that
    // is switched off.
    return {platform::MenuItem{"page:" + std::string(id), std::move(label), true, checked, std::nullopt}};
}

// One set of objects serves the whole test: the table edits them, the popup shows the result, and
// the removals then take the menu apart.
TEST(MenuPlugin, ItemCommandsOnModelAsTable)
{
    with_menus([](Fixture& f) {
        const auto menu = f.make("Menu", {{"id", "top"}});
        const auto open = f.make("MenuItem", {{"id", "open"}, {"text", "Open"}});
        const auto wrap = f.make("Check", {{"id", "wrap"}, {"text", "Wrap"}, {"checked", true}});
        const auto sub = f.make("Submenu", {{"id", "more"}, {"text", "More"}, {"items", json::array()}});
        const auto rid = [](const json& pair) { return pair[0].get<unsigned>(); };
        ASSERT_EQ(menu[1], "top");
        struct Case {
            std::string_view command;
            json body;
            json expected;
        };
        // The rows run in order and build on each other. Two appends give open, more; the insert
        // at position 1 makes it open, wrap, more. Reads follow the writes they check. The refused
        // rows must change nothing: the submenu still has 0 items when the insert at position 5
        // reports its count, and the bad accelerator leaves the earlier one in place.
        const std::vector<Case> cases{
            {"append", {{"rid", rid(menu)}, {"kind", "Menu"}, {"items", {{rid(open), "MenuItem"}}}}, nullptr},
            {"append", {{"rid", rid(menu)}, {"kind", "Menu"}, {"items", {{rid(sub), "Submenu"}}}}, nullptr},
            {"insert",
             {{"rid", rid(menu)}, {"kind", "Menu"}, {"items", {{rid(wrap), "Check"}}}, {"position", 1}},
             nullptr},
            {"text", {{"rid", rid(open)}, {"kind", "MenuItem"}}, "Open"},
            {"set_text", {{"rid", rid(open)}, {"kind", "MenuItem"}, {"text", "Open…"}}, nullptr},
            {"text", {{"rid", rid(open)}, {"kind", "MenuItem"}}, "Open…"},
            {"set_enabled", {{"rid", rid(sub)}, {"kind", "Submenu"}, {"enabled", false}}, nullptr},
            {"is_enabled", {{"rid", rid(sub)}, {"kind", "Submenu"}}, false},
            {"is_checked", {{"rid", rid(wrap)}, {"kind", "Check"}}, true},
            {"set_checked", {{"rid", rid(wrap)}, {"kind", "Check"}, {"checked", false}}, nullptr},
            {"is_checked", {{"rid", rid(wrap)}, {"kind", "Check"}}, false},
            {"set_accelerator",
             {{"rid", rid(open)}, {"kind", "MenuItem"}, {"accelerator", "CmdOrCtrl+Shift+O"}},
             nullptr},
            {"set_icon", {{"rid", rid(sub)}, {"kind", "Submenu"}, {"icon", 3}}, nullptr},
            // Errors: unknown rid, a rid named with another kind, a command the kind lacks,
            // a submenu inside itself, a Menu as an item, a bad accelerator.
            {"text", {{"rid", 999}, {"kind", "MenuItem"}}, {{"error", "The resource id 999 is invalid."}}},
            {"text",
             {{"rid", rid(open)}, {"kind", "Check"}},
             {{"error", fmt::format("The resource id {} is invalid.", rid(open))}}},
            {"is_checked",
             {{"rid", rid(open)}, {"kind", "MenuItem"}},
             {{"error", "`is_checked` does not apply to a MenuItem"}}},
            {"append",
             {{"rid", rid(sub)}, {"kind", "Submenu"}, {"items", {{rid(sub), "Submenu"}}}},
             {{"error", "the submenu \"More\" cannot be an item of itself"}}},
            {"append",
             {{"rid", rid(sub)}, {"kind", "Submenu"}, {"items", {{rid(menu), "Menu"}}}},
             {{"error", "a Menu cannot be an item of another menu; use a Submenu"}}},
            {"insert",
             {{"rid", rid(sub)}, {"kind", "Submenu"}, {"items", {{rid(open), "MenuItem"}}}, {"position", 5}},
             {{"error", "the position 5 is past the end of the menu (0 items)"}}},
            {"set_accelerator",
             {{"rid", rid(open)}, {"kind", "MenuItem"}, {"accelerator", "Hyper+Q"}},
             {{"error", "the accelerator \"Hyper+Q\" has an unknown modifier \"Hyper\""}}},
            {"new",
             {{"kind", "Tray"}},
             {{"error", "invalid args `kind` for command `new`: unknown variant `Tray`, "
                        "expected one of `Menu`, `Submenu`, `MenuItem`, `Predefined`, "
                        "`Check`, `Icon`"}}},
        };
        for (const auto& c : cases)
            EXPECT_EQ(f.call(c.command, c.body), c.expected) << c.command << " " << c.body.dump();

        // The model as the toolkit is shown it, in order.
        ASSERT_EQ(f.call("popup", {{"rid", rid(menu)}, {"kind", "Menu"}}), nullptr);
        // item() gives no accelerator, so the MenuItem is taken out of the entry and completed
        // with the one set in the table.
        auto shown_item = std::get<platform::MenuItem>(item("open", "Open…").value);
        shown_item.accelerator = platform::Accelerator{true, true, false, false, "O"};
        // Reflects the edits above: the new text of open, wrap unchecked, and more disabled and
        // still empty.
        const platform::Menu expected{{
            {shown_item},
            item("wrap", "Wrap", false),
            {platform::Submenu{"More", false, {}}},
        }};
        ASSERT_EQ(f.toolkit.popups().size(), 1U);
        EXPECT_EQ(f.toolkit.popups()[0].menu, expected);
        // The popup request names no window, so the menu opens in the one the call came from.
        EXPECT_EQ(f.toolkit.popups()[0].window_label, "main");

        // items lists children as [rid, id, kind]; remove_at hands one back; get searches below.
        const auto items = f.call("items", {{"rid", rid(menu)}, {"kind", "Menu"}});
        ASSERT_EQ(items.size(), 3U);
        EXPECT_EQ(items[1][1], "wrap");
        EXPECT_EQ(items[1][2], "Check");
        // An item to remove is named by rid and kind together. Afterwards the menu holds open,
        // more.
        EXPECT_EQ(f.call("remove", {{"rid", rid(menu)}, {"kind", "Menu"}, {"item", {items[1][0], "Check"}}}),
                  nullptr);
        const auto removed = f.call("remove_at", {{"rid", rid(menu)}, {"kind", "Menu"}, {"position", 0}});
        EXPECT_EQ(removed[1], "open");
        // Only more is left by now. A position past the end answers null here, whereas insert
        // reports an error for one.
        EXPECT_EQ(f.call("remove_at", {{"rid", rid(menu)}, {"kind", "Menu"}, {"position", 9}}), nullptr);
        EXPECT_EQ(f.call("get", {{"rid", rid(menu)}, {"kind", "Menu"}, {"id", "more"}})[2], "Submenu");
        // The item was taken out at position 0 above, so the search no longer finds it.
        EXPECT_EQ(f.call("get", {{"rid", rid(menu)}, {"kind", "Menu"}, {"id", "open"}}), nullptr);
    });
}

TEST(MenuPlugin, NestedOptionsBuildTreeAndChoiceReachesPageChannel)
{
    with_menus([](Fixture& f) {
        // No entry names its kind; its keys decide. "items" makes a submenu, "checked" a check
        // item, "item" a predefined one, and text alone a plain item.
        const json options = {
            {"items",
             {{{"id", "save"}, {"text", "Save"}, {"handler", "__CHANNEL__:41"}},
              {{"item", "Separator"}},
              {{"text", "View"},
               {"items",
                {{{"id", "dark"}, {"text", "Dark"}, {"checked", false}, {"handler", "__CHANNEL__:42"}},
                 {{"item", "Fullscreen"}},
                 {{"item", "Copy"}}}}}}},
        };
        const auto menu = f.make("Menu", options);
        // A failed call gives an object instead of a pair, so this must hold before menu[0] is
        // used as the rid.
        ASSERT_TRUE(menu.is_array()) << menu.dump();
        ASSERT_EQ(f.call("popup",
                         {{"rid", menu[0]}, {"kind", "Menu"}, {"at", {{"Logical", {{"x", 5}, {"y", 6}}}}}}),
                  nullptr);
        // Fullscreen has no entry here although the options list it, so View shows just Dark and
        // Copy. The Copy label was not given by the page either.
        const platform::Menu expected{{
            item("save", "Save"),
            {platform::MenuSeparator{}},
            {platform::Submenu{"View",
                               true,
                               {item("dark", "Dark", false),
                                {platform::PredefinedItem{platform::StandardAction::copy, "&Copy", {}}}}}},
        }};
        ASSERT_EQ(f.toolkit.popups().size(), 1U);
        EXPECT_EQ(f.toolkit.popups()[0].menu, expected);
        EXPECT_EQ(f.toolkit.popups()[0].at, (platform::MenuPosition{5, 6, false}));

        // The program's own items never reach page handlers, whatever the ids.
        const auto before = f.scripts().size();
        f.toolkit.fire_menu_event("save");
        EXPECT_EQ(f.scripts().size(), before);
        // Choosing an item sends its id on the item's own channel; a check item flips.
        f.toolkit.fire_menu_event("page:dark");
        f.toolkit.fire_menu_event("page:save");
        // Taken after both events, so one list holds the scripts of both channels.
        const auto scripts = f.scripts();
        const auto sent = [&](std::string_view needle) {
            return std::ranges::any_of(scripts,
                                       [&](const auto& s) { return s.find(needle) != std::string::npos; });
        };
        // Both messages carry index 0 although dark was chosen first, because each channel numbers
        // its messages separately.
        EXPECT_TRUE(sent("runCallback(42, { message: \"dark\", index: 0 })"));
        EXPECT_TRUE(sent("runCallback(41, { message: \"save\", index: 0 })"));
        const auto dark = f.call("get", {{"rid", menu[0]}, {"kind", "Menu"}, {"id", "dark"}});
        // The item began unchecked and no set_checked was sent, so the choice alone turned it on.
        // The get above found it inside the View submenu.
        EXPECT_EQ(f.call("is_checked", {{"rid", dark[0]}, {"kind", "Check"}}), true);
    });
}

TEST(MenuPlugin, AppMenuAnswersPreviousAndFollowsChanges)
{
    with_menus([](Fixture& f) {
        const auto first = f.make("Menu", json::object());
        const auto second = f.make("Menu", json::object());
        const auto file = f.make("Submenu", {{"text", "File"}});
        // Null means that no page menu was installed before this one.
        EXPECT_EQ(f.call("set_as_app_menu", {{"rid", first[0]}, {"kind", "Menu"}}), nullptr);
        // The first page menu closed by the page stays the menu bar until replaced.
        const auto previous = f.call("set_as_window_menu", {{"rid", second[0]}, {"kind", "Menu"}});
        ASSERT_TRUE(previous.is_array()) << previous.dump();
        // The window command hands back the menu that the app command installed, recognised by its
        // id.
        EXPECT_EQ(previous[1], first[1]);
        // The refused call leaves the second menu installed, as the append below relies on. The
        // extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(f.call("set_as_window_menu", {{"rid", second[0]}, {"kind", "Menu"}, {"window", "nowhere"}}),
                  (json{{"error", "there is no window labelled nowhere"}}));

        // A change to the installed menu shows in the menu bar at once.
        EXPECT_EQ(f.call("append", {{"rid", second[0]}, {"kind", "Menu"}, {"items", {{file[0], "Submenu"}}}}),
                  nullptr);
        // back() on an empty list would be undefined behaviour, so this check has to stop the body
        // first.
        ASSERT_FALSE(f.toolkit.app_menus().empty());
        EXPECT_EQ(f.toolkit.app_menus().back(), (platform::Menu{{{platform::Submenu{"File", true, {}}}}}));

        // The toolkit's default menu becomes a page menu of submenus with predefined items.
        const auto standard = f.call("create_default", json::object());
        const auto bar = f.call("items", {{"rid", standard[0]}, {"kind", "Menu"}});
        // Entries 0 and 3 are indexed below, so a different count must end the body here.
        ASSERT_EQ(bar.size(), 4U);
        EXPECT_EQ(f.call("text", {{"rid", bar[0][0]}, {"kind", "Submenu"}}), "File");
        EXPECT_EQ(f.call("set_as_help_menu_for_nsapp", {{"rid", bar[3][0]}, {"kind", "Submenu"}}), nullptr);
    });
}

}  // namespace
}  // namespace velquora::bridge
