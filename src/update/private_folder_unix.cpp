#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "update/private_folder.hpp"

namespace velquora::update {

base::Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent,
                                                          std::string_view prefix)
{
    // mkdtemp picks the six characters, creates the folder with mode 0700 and
    // fails rather than reuse anything that exists.
    std::string pattern = base::path_utf8(parent / base::utf8_path(std::string(prefix) + "XXXXXX"));
    if (mkdtemp(pattern.data()) == nullptr) {
        return base::fail(std::error_code(errno, std::system_category()).message());
    }
    return std::filesystem::path(pattern);
}

}  // namespace velquora::update
