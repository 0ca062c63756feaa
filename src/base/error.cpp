/*
 * Formats a pattern with its packed arguments into a failed Result.
 */
#include "base/error.hpp"

namespace velquora::base {

std::unexpected<Error> vfail(fmt::string_view pattern, fmt::format_args args)
{
    return std::unexpected(Error(base::vformat(pattern, args)));
}

}  // namespace velquora::base
