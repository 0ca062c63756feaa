#pragma once
// New folders for installer files: created in one step under an unpredictable
// name, never an existing path, and readable only by the current user.

#include "base/path.hpp"
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/file_io.hpp"

namespace velquora::update {

// Creates parent/<prefix><six random letters or digits>.
base::Result<base::Path> create_private_folder(const base::Path& parent, std::string_view prefix);

// The system's folder for temporary files.
base::Result<base::Path> system_temp_folder();

}  // namespace velquora::update
