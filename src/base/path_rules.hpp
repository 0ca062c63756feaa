#pragma once
// The path rules of the platform built for (path_rules_unix.cpp, path_rules_win32.cpp).

namespace velquora::base::path_rules {

extern const bool windows;
extern const char preferred_separator;

}  // namespace velquora::base::path_rules
