// The Windows answers to the toolkit's OS questions, from the system itself.

#include <filesystem>

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/os_services.hpp"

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

}  // namespace
}  // namespace velquora::platform::win32
