// Two copies of a program on the real facility (tests/desktop/probe), as Windows
// (here Wine) runs them: the named mutex, the hidden window and WM_COPYDATA.

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/wide_text.hpp"
#include "desktop/single_instance_claim.hpp"

namespace velquora::desktop {
namespace {

using nlohmann::json;

// Given to each probe and used again below to find the first copy's window, so both sides derive
// the same names.
constexpr std::string_view identifier = "org.example.instanceprobe";
// A hang detector only.
constexpr auto hang_limit = std::chrono::minutes(3);

// Adds quotes but escapes nothing: the text must hold no double quote and not end in a backslash,
// which would escape the closing quote when the command line is split.
std::wstring quoted(const std::string& text)
{
    return L"\"" + base::to_wide(text) + L"\"";
}

// Owns the process handle and closes it at the end of its scope. Closing does not end the process,
// so a test has to see the program finish by itself.
struct Started {
    HANDLE process = nullptr;
    ~Started()
    {
        if (process != nullptr)
            ::CloseHandle(process);
    }
    // Gives the exit status, or 999 when the limit passes or the wait fails. The probe itself ends
    // with 0, 2 or 3, so 999 cannot be mistaken for its answer.
    DWORD wait()
    {
        const auto limit = static_cast<DWORD>(std::chrono::milliseconds(hang_limit).count());
        if (::WaitForSingleObject(process, limit) != WAIT_OBJECT_0)
            return 999;
        DWORD status = 0;
        ::GetExitCodeProcess(process, &status);
        return status;
    }
};

// Returns void because ASSERT_TRUE may only be used in such functions, so the handle goes out
// through `started`, which keeps its null when the start fails.
void start(Started& started, const std::string& log, const std::vector<std::string>& arguments,
           const std::filesystem::path& directory)
{
    std::wstring command =
        quoted(VELQUORA_INSTANCE_PROBE) + L" " + quoted(std::string(identifier)) + L" " + quoted(log);
    for (const auto& argument : arguments)
        command += L" " + quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::wstring folder = directory.wstring();
    // CreateProcessW may write into the command line, hence the mutable buffer. With no
    // application name given, the program is taken from the first quoted part.
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                 &startup, &info));
    ::CloseHandle(info.hThread);
    started.process = info.hProcess;
}

// A file that is not there yet gives an empty list; a line that is not valid JSON throws.
std::vector<json> lines(const std::string& path)
{
    std::vector<json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(json::parse(line));
    return out;
}

// Makes Windows paths comparable, as case and closing separators may differ. "C:\Temp\" becomes
// "c:\temp", while "C:\" keeps its separator because the loop stops at three characters.
std::string lower(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (text.size() > 3 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    return text;
}

// Wine without an X display cannot make top-level windows (only message-only ones).
bool top_level_windows_work()
{
    HWND probe =
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr)
        return false;
    ::DestroyWindow(probe);
    return true;
}

TEST(SingleInstanceWindows, SecondCopyHandsOverAndEndsTheFirstKeepsRunning)
{
    if (!top_level_windows_work())
        GTEST_SKIP() << "no top-level windows without a display; windows.desktop.single_instance runs this "
                        "under one";
    const auto scratch = std::filesystem::temp_directory_path() / "velquora-instance-probe";
    // The folder has a fixed name, so a log or ".ready" file left by an earlier run must go before
    // the first copy starts.
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "second");
    const std::string log = (scratch / "handoffs.log").string();

    Started first;
    start(first, log, {}, scratch);
    const auto deadline = std::chrono::steady_clock::now() + hang_limit;
    // The probe writes this file only after its claim succeeded. A second copy started sooner
    // might find nobody to hand over to and end with 3.
    while (!std::filesystem::exists(log + ".ready") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(log + ".ready"));

    // The second copy: a link whose '|' splits it on arrival, from another folder.
    {
        Started second;
        start(second, log, {"velquora://open/x|y"}, scratch / "second");
        EXPECT_EQ(second.wait(), 0U);
    }
    auto seen = lines(log);
    ASSERT_EQ(seen.size(), 1U);
    const auto& arguments = seen[0]["arguments"];
    // Three arguments from one: the probe puts its own path first, and the link arrives as two
    // pieces.
    ASSERT_EQ(arguments.size(), 3U) << seen[0];
    EXPECT_EQ(lower(std::filesystem::path(arguments[0].get<std::string>()).filename().string()),
              "velquora_instance_probe.exe");
    EXPECT_EQ(arguments[1], "velquora://open/x");
    EXPECT_EQ(arguments[2], "y");
    EXPECT_EQ(lower(seen[0]["workingDirectory"].get<std::string>()), lower((scratch / "second").string()));

    // Another marker is answered with 1 and ignored.
    HWND window = ::FindWindowW(base::to_wide(instance_class_name(identifier)).c_str(),
                                base::to_wide(instance_window_name(identifier)).c_str());
    ASSERT_NE(window, nullptr);
    char text[] = "|ignored";
    // The first field is the marker, here 7, and the size includes the closing zero. SendMessageW
    // returns only after the window has handled the message, so the log can be checked at once.
    COPYDATASTRUCT copy{7, sizeof text, text};
    EXPECT_EQ(::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), 1);
    EXPECT_EQ(lines(log).size(), 1U);

    // The first copy is still the one: a third start hands over too, and ends it.
    {
        Started third;
        start(third, log, {"--quit"}, scratch);
        EXPECT_EQ(third.wait(), 0U);
    }
    // The handler writes its log line and then posts the quit message, which ends the first copy's
    // loop with status 0. The log is therefore complete once this wait returns.
    EXPECT_EQ(first.wait(), 0U);
    seen = lines(log);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1]["arguments"].size(), 2U);
    EXPECT_EQ(seen[1]["arguments"][1], "--quit");
    std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace velquora::desktop
