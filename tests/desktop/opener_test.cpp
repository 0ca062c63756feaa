/*
 * Checks which URLs and paths a scope lets through to a given program, how a refusal is worded,
 * and how files to be revealed are grouped by parent folder. The scope checks hand scope_allows a
 * list of scope pointers, first the global one from the compiled table and then one written in
 * place. The grouping check needs real files in a temporary folder, because its results are
 * compared as canonical paths and a path that does not exist has to fail.
 */
#include "desktop/opener.hpp"

#include <fstream>

#include <gtest/gtest.h>

namespace velquora::desktop {
namespace {

using nlohmann::json;

TEST(OpenerScope, TheBuildsScopeAllowsWebMailAndPhoneForTheDefaultHandlerOnly)
{
    const auto access = settings::AccessTable::compiled();
    ASSERT_TRUE(access) << access.error().text();
    // The pointer goes into the list that the cases below are checked against, so a null has to
    // stop the test here.
    const auto* global = access->global_scope("opener");
    ASSERT_NE(global, nullptr);
    const std::vector<const settings::Scope*> scopes{global};
    struct Case {
        std::string url;
        // std::nullopt asks for the default handler, a string for the program of that name.
        std::optional<std::string> with;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/a?b#c", std::nullopt, true},
        {"http://example.com", std::nullopt, true},
        {"mailto:someone@example.com", std::nullopt, true},
        {"tel:+441234", std::nullopt, true},
        // Only the default handler: any named program is refused, the in-program browser too.
        {"https://example.com/", "firefox", false},
        {"https://example.com/", std::string(in_app_browser), false},
        // Patterns are case-sensitive.
        {"HTTPS://example.com/", std::nullopt, false},
        {"ftp://example.com/", std::nullopt, false},
        {"file:///etc/passwd", std::nullopt, false},
        {"javascript:alert(1)", std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scope_allows(scopes, OpenTarget::url, c.url, c.with), c.allowed) << c.url;
    // No path entry exists, so no path is allowed.
    EXPECT_FALSE(scope_allows(scopes, OpenTarget::path, "/tmp", std::nullopt));
    // An empty list of scopes allows nothing: a target needs a matching allow entry.
    EXPECT_FALSE(scope_allows({}, OpenTarget::url, "https://example.com/", std::nullopt));
}

TEST(OpenerScope, DenyEntriesWinAndApplicationRulesApply)
{
    settings::Scope scope;
    // The values of "app" differ in effect: true admits the default handler and named programs
    // alike, a string admits that program but not the default handler, and false admits not even
    // the default handler. The path entry has no "app" and still admits the default handler.
    scope.allow = {{{"url", "https://*"}, {"app", true}},
                   {{"url", "mailto:*"}, {"app", "thunderbird"}},
                   {{"url", "tel:*"}, {"app", false}},
                   {{"path", "/srv/**"}}};
    scope.deny = {{{"url", "https://bad.example/*"}, {"app", true}}};
    const std::vector<const settings::Scope*> scopes{&scope};
    EXPECT_TRUE(scope_allows(scopes, OpenTarget::url, "https://ok.example/", std::nullopt));
    EXPECT_TRUE(scope_allows(scopes, OpenTarget::url, "https://ok.example/", "chromium"));
    EXPECT_FALSE(scope_allows(scopes, OpenTarget::url, "https://bad.example/x", std::nullopt));
    EXPECT_TRUE(scope_allows(scopes, OpenTarget::url, "mailto:a@b", "thunderbird"));
    EXPECT_FALSE(scope_allows(scopes, OpenTarget::url, "mailto:a@b", std::nullopt));
    EXPECT_FALSE(scope_allows(scopes, OpenTarget::url, "tel:1", std::nullopt));
    EXPECT_TRUE(scope_allows(scopes, OpenTarget::path, "/srv/a/b", std::nullopt));
    // The same text passed as a path one line earlier, so a path entry must not count for a URL
    // target.
    EXPECT_FALSE(scope_allows(scopes, OpenTarget::url, "/srv/a/b", std::nullopt));
}

TEST(OpenerScope, RefusalTexts)
{
    EXPECT_EQ(url_refused_text("https://a.example/", std::nullopt),
              "Not allowed to open url https://a.example/");
    EXPECT_EQ(url_refused_text("https://a.example/", "firefox"),
              "Not allowed to open url https://a.example/ with firefox");
    EXPECT_EQ(path_refused_text("/tmp/x", "vi"), "Not allowed to open path /tmp/x with vi");
}

TEST(RevealGroups, CanonicalPathsGroupedByFolderInTheGivenOrder)
{
    // Made canonical first, because the groups hold canonical paths: with a symbolic link in the
    // temporary path the comparisons below would fail.
    const auto root =
        std::filesystem::canonical(std::filesystem::temp_directory_path()) /
        ("velquora-reveal-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_directories(root / "b");
    for (const auto* name : {"a/1", "a/2", "b/3"})
        std::ofstream(root / name) << "x";

    // The two files of "a" are separated by one of "b" and still have to share a group, with 2
    // before 1 as given, not sorted. "b/../b/3" has to come out as "b/3".
    const std::vector<std::string> paths{(root / "a/2").string(), (root / "b/../b/3").string(),
                                         (root / "a/1").string()};
    const auto groups = reveal_groups(paths);
    ASSERT_TRUE(groups) << groups.error().text();
    ASSERT_EQ(groups->size(), 2U);
    // Compared part by part, as the system reads them: "/" and "\\" both separate on Windows.
    const auto parts = [](const std::vector<velquora::base::Path>& items) {
        return std::vector<std::filesystem::path>(items.begin(), items.end());
    };
    // The order of the groups themselves is left open, so each one is looked up by its folder.
    const auto& a = std::filesystem::path((*groups)[0].folder) == root / "a" ? (*groups)[0] : (*groups)[1];
    const auto& b = std::filesystem::path((*groups)[0].folder) == root / "b" ? (*groups)[0] : (*groups)[1];
    EXPECT_EQ(parts(a.items), (std::vector<std::filesystem::path>{root / "a/2", root / "a/1"}));
    EXPECT_EQ(parts(b.items), (std::vector<std::filesystem::path>{root / "b/3"}));

    // A path that does not exist fails before anything is shown.
    const std::vector<std::string> missing{(root / "a/1").string(), (root / "nope").string()};
    EXPECT_FALSE(reveal_groups(missing));
    // The root folder exists but has no folder above it to group it under, which is an error with
    // its own text.
    const std::vector<std::string> top{root.root_path().string()};
    const auto no_parent = reveal_groups(top);
    ASSERT_FALSE(no_parent);
    EXPECT_EQ(no_parent.error().text(), "Path doesn't have a parent: " + root.root_path().string());
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace velquora::desktop
