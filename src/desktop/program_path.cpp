#include "desktop/program_path.hpp"

namespace velquora::desktop {
namespace {

// The classic limit: longer paths need the prefix to stay usable.
constexpr std::size_t classic_path_limit = 260;

bool is_drive_path(std::string_view path)
{
    const auto letter = path.empty() ? '\0' : path[0];
    return path.size() >= 3 && ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
           path[1] == ':' && path[2] == '\\';
}

}  // namespace

std::string without_long_path_prefix(std::string_view path)
{
    constexpr std::string_view prefix = R"(\\?\)";
    constexpr std::string_view unc = R"(UNC\)";
    if (!path.starts_with(prefix))
        return std::string(path);
    const auto rest = path.substr(prefix.size());
    std::string plain;
    if (is_drive_path(rest))
        plain = std::string(rest);
    else if (rest.starts_with(unc))
        plain = R"(\\)" + std::string(rest.substr(unc.size()));
    else
        return std::string(path);
    // Forms the prefix protects from normalisation would change meaning without it.
    if (plain.size() >= classic_path_limit || plain.find(R"(\.\)") != std::string::npos ||
        plain.find(R"(\..\)") != std::string::npos || plain.find('/') != std::string::npos)
        return std::string(path);
    return plain;
}

}  // namespace velquora::desktop
