#pragma once
// New folders for installer files: created in one step under an unpredictable
// name, never an existing path, and readable only by the current user.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/file_io.hpp"

namespace velquora::update {

// Creates parent/<prefix><six random letters or digits>.
base::Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent,
                                                          std::string_view prefix);

// The system's folder for temporary files.
base::Result<std::filesystem::path> system_temp_folder();

}  // namespace velquora::update
