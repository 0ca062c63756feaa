#pragma once
// The extra certificate authorities of a demo or test build are compiled in as PEM
// text; the web view and the update client read them from a file, which this puts
// in the program's own cache folder.

#include <string_view>

#include "base/error.hpp"
#include "base/path.hpp"

namespace velquora::app {

// Writes `pem` to `folder`/extra-ca.pem (replacing any earlier copy in one step) and
// gives its path; an empty `pem` gives an empty path and writes nothing.
base::Result<base::Path> write_extra_ca(std::string_view pem, const base::Path& folder);

}  // namespace velquora::app
