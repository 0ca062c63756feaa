#pragma once
// Recognises an update package by its first bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velquora::update {

inline constexpr std::string_view kUnknownInstallerError = "invalid updater binary format";

enum class InstallerKind {
    Zip,   // an archive holding the installer
    Nsis,  // an executable installer
    Msi,   // a Windows Installer package
};

// Tested in the order zip, executable, MSI; nothing when no signature matches.
std::optional<InstallerKind> detect_installer_kind(std::span<const std::uint8_t> package);

}  // namespace velquora::update
