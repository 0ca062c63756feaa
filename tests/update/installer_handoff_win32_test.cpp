// The hand-off to the installer, end to end in separate processes: a probe program
// installs a package the way the updater does (private folder, clean-up, start,
// exit), and a stand-in records what was started and with which command line. The
// stand-in is msiexec.exe in a SYSTEMROOT made for the test, or, for an executable
// installer, the package itself. The MSI is a real one, built by wixl; under Wine,
// whose own msiexec always runs, it is really installed.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <windows.h>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velquora::test::read_file;
using velquora::test::ScratchDir;
using velquora::test::write_file;

// Sets an environment variable for the life of the object, as the probe inherits it.
class ScopedVariable {
  public:
    ScopedVariable(const wchar_t* name, const fs::path& value) : name_(name)
    {
        wchar_t old[32768];
        const DWORD length = ::GetEnvironmentVariableW(name, old, 32768);
        if (length > 0 && length < 32768) {
            old_ = std::wstring(old, length);
        }
        ::SetEnvironmentVariableW(name, value.wstring().c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

  private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

struct Started {
    std::string program;
    std::string parameters;  // the command line after the program's name
};

class InstallerHandoff : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fs::create_directories(root() / "System32");
        fs::create_directories(temp());
        fs::copy_file(VELQUORA_LAUNCH_RECORDER, root() / "System32" / "msiexec.exe");
    }

    [[nodiscard]] fs::path root() const { return dir_.path() / "Windows"; }
    [[nodiscard]] fs::path temp() const { return dir_.path() / "temp"; }

    [[nodiscard]] fs::path record() const { return dir_.path() / "started.txt"; }

    // Runs the probe on the package until it has handed off and ended.
    void run_probe(const fs::path& package, const std::string& mode)
    {
        fs::remove(record());
        // The previous case's installer may still be ending; its folder goes when it has.
        for (int attempt = 0; attempt < 3000; ++attempt) {
            std::error_code busy;
            fs::remove_all(temp(), busy);
            if (!busy) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        fs::create_directories(temp());
        const ScopedVariable system_root(L"SYSTEMROOT", root());
        const ScopedVariable temp_variable(L"TEMP", temp());
        const ScopedVariable tmp_variable(L"TMP", temp());
        const ScopedVariable record_variable(L"VELQUORA_LAUNCH_RECORD", record());
        // Wine would run its own msiexec for that name, wherever it lies; the stand-in is
        // what must start (this variable means nothing to Windows).
        const ScopedVariable overrides(L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d;msiexec.exe=n");

        std::wstring line = L"\"" + fs::path(VELQUORA_HANDOFF_PROBE).make_preferred().wstring() + L"\" \"" +
                            package.wstring() + L"\" " + fs::path(mode).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        EXPECT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &startup, &process));
        if (process.hProcess == nullptr) {
            return;
        }
        // Hang detectors only.
        EXPECT_EQ(::WaitForSingleObject(process.hProcess, 5 * 60 * 1000), WAIT_OBJECT_0);
        DWORD status = 1;
        ::GetExitCodeProcess(process.hProcess, &status);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        EXPECT_EQ(status, 0u) << "the probe did not hand off";
    }

    // Runs the probe on the package; returns what was started, once it has started.
    std::optional<Started> hand_off(const fs::path& package, const std::string& mode)
    {
        run_probe(package, mode);
        const fs::path record = this->record();
        const auto deadline = std::chrono::steady_clock::now() + 5min;
        while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        if (!fs::exists(record)) {
            ADD_FAILURE() << "nothing was started";
            return std::nullopt;
        }
        const std::string text = read_file(record);
        const auto first = text.find('\n');
        Started started{text.substr(0, first), text.substr(first + 1)};
        started.parameters.pop_back();  // the line's end
        // The program's name as the command line gives it, quoted or not, then a space.
        std::string& command = started.parameters;
        const std::size_t name_end = command.starts_with('"') ? command.find('"', 1) + 1 : command.find(' ');
        command = name_end >= command.size() ? std::string()
                                             : command.substr(command.find_first_not_of(' ', name_end));
        return started;
    }

    // The one installer folder the probe made, and the file in it.
    [[nodiscard]] fs::path installer_file() const
    {
        std::vector<fs::path> found;
        for (const auto& folder : fs::directory_iterator(temp())) {
            for (const auto& file : fs::directory_iterator(folder.path())) {
                found.push_back(file.path());
            }
        }
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? fs::path() : found.front();
    }

    ScratchDir dir_;
};

// A real Windows Installer package, made by wixl on the build machine. Each one has a
// product code of its own, so that every package installs afresh.
fs::path make_msi(const fs::path& folder)
{
    write_file(folder / "readme.txt", "Velquora test package\n");
    write_file(folder / "package.wxs",
               R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Velquora Test" Language="1033" Version="1.0.10" Manufacturer="Velquora"
           UpgradeCode="6f1c0a55-5b7e-4c8e-9d3a-2b1f0c9e7a11">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perUser"/>
    <Media Id="1" Cabinet="product.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="INSTALLDIR" Name="VelquoraTest">
          <Component Id="Readme" Guid="0b6d2f0e-8a5c-4d0b-9a41-1f8a6f3c2e10">
            <File Id="readme" Source="readme.txt"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="Readme"/></Feature>
  </Product>
</Wix>
)");
    const fs::path msi = folder / "package.msi";
    fs::remove(msi);
    velquora::test::must_run_host(
        {"wixl", "-o", velquora::test::host_path(msi), velquora::test::host_path(folder / "package.wxs")});
    return msi;
}

const struct {
    const char* mode;
    const char* switch_;
} kMsiModes[] = {{"passive", "/passive"}, {"basicUi", "/qb+"}, {"quiet", "/quiet"}};

TEST_F(InstallerHandoff, StartsMsiexecWithTheMsiAndTheExactParameters)
{
    if (velquora::test::under_wine()) {
        GTEST_SKIP()
            << "Wine runs its own msiexec for any program of that name, so the stand-in that records "
               "the parameters never starts here (InstallerHandoff.WinesMsiexecInstallsTheHandedOffMsi "
               "shows the package reaching it)";
    }
    for (const auto& c : kMsiModes) {
        SCOPED_TRACE(c.mode);
        const fs::path msi = make_msi(dir_.path());
        const auto started = hand_off(msi, c.mode);
        ASSERT_TRUE(started);
        EXPECT_TRUE(fs::equivalent(started->program, root() / "System32" / "msiexec.exe"))
            << started->program;
        const fs::path installer = installer_file();
        EXPECT_EQ(installer.filename(), "Velquora-1.0.10-installer.msi");
        EXPECT_EQ(read_file(installer), read_file(msi));
        EXPECT_EQ(started->parameters, "/i \"" + installer.string() + "\" " + c.switch_ +
                                           " /promptrestart /extra AUTOLAUNCHAPP=True "
                                           "LAUNCHAPPARGS=\"--flag=\"\"a b\"\" x\"");
    }
}

// Under Wine the real thing runs instead: Wine's own msiexec installs the package the
// probe handed over, in each mode, and its file appears where the package puts it.
TEST_F(InstallerHandoff, WinesMsiexecInstallsTheHandedOffMsi)
{
    if (!velquora::test::under_wine()) {
        GTEST_SKIP() << "on Windows the real Windows Installer would install the package for this user; "
                        "InstallerHandoff.StartsMsiexecWithTheMsiAndTheExactParameters records the hand-off "
                        "with a stand-in instead";
    }
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    const fs::path installed = fs::path(local) / "VelquoraTest" / "readme.txt";
    for (const auto& c : kMsiModes) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(installed.parent_path());
        run_probe(make_msi(dir_.path()), c.mode);
        // Hang detector only.
        const auto deadline = std::chrono::steady_clock::now() + 5min;
        while (!fs::exists(installed) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(fs::exists(installed)) << "the package was not installed";
        EXPECT_EQ(read_file(installed), "Velquora test package\n");
    }
    fs::remove_all(installed.parent_path());
}

TEST_F(InstallerHandoff, StartsAnExecutableInstallerItselfWithTheExactParameters)
{
    // The stand-in is a real executable: it is the installer here.
    const struct {
        const char* mode;
        const char* parameters;
    } cases[] = {
        {"passive", "/P /R /UPDATE /ARGS \"--flag=a b\" x /extra"},
        {"quiet", "/S /R /UPDATE /ARGS \"--flag=a b\" x /extra"},
        {"basicUi", "/UPDATE /ARGS \"--flag=a b\" x /extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto started = hand_off(VELQUORA_LAUNCH_RECORDER, c.mode);
        ASSERT_TRUE(started);
        const fs::path installer = installer_file();
        EXPECT_EQ(installer.filename(), "Velquora-1.0.10-installer.exe");
        EXPECT_TRUE(fs::equivalent(started->program, installer)) << started->program;
        EXPECT_EQ(started->parameters, c.parameters);
    }
}

}  // namespace
