// Starting the Windows Installer or an executable installer, then leaving the way
// for it. The few Win32 functions used are declared here from their documented
// signatures (x64: one calling convention; DWORD is 32 bits, UINT too).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/text_format.hpp"
#include "base/wide_text.hpp"
#include "update/installer.hpp"
#include "update/installer_args.hpp"

extern "C" {
__declspec(dllimport) void* __stdcall ShellExecuteW(void* window, const wchar_t* operation,
                                                    const wchar_t* file, const wchar_t* parameters,
                                                    const wchar_t* directory, int show_command);
__declspec(dllimport) unsigned long __stdcall GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer,
                                                                      unsigned long size);
}

namespace velquora::update {
namespace {

using base::to_utf8;
using base::to_wide;

constexpr int kShowNormally = 5;  // SW_SHOW

}  // namespace

base::Result<void> installer_supported(InstallerKind)
{
    return {};
}

std::optional<std::string> system_root_variable()
{
    const unsigned long needed = GetEnvironmentVariableW(L"SYSTEMROOT", nullptr, 0);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring value(needed, L'\0');
    const unsigned long length = GetEnvironmentVariableW(L"SYSTEMROOT", value.data(), needed);
    value.resize(length);
    return to_utf8(value);
}

base::Result<void> hand_off_to_installer(const InstallerLaunch& launch)
{
    const std::wstring program = to_wide(launch.program);
    const std::wstring parameters = to_wide(join_parameters(launch.parameters));
    void* result =
        ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, kShowNormally);
    // The clean-up before exit has run, so there is no going back to the event
    // loop. A launch the shell reports as failed (a value of 32 or less) is still
    // not passed off as success: it leaves a line on standard error and status 1.
    const auto code = reinterpret_cast<std::uintptr_t>(result);
    if (code <= 32) {
        base::print(stderr, "the installer {} could not be started (error {})\n", launch.program, code);
        std::fflush(stderr);
        std::exit(1);
    }
    std::exit(0);
}

}  // namespace velquora::update
