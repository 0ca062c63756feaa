/*
 * Supplies the "linux" name that build_os() passes through checked_os().
 */
#include <string_view>

namespace velquora::update {

std::string_view os_name()
{
    return "linux";
}

}  // namespace velquora::update
