/*
 * Turns a package held in memory into a started installer. install_update settles the package kind
 * and platform support first, has prepare_installer write the files and build the command, and
 * hands the result over last. Preparation removes its new folder on failure and leaves it on disk
 * on success, because the installer is started from there. The record's environment pointer must
 * be set, as both functions read through it.
 */
#include "update/installer.hpp"

#include "base/file_io.hpp"
#include "base/file_system.hpp"
#include "update/installer_args.hpp"
#include "update/private_folder.hpp"
#include "update/zip_extract.hpp"

namespace velquora::update {
namespace {

using base::fail;
using base::Result;

// Adds the path to the error, as "<reason>: <path>", so the message tells which file could not be
// written.
Result<void> write_named(const base::Path& path, std::span<const std::uint8_t> bytes)
{
    if (auto written = base::write_file(path, bytes); !written) {
        return fail("{}: {}", written.error().text(), path.utf8());
    }
    return {};
}

// The first regular file at the top of `folder`, in the listing order, whose
// extension is exactly "exe" or "msi".
Result<std::pair<InstallerKind, base::Path>> find_installer(const base::Path& folder)
{
    auto entries = base::list_folder(folder);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    for (auto& entry : *entries) {
        // A folder called "setup.exe" is passed over here.
        if (!entry.regular_file) {
            continue;
        }
        const std::string extension = entry.path.extension();
        if (extension == ".exe") {
            return std::pair{InstallerKind::Nsis, std::move(entry.path)};
        }
        if (extension == ".msi") {
            return std::pair{InstallerKind::Msi, std::move(entry.path)};
        }
    }
    // Also reached when the archive extracted without error but held no files at all.
    return fail(std::string(kNoInstallerInArchiveError));
}

}  // namespace

Result<InstallerLaunch> prepare_installer(const UpdateRecord& record, std::span<const std::uint8_t> package,
                                          const InstallerPlacement& placement)
{
    // The kind is settled before the folder is created, so an unknown package leaves the disk
    // untouched.
    const auto kind = detect_installer_kind(package);
    if (!kind) {
        return fail(std::string(kUnknownInstallerError));
    }
    auto folder = create_private_folder(placement.temp_folder,
                                        record.environment->app_name + "-" + record.version + "-updater-");
    if (!folder) {
        return std::unexpected(folder.error());
    }

    // A package that cannot be put in place (a full disk, a refused archive) leaves
    // nothing behind: the folder goes with whatever was written into it.
    struct RemoveUnlessKept {
        base::Path folder;
        // Stays false through each early return below, so those paths delete the folder.
        bool keep = false;
        ~RemoveUnlessKept()
        {
            // A failed removal is ignored; the caller still gets the error that stopped the
            // preparation.
            if (!keep) {
                (void)base::remove_all(folder);
            }
        }
    } cleanup{*folder};

    InstallerLaunch launch;
    launch.folder = *folder;
    const std::string base_name = record.environment->app_name + "-" + record.version + "-installer";
    switch (*kind) {
    case InstallerKind::Zip: {
        if (auto extracted = extract_zip(package, launch.folder); !extracted) {
            return std::unexpected(extracted.error());
        }
        auto found = find_installer(launch.folder);
        if (!found) {
            return std::unexpected(found.error());
        }
        // The launch takes the kind of the file found inside the archive, so past this switch it
        // is Msi or Nsis and the two branches below suffice.
        launch.kind = found->first;
        launch.installer = found->second;
        break;
    }
    case InstallerKind::Nsis:
    case InstallerKind::Msi: {
        launch.kind = *kind;
        // The extension follows the detected kind: app "demo" at version 1.2.0 gives
        // "demo-1.2.0-installer.msi" or "demo-1.2.0-installer.exe".
        launch.installer =
            launch.folder / base::Path(base_name + (*kind == InstallerKind::Msi ? ".msi" : ".exe"));
        if (auto written = write_named(launch.installer, package); !written) {
            return std::unexpected(written.error());
        }
        break;
    }
    }

    const std::string installer_path = launch.installer.utf8();
    const WindowsInstallSettings& windows = record.environment->settings.windows;
    // An MSI is data for msiexec, so its path travels as a parameter; an executable installer is
    // itself the program to start.
    if (launch.kind == InstallerKind::Msi) {
        launch.program = msiexec_program(placement.system_root);
        launch.parameters = msi_parameters(installer_path, windows.install_mode, windows.installer_args,
                                           record.environment->process_args);
    } else {
        launch.program = installer_path;
        launch.parameters = executable_parameters(windows.install_mode, windows.installer_args,
                                                  record.environment->process_args);
    }
    // Must stay the last step before the return: from here on the folder outlives this function.
    cleanup.keep = true;
    return launch;
}

Result<void> install_update(const UpdateRecord& record, std::span<const std::uint8_t> package)
{
    const auto kind = detect_installer_kind(package);
    if (!kind) {
        return fail(std::string(kUnknownInstallerError));
    }
    if (auto supported = installer_supported(*kind); !supported) {
        return supported;
    }
    auto temp = base::temp_folder();
    if (!temp) {
        return std::unexpected(temp.error());
    }
    auto launch = prepare_installer(record, package, {*temp, system_root_variable()});
    if (!launch) {
        return std::unexpected(launch.error());
    }
    // The clean-up hook is optional and runs only once the installer is ready, so an earlier
    // failure returns to a program that has not been shut down.
    if (record.environment->before_exit) {
        record.environment->before_exit();
    }
    return hand_off_to_installer(*launch);
}

}  // namespace velquora::update
