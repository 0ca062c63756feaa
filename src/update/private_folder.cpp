#include "update/private_folder.hpp"

#include <system_error>

namespace velquora::update {

base::Result<std::filesystem::path> system_temp_folder()
{
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    if (error) {
        return base::fail(error.message());
    }
    return folder;
}

}  // namespace velquora::update
