#include "base/file_io.hpp"

#include "base/wide_text.hpp"

namespace velquora::base {

std::filesystem::path utf8_path(std::string_view text)
{
    return {to_wide(text)};
}

std::string path_utf8(const std::filesystem::path& path)
{
    return to_utf8(path.native());
}

// The wide form, so that a path outside the active code page still opens.
std::FILE* open_file(const std::filesystem::path& path, bool for_writing)
{
    return ::_wfopen(path.c_str(), for_writing ? L"wb" : L"rb");
}

}  // namespace velquora::base
