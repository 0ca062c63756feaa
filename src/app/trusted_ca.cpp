#include "app/trusted_ca.hpp"

#include <cstdint>
#include <span>
#include <system_error>

#include <fmt/std.h>

#include "base/file_io.hpp"

namespace velquora::app {

base::Result<std::filesystem::path> write_extra_ca(std::string_view pem, const std::filesystem::path& folder)
{
    if (pem.empty())
        return std::filesystem::path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return base::fail("cannot create {}: {}", folder, error.message());
    const auto path = folder / "extra-ca.pem";
    auto staging = path;
    staging += ".new";
    if (!base::write_file(staging, std::span(reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size())))
        return base::fail("cannot write {}", staging);
    // Readers never see a half-written file.
    std::filesystem::rename(staging, path, error);
    if (error)
        return base::fail("cannot write {}: {}", path, error.message());
    return path;
}

}  // namespace velquora::app
