/*
 * Fixes the script values and POSIX path rules that a Unix build answers with.
 */
#include "bridge/page_scripts.hpp"
#include "bridge/path_rules.hpp"

namespace velquora::bridge {

ScriptPlatform script_platform()
{
    return {.os_name = "linux", .path_separator = "/", .path_delimiter = ":"};
}

paths::Style paths::native_style()
{
    return paths::Style::posix;
}

}  // namespace velquora::bridge
