/*
 * Reads the kernel's link to the running executable; the error_code overload turns a failure into
 * a returned error, not an exception.
 */
#include <filesystem>
#include <system_error>

#include "desktop/program_path.hpp"

namespace velquora::desktop {

base::Result<std::string> program_path()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return base::fail("Cannot find the program's path: {}", error.message());
    return path.string();
}

}  // namespace velquora::desktop
