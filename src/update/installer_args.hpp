#pragma once
// Command lines for the Windows installers: msiexec for MSI packages and the
// executable (NSIS) installer, each with its own quoting of the program's own
// arguments so that the updated program is started again with them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/updater_settings.hpp"

namespace velquora::update {

// One argument inside LAUNCHAPPARGS="...": double quotes are doubled twice over
// (once for msiexec's property syntax, once for the command line the MSI builds).
std::string escape_msi_argument(std::string_view argument);

// One argument for the executable installer, by the usual Windows command-line
// rules; also quoted when it holds a "/", so that it is not read as a switch.
std::string escape_executable_argument(std::string_view argument);

// "/i" "\"path\"" mode "/promptrestart" extra... "AUTOLAUNCHAPP=True" LAUNCHAPPARGS="..."
std::vector<std::string> msi_parameters(std::string_view installer_path, InstallMode mode,
                                        std::span<const std::string> installer_args,
                                        std::span<const std::string> process_args);

// mode... "/UPDATE" "/ARGS" process args... extra...
std::vector<std::string> executable_parameters(InstallMode mode, std::span<const std::string> installer_args,
                                               std::span<const std::string> process_args);

// %SYSTEMROOT%\System32\msiexec.exe, or plain "msiexec.exe" (found on the search
// path) when SYSTEMROOT is not set.
std::string msiexec_program(const std::optional<std::string>& system_root);

std::string join_parameters(std::span<const std::string> parameters);

}  // namespace velquora::update
