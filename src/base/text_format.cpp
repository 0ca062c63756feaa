#include "base/text_format.hpp"

#include <fmt/format.h>

namespace velquora::base {

std::string vformat(fmt::string_view pattern, fmt::format_args args)
{
    return fmt::vformat(pattern, args);
}

void vprint(std::FILE* stream, fmt::string_view pattern, fmt::format_args args)
{
    // Bytes as they are: fmt's own print would also bring its console and
    // system-error code, which a program without a console never uses.
    const std::string text = fmt::vformat(pattern, args);
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace velquora::base
