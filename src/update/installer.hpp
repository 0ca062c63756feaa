#pragma once
// Hands a verified update package to the system installer: recognises its kind,
// writes it into a new private folder under the temporary folder, builds the
// installer's command line, runs the program's clean-up and starts the installer,
// after which the program exits.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/path.hpp"
#include "update/installer_kind.hpp"
#include "update/update_record.hpp"

namespace velquora::update {

inline constexpr std::string_view kNoInstallerInArchiveError =
    "binary for the current target not found in the archive";

struct InstallerLaunch {
    InstallerKind kind = InstallerKind::Msi;  // of the installer file: Msi or Nsis
    base::Path folder;                        // the new temporary folder
    base::Path installer;                     // the installer file in it
    std::string program;                      // what is started
    std::vector<std::string> parameters;
};

struct InstallerPlacement {
    base::Path temp_folder;                  // where the new folder is made
    std::optional<std::string> system_root;  // the SYSTEMROOT environment variable
};

// Everything up to the hand-off: writes the installer into a new folder
// "<app>-<version>-updater-XXXXXX" and returns how to start it. Fails with
// "invalid updater binary format" before writing anything when the package is of
// no known kind.
base::Result<InstallerLaunch> prepare_installer(const UpdateRecord& record,
                                                std::span<const std::uint8_t> package,
                                                const InstallerPlacement& placement);

// Installs the package and ends the program with exit status 0; returns only with
// an error. Where the platform cannot run the package's installer (Windows
// packages elsewhere), it fails before anything is written.
base::Result<void> install_update(const UpdateRecord& record, std::span<const std::uint8_t> package);

// Platform side (installer_handoff_*.cpp).
// Whether this platform can start the installers of `kind`.
base::Result<void> installer_supported(InstallerKind kind);
// The SYSTEMROOT environment variable, as UTF-8.
std::optional<std::string> system_root_variable();
// Starts the installer and ends the program; returns only with an error.
base::Result<void> hand_off_to_installer(const InstallerLaunch& launch);

}  // namespace velquora::update
