#pragma once
// New folders for installer files: created in one step under an unpredictable
// name, never an existing path, and readable only by the current user.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::update {

// Paths from and to UTF-8 text, the same on every platform.
inline std::filesystem::path utf8_path(std::string_view text)
{
    return {std::u8string(text.begin(), text.end())};
}
inline std::string path_utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Creates parent/<prefix><six random letters or digits>.
base::Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent,
                                                          std::string_view prefix);

// The system's folder for temporary files.
base::Result<std::filesystem::path> system_temp_folder();

}  // namespace velquora::update
