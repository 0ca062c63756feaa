#include "base/file_io.hpp"

namespace velquora::base {

// Paths are bytes here: UTF-8 text is kept as it is, ill-formed or not.
std::filesystem::path utf8_path(std::string_view text)
{
    return {std::string(text)};
}

std::string path_utf8(const std::filesystem::path& path)
{
    return path.native();
}

std::FILE* open_file(const std::filesystem::path& path, bool for_writing)
{
    return std::fopen(path.c_str(), for_writing ? "wb" : "rb");
}

}  // namespace velquora::base
