#pragma once
// The one error type of the program: its text is exactly what a page, a log line
// or a caller sees, so every layer words failures once, where they arise.

#include <expected>
#include <string>
#include <utility>

#include <fmt/core.h>

namespace velquora::base {

class Error {
  public:
    explicit Error(std::string text) : text_(std::move(text)) {}

    template <typename... Args> static Error format(fmt::format_string<Args...> pattern, Args&&... args)
    {
        return Error(fmt::format(pattern, std::forward<Args>(args)...));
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

template <typename... Args> std::unexpected<Error> fail(fmt::format_string<Args...> pattern, Args&&... args)
{
    return std::unexpected(Error::format(pattern, std::forward<Args>(args)...));
}

}  // namespace velquora::base
