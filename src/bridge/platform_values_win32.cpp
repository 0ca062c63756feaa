#include "bridge/page_scripts.hpp"

namespace velquora::bridge {

ScriptPlatform script_platform()
{
    return {.os_name = "windows", .path_separator = "\\", .path_delimiter = ";"};
}

}  // namespace velquora::bridge
