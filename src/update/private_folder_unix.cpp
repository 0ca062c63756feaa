#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "update/private_folder.hpp"

namespace velquora::update {

base::Result<base::Path> create_private_folder(const base::Path& parent, std::string_view prefix)
{
    // mkdtemp picks the six characters, creates the folder with mode 0700 and
    // fails rather than reuse anything that exists.
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).utf8();
    if (mkdtemp(pattern.data()) == nullptr) {
        return base::fail(std::error_code(errno, std::system_category()).message());
    }
    return base::Path(std::move(pattern));
}

}  // namespace velquora::update
