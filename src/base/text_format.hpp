#pragma once
// Text formatting with fmt's syntax and compile-time checks, through one
// out-of-line core. fmt's own entry points are inline: each source file that
// calls them gets its own copy of the formatting core and of every message that
// core can report, which the Windows linker cannot merge. Here a call site only
// packs its arguments.

#include <cstdio>
#include <string>

#include <fmt/core.h>

namespace velquora::base {

std::string vformat(fmt::string_view pattern, fmt::format_args args);

template <typename... Args> std::string format(fmt::format_string<Args...> pattern, Args&&... args)
{
    return base::vformat(pattern, fmt::make_format_args(args...));
}

// Formats and writes the text to `stream`.
void vprint(std::FILE* stream, fmt::string_view pattern, fmt::format_args args);

template <typename... Args> void print(std::FILE* stream, fmt::format_string<Args...> pattern, Args&&... args)
{
    base::vprint(stream, pattern, fmt::make_format_args(args...));
}

}  // namespace velquora::base
