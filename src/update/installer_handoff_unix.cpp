// Update packages are Windows installers (MSI, executable or a zip of one); this
// platform has no installer to hand them to, and says so before touching the disk.

#include "update/installer.hpp"

namespace velquora::update {
namespace {

std::string_view kind_name(InstallerKind kind)
{
    switch (kind) {
    case InstallerKind::Zip:
        return "zip archive";
    case InstallerKind::Nsis:
        return "executable installer";
    case InstallerKind::Msi:
        return "Windows Installer package";
    }
    return "package";
}

}  // namespace

base::Result<void> installer_supported(InstallerKind kind)
{
    return base::fail("This update is a Windows package ({}), which cannot be installed on Linux",
                      kind_name(kind));
}

std::optional<std::string> system_root_variable()
{
    return std::nullopt;
}

base::Result<void> hand_off_to_installer(const InstallerLaunch& launch)
{
    return installer_supported(launch.kind);
}

}  // namespace velquora::update
