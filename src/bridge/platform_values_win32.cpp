/*
 * Fixes the script values and Windows path rules that a build for that platform answers with.
 */
#include "bridge/page_scripts.hpp"
#include "bridge/path_rules.hpp"

namespace velquora::bridge {

ScriptPlatform script_platform()
{
    return {.os_name = "windows", .path_separator = "\\", .path_delimiter = ";"};
}

paths::Style paths::native_style()
{
    return paths::Style::windows;
}

}  // namespace velquora::bridge
