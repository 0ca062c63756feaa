#pragma once
// New folders for installer files: created in one step under an unpredictable
// name, never an existing path, and readable only by the current user.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/path.hpp"

namespace velquora::update {

// Creates parent/<prefix><six random letters or digits>.
base::Result<base::Path> create_private_folder(const base::Path& parent, std::string_view prefix);

}  // namespace velquora::update
