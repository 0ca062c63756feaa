#include <random>
#include <system_error>

#include "update/private_folder.hpp"

namespace velquora::update {

base::Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent,
                                                          std::string_view prefix)
{
    // The user's temporary folder is private to the user already; creating the
    // folder is atomic and fails on an existing name, which is then redrawn.
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(prefix);
        for (int i = 0; i < 6; ++i) {
            name += letters[pick(random)];
        }
        const std::filesystem::path folder = parent / utf8_path(name);
        if (std::filesystem::create_directory(folder, error)) {
            return folder;
        }
        if (error) {
            return base::fail(error.message());
        }
    }
    return base::fail("Could not create a new folder in {}", path_utf8(parent));
}

}  // namespace velquora::update
