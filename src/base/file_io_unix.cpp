#include "base/file_io.hpp"

namespace velquora::base {

std::FILE* open_file(const std::filesystem::path& path, bool for_writing)
{
    return std::fopen(path.c_str(), for_writing ? "wb" : "rb");
}

}  // namespace velquora::base
