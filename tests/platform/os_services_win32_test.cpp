// The Windows answers to the toolkit's OS questions, from the system itself.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/os_services.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquora::platform::win32 {
namespace {

TEST(Win32OsServices, UserFoldersAreTheLocalApplicationDataFolder)
{
    const auto folders = user_folders();
    ASSERT_TRUE(folders) << folders.error().text();
    EXPECT_EQ(folders->data, folders->cache);
    EXPECT_TRUE(folders->data.is_absolute()) << folders->data;
    EXPECT_TRUE(std::filesystem::is_directory(folders->data)) << folders->data;
    // The same folder the environment names, when it names one.
    wchar_t variable[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"LOCALAPPDATA", variable, MAX_PATH) > 0) {
        EXPECT_TRUE(std::filesystem::equivalent(folders->data, std::filesystem::path(variable)));
    }
}

TEST(Win32OsServices, UserLanguageIsABcp47TagWithARegion)
{
    const std::string tag = user_language();
    const auto dash = tag.find('-');
    ASSERT_NE(dash, std::string::npos) << tag;
    EXPECT_GE(dash, 2u) << tag;
    EXPECT_EQ(tag.find('_'), std::string::npos) << tag;
}

TEST(Win32WideText, RoundTripsAndRepairs)
{
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8";
    EXPECT_EQ(to_wide(text), L"caf\u00E9 \U0001F600 \u2028");
    EXPECT_EQ(to_utf8(to_wide(text)), text);
    EXPECT_EQ(to_wide("a\xFF"
                      "b"),
              L"a\uFFFDb");
    EXPECT_EQ(to_utf8(L""), "");
}

}  // namespace
}  // namespace velquora::platform::win32
