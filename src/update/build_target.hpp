#pragma once
// The operating system and architecture this program was built for, as the
// update manifests name them.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::update {

// "linux", "darwin" or "windows"; otherwise "Unsupported OS, ...".
base::Result<std::string> build_os();

// "x86", "x86_64", "arm" or "aarch64"; otherwise "Unsupported application architecture, ...".
base::Result<std::string> build_architecture();

// Exposed for tests: the checks applied to the names above.
base::Result<std::string> checked_os(std::string_view name);
base::Result<std::string> checked_architecture(std::string_view name);

}  // namespace velquora::update
