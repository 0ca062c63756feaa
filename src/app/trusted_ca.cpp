/*
 * Stores certificate text by writing a staging file beside the target and renaming it into place,
 * so a failed write leaves any earlier copy untouched.
 */
#include "app/trusted_ca.hpp"

#include <cstdint>
#include <span>

#include "base/file_io.hpp"
#include "base/file_system.hpp"

namespace velquora::app {

base::Result<base::Path> write_extra_ca(std::string_view pem, const base::Path& folder)
{
    // Returning before the folder is created means that a build without extra certificates leaves
    // no trace on disk.
    if (pem.empty())
        return base::Path();
    if (auto made = base::create_folders(folder); !made)
        return base::fail("cannot create {}: {}", folder.utf8(), made.error().text());
    const auto path = folder / "extra-ca.pem";
    const auto staging = folder / "extra-ca.pem.new";
    if (!base::write_file(staging, std::span(reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size())))
        return base::fail("cannot write {}", staging.utf8());
    // Readers never see a half-written file.
    if (auto moved = base::rename_file(staging, path); !moved)
        return base::fail("cannot write {}: {}", path.utf8(), moved.error().text());
    return path;
}

}  // namespace velquora::app
