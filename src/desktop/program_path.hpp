#pragma once
// The full path of the running executable, as the scheme registration and the
// second-launch hand-off name the program.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::desktop {

// UTF-8. On Windows without the extended-length prefix where the path is valid
// without it.
base::Result<std::string> program_path();

// "\\?\C:\dir\app.exe" -> "C:\dir\app.exe", "\\?\UNC\host\share\x" -> "\\host\share\x",
// when the result stays within the classic path length; anything else unchanged.
std::string without_long_path_prefix(std::string_view path);

}  // namespace velquora::desktop
