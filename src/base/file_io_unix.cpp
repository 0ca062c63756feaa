#include "base/file_io.hpp"

namespace velquora::base {

// Paths are bytes here: UTF-8 text is passed as it is, ill-formed or not.
std::FILE* open_file(const Path& path, bool for_writing)
{
    return std::fopen(path.utf8().c_str(), for_writing ? "wb" : "rb");
}

}  // namespace velquora::base
