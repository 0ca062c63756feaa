#pragma once
// The one error type of the program: its text is exactly what a page, a log line
// or a caller sees, so every layer words failures once, where they arise.

#include <expected>
#include <string>
#include <utility>

#include "base/text_format.hpp"

namespace velquora::base {

class Error {
  public:
    explicit Error(std::string text) : text_(std::move(text)) {}

    template <typename... Args> static Error format(fmt::format_string<Args...> pattern, Args&&... args)
    {
        return Error(base::vformat(pattern, fmt::make_format_args(args...)));
    }

    [[nodiscard]] const std::string& text() const noexcept { return text_; }

    friend bool operator==(const Error&, const Error&) = default;

  private:
    std::string text_;
};

template <typename T> using Result = std::expected<T, Error>;

// A failed Result, for `return fail("...")` in functions returning Result<T>.
inline std::unexpected<Error> fail(std::string text)
{
    return std::unexpected(Error(std::move(text)));
}

// The body of the formatting fail(), out of line so that each call site only
// packs its arguments.
std::unexpected<Error> vfail(fmt::string_view pattern, fmt::format_args args);

template <typename... Args> std::unexpected<Error> fail(fmt::format_string<Args...> pattern, Args&&... args)
{
    return base::vfail(pattern, fmt::make_format_args(args...));
}

}  // namespace velquora::base
