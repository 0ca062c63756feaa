/*
 * Sets the values that make path code follow POSIX rules.
 */
#include "base/path_rules.hpp"

namespace velquora::base::path_rules {

const bool windows = false;
const char preferred_separator = '/';

}  // namespace velquora::base::path_rules
