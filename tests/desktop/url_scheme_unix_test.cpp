// The scheme's registration in a private XDG home: what the desktop's own lookup
// (GIO, as xdg-open and browsers use it) finds afterwards, and the round trip.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "desktop/program_path.hpp"
#include "desktop/url_scheme.hpp"
#include "environment.hpp"

namespace velquora::desktop {
namespace {

// Part of the desktop entry's file name and of its Name line, so the literal names below must
// change along with it.
constexpr std::string_view identifier = "org.example.schemetest";

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed search
// in the checks below.
std::string read(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Points the four XDG variables into a fresh folder for each test, so that the user's and the
// system's real associations are neither read nor changed.
class UrlSchemeXdg : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/velquora-xdg-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
        environment_ =
            std::make_unique<test::ScopedEnvironment>(std::vector<std::pair<std::string, std::string>>{
                {"XDG_DATA_HOME", (home_ / "data").string()},
                {"XDG_CONFIG_HOME", (home_ / "config").string()},
                {"XDG_DATA_DIRS", (home_ / "system-data").string()},
                {"XDG_CONFIG_DIRS", (home_ / "system-config").string()},
            });
    }
    void TearDown() override
    {
        environment_.reset();
        std::filesystem::remove_all(home_);
    }

    [[nodiscard]] std::filesystem::path entry() const
    {
        return home_ / "data/applications/org.example.schemetest.velquoratest-handler.desktop";
    }

    std::filesystem::path home_;
    std::unique_ptr<test::ScopedEnvironment> environment_;
};

TEST_F(UrlSchemeXdg, RegisterCheckUnregisterRoundTrip)
{
    // Someone else's choice for another scheme stays untouched.
    std::filesystem::create_directories(home_ / "config");
    // Both the comment and the text/html line are looked for again after registering, and the
    // text/html line once more after unregistering, so the file must be edited and not written
    // anew.
    std::ofstream(home_ / "config/mimeapps.list")
        << "# mine\n[Default Applications]\ntext/html=browser.desktop;\n";

    auto registered = is_scheme_registered("velquoratest", identifier);
    ASSERT_TRUE(registered) << registered.error().text();
    // An unknown scheme is a successful answer of false, not an error.
    EXPECT_FALSE(*registered);

    ASSERT_TRUE(register_scheme("velquoratest", identifier));
    const auto program = program_path();
    ASSERT_TRUE(program);
    const auto desktop = read(entry());
    // The desktop puts the one URL in place of %u; the quotes keep a program path with spaces in
    // one piece.
    EXPECT_NE(desktop.find("Exec=\"" + *program + "\" %u\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("MimeType=x-scheme-handler/velquoratest;\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("Name=URL:org.example.schemetest protocol\n"), std::string::npos) << desktop;
    const auto defaults = read(home_ / "config/mimeapps.list");
    EXPECT_NE(
        defaults.find("x-scheme-handler/velquoratest=org.example.schemetest.velquoratest-handler.desktop;"),
        std::string::npos)
        << defaults;
    EXPECT_NE(defaults.find("text/html=browser.desktop;"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("# mine"), std::string::npos) << defaults;

    registered = is_scheme_registered("velquoratest", identifier);
    ASSERT_TRUE(registered) << registered.error().text();
    EXPECT_TRUE(*registered);

    // The desktop's own lookup agrees: this program handles the scheme.
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme("velquoratest");
    ASSERT_NE(handler, nullptr);
    EXPECT_STREQ(g_app_info_get_id(handler), "org.example.schemetest.velquoratest-handler.desktop");
    // GIO must report the command exactly as scheme_command builds it, which ties the written
    // entry to the text expected for this program.
    EXPECT_EQ(std::string(g_app_info_get_commandline(handler)), scheme_command(*program));
    g_object_unref(handler);

    ASSERT_TRUE(unregister_scheme("velquoratest", identifier));
    EXPECT_FALSE(std::filesystem::exists(entry()));
    registered = is_scheme_registered("velquoratest", identifier);
    ASSERT_TRUE(registered);
    EXPECT_FALSE(*registered);
    const auto after = read(home_ / "config/mimeapps.list");
    // An empty or missing file would pass this check too; the next one rules that out.
    EXPECT_EQ(after.find("velquoratest"), std::string::npos) << after;
    EXPECT_NE(after.find("text/html=browser.desktop;"), std::string::npos) << after;
}

TEST_F(UrlSchemeXdg, OnlyThisProgramsExactCommandCounts)
{
    const auto program = program_path();
    ASSERT_TRUE(program);
    struct Case {
        std::string exec;
        bool registered;
    };
    // The comparison is by exact text: the same program without quotes, or with %U for a list of
    // URLs, does not count as registered.
    const Case cases[] = {
        {"\"" + *program + "\" %u", true},
        {"\"/opt/other/app\" %u", false},
        {*program + " %u", false},
        {"\"" + *program + "\" %U", false},
    };
    // The user's own folders are still empty, so the lookup has to fall through to these system
    // ones.
    std::filesystem::create_directories(home_ / "system-data/applications");
    std::filesystem::create_directories(home_ / "system-config");
    // A system-wide entry and default, seen through the merged view.
    std::ofstream(home_ / "system-config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/velquoratest=sys.desktop;\n";
    for (const auto& c : cases) {
        // Opening the file again empties it, so each case replaces the entry of the one before,
        // and the check has to notice the new content within the same process.
        std::ofstream(home_ / "system-data/applications/sys.desktop")
            << "[Desktop Entry]\nType=Application\nName=x\nExec=" << c.exec << "\n";
        const auto registered = is_scheme_registered("velquoratest", identifier);
        ASSERT_TRUE(registered) << registered.error().text();
        EXPECT_EQ(*registered, c.registered) << c.exec;
    }
    // The user's own choice comes before the system's.
    ASSERT_TRUE(register_scheme("velquoratest", identifier));
    // The last case left the system entry with %U, which does not count, so a true here can only
    // come from the user's own registration.
    EXPECT_TRUE(*is_scheme_registered("velquoratest", identifier));
}

TEST(UrlSchemeCommand, PathQuotedWithReservedCharactersEscaped)
{
    EXPECT_EQ(scheme_command("/opt/Velquora App/app"), "\"/opt/Velquora App/app\" %u");
    // Without the C++ escapes, the path /opt/a"b$c`d\e%f becomes "/opt/a\"b\$c\`d\\e%%f" %u.
    // Inside the quotes the double quote, dollar, backtick and backslash each take a backslash,
    // while the percent sign is doubled so that %f is not read as a field code.
    EXPECT_EQ(scheme_command("/opt/a\"b$c`d\\e%f"), "\"/opt/a\\\"b\\$c\\`d\\\\e%%f\" %u");
}

}  // namespace
}  // namespace velquora::desktop
