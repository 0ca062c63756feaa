#include "app/trusted_ca.hpp"

#include <cstdint>
#include <span>
#include <system_error>

#include "base/file_io.hpp"

namespace velquora::app {

base::Result<std::filesystem::path> write_extra_ca(std::string_view pem, const std::filesystem::path& folder)
{
    if (pem.empty())
        return std::filesystem::path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return base::fail("cannot create {}: {}", base::path_utf8(folder), error.message());
    const auto path = folder / base::utf8_path("extra-ca.pem");
    const auto staging = folder / base::utf8_path("extra-ca.pem.new");
    if (!base::write_file(staging, std::span(reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size())))
        return base::fail("cannot write {}", base::path_utf8(staging));
    // Readers never see a half-written file.
    std::filesystem::rename(staging, path, error);
    if (error)
        return base::fail("cannot write {}: {}", base::path_utf8(path), error.message());
    return path;
}

}  // namespace velquora::app
