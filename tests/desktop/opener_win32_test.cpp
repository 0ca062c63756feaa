// A program named for a URL is started by the shell with the URL as its one
// argument, whatever the URL holds (the launch recorder of the update tests plays
// the program).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include "base/wide_text.hpp"
#include "desktop/opener.hpp"

namespace velquora::desktop {
namespace {

// The recorded command line split as the C runtime of the started program splits it.
std::vector<std::string> recorded_arguments(const std::filesystem::path& record)
{
    std::ifstream in(record);
    std::string own;
    std::string command_line;
    std::getline(in, own);
    std::getline(in, command_line);
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(base::to_wide(command_line).c_str(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(base::to_utf8(argv[i]));
    ::LocalFree(argv);
    return arguments;
}

TEST(OpenerWindows, NamedProgramGetsTheUrlAsItsOneArgument)
{
    const auto record = std::filesystem::temp_directory_path() / "velquora-opener-record.txt";
    const std::string urls[] = {
        "https://example.com/a?b=1&c=2",
        R"(https://example.com/x" --evil "y)",
        R"(https://example.com/dir\ with space\\)",
    };
    for (const auto& url : urls) {
        std::filesystem::remove(record);
        ASSERT_TRUE(::SetEnvironmentVariableW(L"VELQUORA_LAUNCH_RECORD", record.wstring().c_str()));
        const auto opened = open_with_program(VELQUORA_LAUNCH_RECORDER, url);
        ASSERT_TRUE(opened) << opened.error().text();
        // A hang detector only: the shell does not wait for the program.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto arguments = recorded_arguments(record);
        ASSERT_EQ(arguments.size(), 2U) << url;
        EXPECT_EQ(arguments[1], url);
    }
    ::SetEnvironmentVariableW(L"VELQUORA_LAUNCH_RECORD", nullptr);
    std::filesystem::remove(record);
}

TEST(OpenerWindows, AProgramThatDoesNotExistFailsWithTheSystemsText)
{
    const auto opened = open_with_program("C:\\velquora\\no-such-program.exe", "https://example.com/");
    ASSERT_FALSE(opened);
    EXPECT_FALSE(opened.error().text().empty());
}

}  // namespace
}  // namespace velquora::desktop
