#include "base/file_io.hpp"

namespace velquora::base {

// The wide form, so that a path outside the active code page still opens.
std::FILE* open_file(const std::filesystem::path& path, bool for_writing)
{
    return ::_wfopen(path.c_str(), for_writing ? L"wb" : L"rb");
}

}  // namespace velquora::base
