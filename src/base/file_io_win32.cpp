#include "base/file_io.hpp"

#include "base/wide_text.hpp"

namespace velquora::base {

// The wide form, so that a path outside the active code page still opens.
std::FILE* open_file(const Path& path, bool for_writing)
{
    return ::_wfopen(to_wide(path.utf8()).c_str(), for_writing ? L"wb" : L"rb");
}

}  // namespace velquora::base
