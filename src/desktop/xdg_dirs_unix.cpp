/*
 * Builds the lists of data and config folders from environment variables, falling back to fixed
 * defaults. The public functions pass a variable name and its default to home_relative() for the
 * single home folder or to list() for the search path, which puts that home folder first. Nothing
 * is cached and no folder is checked for existence.
 */
#include "desktop/xdg_dirs_unix.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

namespace velquora::desktop::xdg {
namespace {

// Only absolute values count; relative ones are to be ignored.
std::filesystem::path absolute_variable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

std::filesystem::path home_relative(const char* name, std::string_view fallback)
{
    if (auto value = absolute_variable(name); !value.empty())
        return value;
    const char* home = std::getenv("HOME");
    // Without HOME the root stands in, so the data folder becomes /.local/share and the result
    // stays absolute.
    return std::filesystem::path(home != nullptr ? home : "/") / fallback;
}

std::vector<std::filesystem::path> list(std::filesystem::path first, const char* name,
                                        std::string_view fallback)
{
    std::vector<std::filesystem::path> dirs{std::move(first)};
    const char* value = std::getenv(name);
    std::string_view rest = value != nullptr && value[0] != '\0' ? std::string_view(value) : fallback;
    // For "/a::b:/c" this adds /a and /c, skipping the empty and the relative item.
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto item = rest.substr(0, colon);
        if (item.starts_with('/'))
            dirs.emplace_back(item);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return dirs;
}

}  // namespace

std::filesystem::path data_home()
{
    return home_relative("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path config_home()
{
    return home_relative("XDG_CONFIG_HOME", ".config");
}

std::vector<std::filesystem::path> data_dirs()
{
    return list(data_home(), "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

std::vector<std::filesystem::path> config_dirs()
{
    return list(config_home(), "XDG_CONFIG_DIRS", "/etc/xdg");
}

}  // namespace velquora::desktop::xdg
