/*
 * Supplies the "windows" name that build_os() passes through checked_os().
 */
#include <string_view>

namespace velquora::update {

std::string_view os_name()
{
    return "windows";
}

}  // namespace velquora::update
