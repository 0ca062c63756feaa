/*
 * Checks the text a second launch sends to the running copy and how it is read back, the names
 * derived from an identifier, and the removal of the long-path prefix from program paths. All of
 * it is string work, so no second process or window is needed.
 */
#include "desktop/single_instance.hpp"

#include <gtest/gtest.h>

#include "desktop/program_path.hpp"

namespace velquora::desktop {
namespace {

using namespace std::string_literals;

TEST(HandoffData, WorkingDirectoryThenArgumentsJoinedWithBars)
{
    const std::vector<std::string> arguments{"/opt/app", "velquora://x?a=1"};
    const auto data = handoff_data("/home/u", arguments);
    // The s suffix keeps the closing zero byte, which is part of the data and would be lost in a
    // plain literal.
    EXPECT_EQ(data, "/home/u|/opt/app|velquora://x?a=1\0"s);
    EXPECT_EQ(parse_handoff_data(data), (SecondLaunch{arguments, "/home/u"}));
}

TEST(HandoffData, ReadsAsTheRunningCopySeesIt)
{
    struct Case {
        std::string data;
        SecondLaunch expected;
    };
    // With nothing before the first bar the working directory is empty. The cut-off sequence E2 82
    // becomes one replacement character, not one per byte, and the bar after it still separates.
    const Case cases[] = {
        // No quoting: a bar inside an argument splits it.
        {"/w|/app|velquora://a|b\0"s, {{"/app", "velquora://a", "b"}, "/w"}},
        {"|/app\0"s, {{"/app"}, ""}},
        // Text ends at the first zero byte.
        {"/w|/app\0|ignored"s, {{"/app"}, "/w"}},
        // Ill-formed UTF-8 is repaired, not refused.
        {"/w\xFF|/app|caf\xC3\0"s, {{"/app", "caf\xEF\xBF\xBD"}, "/w\xEF\xBF\xBD"}},
        {"/w|\xE2\x82|x\0"s, {{"\xEF\xBF\xBD", "x"}, "/w"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_handoff_data(c.data), c.expected) << c.data;
}

TEST(InstanceNames, IdentifierAndSuffixOnly)
{
    EXPECT_EQ(instance_mutex_name("com.velquora.desktop"), "com.velquora.desktop-sim");
    EXPECT_EQ(instance_class_name("com.velquora.desktop"), "com.velquora.desktop-sic");
    EXPECT_EQ(instance_window_name("com.velquora.desktop"), "com.velquora.desktop-siw");
}

TEST(ProgramPath, LongPathPrefixDroppedWhereThePathStaysValid)
{
    // 300 letters take the path past the classic Windows limit of 260 characters, so it is valid
    // only with its prefix.
    const std::string long_tail(300, 'a');
    struct Case {
        std::string given;
        std::string expected;
    };
    // The prefix also turns off the resolving of "..", so dropping it from the fifth path would
    // change how that path is read. The volume path has no drive letter to fall back on.
    const Case cases[] = {
        {R"(\\?\C:\Program Files\Velquora\app.exe)", R"(C:\Program Files\Velquora\app.exe)"},
        {R"(\\?\UNC\host\share\app.exe)", R"(\\host\share\app.exe)"},
        {R"(C:\app.exe)", R"(C:\app.exe)"},
        {R"(\\?\C:\)" + long_tail, R"(\\?\C:\)" + long_tail},
        {R"(\\?\C:\a\..\app.exe)", R"(\\?\C:\a\..\app.exe)"},
        {R"(\\?\Volume{0}\app.exe)", R"(\\?\Volume{0}\app.exe)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(without_long_path_prefix(c.given), c.expected) << c.given;
}

}  // namespace
}  // namespace velquora::desktop
