/*
 * Checks which commands an AccessTable grants, to which windows, web views and origins, and which
 * scopes come with a grant. Most tests read one shared table built by AccessTable::compiled(), and
 * compare it with a command list written out by hand below. The last test fills an
 * AccessTable::Content itself, to reach denials, remote origins, web view patterns and numbered
 * scopes. The lookups run in two steps: authorise() returns pointers to the matching records, an
 * empty result meaning refusal, and scopes_for() turns those records into scopes.
 */
#include "settings/access.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velquora::settings {
namespace {

// Builds the table on first use and returns the same object afterwards. Scope pointers obtained
// through separate calls can therefore be compared by address, as the opener test does.
const AccessTable& table()
{
    static const AccessTable t = [] {
        auto r = AccessTable::compiled();
        EXPECT_TRUE(r) << r.error().text();
        return std::move(*r);
    }();
    return t;
}

// Takes the list by value so it can be rewritten in place: "dialog" with "ask" becomes
// "plugin:dialog|ask", the key format the table uses.
std::vector<std::string> with_prefix(std::string_view plugin, std::vector<std::string> commands)
{
    for (auto& c : commands)
        c = fmt::format("plugin:{}|{}", plugin, c);
    return commands;
}

// The full set of keys the compiled table must hold. A command granted or withdrawn there needs
// the same change here and in the total of 101 checked below. A name listed twice collapses in the
// set, so it would not raise that total.
std::set<std::string> expected_commands()
{
    std::set<std::string> all;
    auto add = [&](std::string_view plugin, std::vector<std::string> commands) {
        for (auto& c : with_prefix(plugin, std::move(commands)))
            all.insert(std::move(c));
    };
    add("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
                "version"});
    add("deep-link", {"get_current"});
    add("dialog", {"ask", "confirm", "message", "open", "save"});
    add("event", {"emit", "emit_to", "listen", "unlisten"});
    add("image", {"from_bytes", "from_path", "new", "rgba", "size"});
    add("menu", {"append",
                 "create_default",
                 "get",
                 "insert",
                 "is_checked",
                 "is_enabled",
                 "items",
                 "new",
                 "popup",
                 "prepend",
                 "remove",
                 "remove_at",
                 "set_accelerator",
                 "set_as_app_menu",
                 "set_as_help_menu_for_nsapp",
                 "set_as_window_menu",
                 "set_as_windows_menu_for_nsapp",
                 "set_checked",
                 "set_enabled",
                 "set_icon",
                 "set_text",
                 "text"});
    add("opener", {"open_url", "reveal_item_in_dir"});
    add("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                 "resolve_directory"});
    add("resources", {"close"});
    add("tray",
        {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
         "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
    add("updater", {"check", "download", "download_and_install", "install"});
    add("webview", {"get_all_webviews", "internal_toggle_devtools", "set_webview_zoom", "webview_position",
                    "webview_size"});
    add("window", {"available_monitors",
                   "current_monitor",
                   "cursor_position",
                   "get_all_windows",
                   "inner_position",
                   "inner_size",
                   "internal_toggle_maximize",
                   "is_always_on_top",
                   "is_closable",
                   "is_decorated",
                   "is_enabled",
                   "is_focused",
                   "is_fullscreen",
                   "is_maximizable",
                   "is_maximized",
                   "is_minimizable",
                   "is_minimized",
                   "is_resizable",
                   "is_visible",
                   "monitor_from_point",
                   "outer_position",
                   "outer_size",
                   "primary_monitor",
                   "scale_factor",
                   "theme",
                   "title"});
    return all;
}

TEST(AccessTable, HoldsExactlyTheGrantedCommandsWithLocalMainWindowRecords)
{
    // These four commands carry two identical records each; the others carry one.
    const std::set<std::string> doubled = {"plugin:dialog|ask", "plugin:dialog|message",
                                           "plugin:updater|check", "plugin:updater|download_and_install"};
    // Local origin, window "main", no web view patterns and no scope id.
    const GrantRecord local_main{{true, ""}, {"main"}, {}, std::nullopt};

    std::set<std::string> actual;
    for (const auto& [command, records] : table().allowed()) {
        actual.insert(command);
        EXPECT_EQ(records.size(), doubled.contains(command) ? 2u : 1u) << command;
        for (const auto& record : records)
            EXPECT_EQ(record, local_main) << command;
    }
    // Set equality fails in both directions, on a missing command as well as on an extra one.
    EXPECT_EQ(actual, expected_commands());
    EXPECT_EQ(actual.size(), 101u);
    EXPECT_TRUE(table().denied().empty());
    EXPECT_FALSE(table().has_app_manifest());
}

TEST(AccessTable, OpenerGlobalScopeAllowsTheDefaultUrlsInOrder)
{
    const Scope* scope = table().global_scope("opener");
    ASSERT_NE(scope, nullptr);
    // Vector comparison is ordered, so the same four entries in another sequence would fail.
    const std::vector<nlohmann::json> expected = {
        {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
    EXPECT_EQ(scope->allow, expected);
    EXPECT_TRUE(scope->deny.empty());

    for (std::string_view plugin : {"dialog", "updater", "window", "deep-link"})
        EXPECT_EQ(table().global_scope(plugin), nullptr) << plugin;

    // The open_url record has no scope id of its own, so the plugin's global scope is the only one
    // expected back, as the very same object.
    const auto grants = table().authorise("plugin:opener|open_url", "main", "main", Origin::local());
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(table().scopes_for("plugin:opener|open_url", grants), std::vector<const Scope*>{scope});
}

TEST(AccessTable, AuthoriseDecidesByOriginWindowAndCommand)
{
    struct Case {
        const char* command;
        const char* window;
        Origin origin;
        // Number of matching records, not a yes or no: 2 for a doubly granted command, 0 for a
        // refusal.
        std::size_t grants;
    };
    // The refusals each change one thing. A remote origin fails even when its host is localhost,
    // "main-2" shows that the pattern "main" must match the whole label, and "dialog|ask" lacks
    // the "plugin:" prefix. The web view label is "main" throughout, so window "other" is refused
    // despite it.
    const Case cases[] = {
        {"plugin:dialog|ask", "main", Origin::local(), 2},
        {"plugin:deep-link|get_current", "main", Origin::local(), 1},
        {"plugin:event|listen", "main", Origin::remote("https://elsewhere.example/page"), 0},
        {"plugin:dialog|ask", "main", Origin::remote("https://localhost:8443/"), 0},
        {"plugin:dialog|ask", "other", Origin::local(), 0},
        {"plugin:dialog|ask", "main-2", Origin::local(), 0},
        {"plugin:window|close", "main", Origin::local(), 0},
        {"plugin:deep-link|register", "main", Origin::local(), 0},
        {"plugin:opener|open_path", "main", Origin::local(), 0},
        {"plugin:dialog|no_such_command", "main", Origin::local(), 0},
        {"plugin:no-such-plugin|ask", "main", Origin::local(), 0},
        {"dialog|ask", "main", Origin::local(), 0},
        {"greet", "main", Origin::local(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table().authorise(c.command, c.window, "main", c.origin).size(), c.grants) << c.command;
}

TEST(AccessTable, DoubleGrantAnswersLikeASingleOne)
{
    // Both records of a doubly granted command match or fail together.
    for (const char* window : {"main", "other"}) {
        for (const Origin& origin : {Origin::local(), Origin::remote("https://x.example/")}) {
            const auto twice = table().authorise("plugin:updater|check", window, "main", origin);
            const auto once = table().authorise("plugin:updater|download", window, "main", origin);
            // Only emptiness is compared, because the sizes differ on success: two records for
            // check, one for download.
            EXPECT_EQ(twice.empty(), once.empty()) << window;
            // The body is skipped when nothing was granted, so front() is never called on an empty
            // result.
            for (const GrantRecord* r : twice)
                EXPECT_EQ(*r, *twice.front());
        }
    }
}

TEST(AccessTable, DeniedRecordsRemoteContextsAndWebviewPatterns)
{
    AccessTable::Content content;
    // Two alternatives for one command: a local record for window "main", and a remote one for
    // "docs-*" windows that points to scope 7.
    content.allowed["plugin:p|a"] = {{{true, ""}, {"main"}, {}, std::nullopt},
                                     {{false, "https://*.example.com/*"}, {"docs-*"}, {}, 7}};
    content.allowed["plugin:p|b"] = {{{true, ""}, {}, {"inner"}, std::nullopt}};
    // The window "nothing" matches no label used below, so a refusal can come only from the URL.
    // That URL also fits the remote allow pattern, so without this entry window "docs-1" would be
    // granted.
    content.denied["plugin:p|a"] = {{{false, "https://evil.example.com/*"}, {"nothing"}, {}, std::nullopt}};
    content.command_scopes[7] = Scope{{nlohmann::json("seven")}, {}};
    const AccessTable t(std::move(content));

    const auto remote = [](const char* url) { return Origin::remote(url); };
    // Remote record: URL pattern and window glob both have to match.
    auto g = t.authorise("plugin:p|a", "docs-1", "x", remote("https://www.example.com/a"));
    // Must stop the test on failure, since front() is read next.
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g.front()->scope, 7u);
    ASSERT_EQ(t.scopes_for("plugin:p|a", g).size(), 1u);
    EXPECT_EQ(t.scopes_for("plugin:p|a", g).front()->allow.front(), "seven");
    // Neither record fits as a whole: the local one has the right window but the wrong origin, the
    // remote one the right URL but the wrong window.
    EXPECT_TRUE(t.authorise("plugin:p|a", "main", "x", remote("https://www.example.com/a")).empty());
    EXPECT_TRUE(t.authorise("plugin:p|a", "docs-1", "x", remote("https://example.org/")).empty());
    // A denied context refuses whatever the labels, before the allowed table is read.
    EXPECT_TRUE(t.authorise("plugin:p|a", "docs-1", "x", remote("https://evil.example.com/p")).empty());
    // The denial is tied to its remote URL, so the local record of the same command still grants.
    EXPECT_EQ(t.authorise("plugin:p|a", "main", "x", Origin::local()).size(), 1u);
    // A web view pattern alone is enough.
    EXPECT_EQ(t.authorise("plugin:p|b", "any", "inner", Origin::local()).size(), 1u);
    // With an empty window list and an unmatched web view label, nothing grants; empty lists do
    // not act as wildcards.
    EXPECT_TRUE(t.authorise("plugin:p|b", "any", "outer", Origin::local()).empty());
}

}  // namespace
}  // namespace velquora::settings
