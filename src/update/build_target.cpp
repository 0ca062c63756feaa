#include "update/build_target.hpp"

#include <array>

namespace velquora::update {

// Both come from the build: the OS name from the platform's file, the architecture
// from the compile definition that CMake derives from the target processor.
std::string_view os_name();

base::Result<std::string> checked_os(std::string_view name)
{
    for (const std::string_view known : {"linux", "darwin", "windows"}) {
        if (name == known) {
            return std::string(name);
        }
    }
    return base::fail("Unsupported OS, expected one of `linux`, `darwin` or `windows`.");
}

base::Result<std::string> checked_architecture(std::string_view name)
{
    for (const std::string_view known : {"x86", "x86_64", "arm", "aarch64"}) {
        if (name == known) {
            return std::string(name);
        }
    }
    return base::fail(
        "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.");
}

base::Result<std::string> build_os()
{
    return checked_os(os_name());
}

base::Result<std::string> build_architecture()
{
    return checked_architecture(VELQUORA_UPDATE_ARCH);
}

}  // namespace velquora::update
