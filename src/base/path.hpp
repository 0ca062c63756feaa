#pragma once
// A file-system path as UTF-8 text, split and joined by the rules of the platform
// built for. POSIX: "/" separates. Windows: "\" and "/" both separate, "\" is
// written when joining, and a path may start with a drive ("C:") or two
// separators (UNC and device paths). Nothing here touches the file system
// (base/file_system.hpp does), and the text reaches the system in its own form
// only at the call: UTF-16 on Windows, the bytes themselves on POSIX.
//
// The program keeps the C++ library's filesystem code out of its Windows build:
// that code brings the library's whole locale and stream machinery with it. A
// caller that has a std::filesystem::path (a test, a tool) converts to and from
// one through the templates below, which only such a caller instantiates.

#include <compare>
#include <concepts>
#include <string>
#include <string_view>
#include <utility>

namespace velquora::base {

class Path {
  public:
    Path() = default;
    Path(std::string utf8) : text_(std::move(utf8)) {}
    Path(std::string_view utf8) : text_(utf8) {}
    Path(const char* utf8) : text_(utf8) {}

    // From a std::filesystem::path (anything with a UTF-8 form and a preferred
    // separator), and back.
    template <typename Other>
    requires requires(const Other& other)
    {
        other.u8string();
        Other::preferred_separator;
    }
    Path(const Other& other)
    {
        const auto text = other.u8string();
        text_.assign(reinterpret_cast<const char*>(text.data()), text.size());
    }
    template <typename Other>
    requires requires { Other::preferred_separator; } && std::constructible_from<Other, std::u8string>
    operator Other() const
    {
        return Other(std::u8string(reinterpret_cast<const char8_t*>(text_.data()), text_.size()));
    }

    [[nodiscard]] const std::string& utf8() const noexcept { return text_; }
    [[nodiscard]] bool empty() const noexcept { return text_.empty(); }

    // `part` after this path with one separator between, as the standard library
    // joins: an absolute `part`, or one with a drive of its own, replaces the path;
    // one that starts at a root ("\x" on Windows) keeps only the path's drive; an
    // empty path gives `part`.
    [[nodiscard]] Path operator/(const Path& part) const;
    Path& operator/=(const Path& part);

    // The last part: "" when the path ends with a separator or is only a root.
    [[nodiscard]] Path filename() const;
    // The path without its last part and the separators before it; a root stays
    // itself; a single relative part gives "".
    [[nodiscard]] Path parent_path() const;
    // The last part's extension with its dot (".msi"); "" for none, for a name that
    // only starts with a dot, and for "." and "..".
    [[nodiscard]] std::string extension() const;
    [[nodiscard]] bool is_absolute() const;

    friend bool operator==(const Path&, const Path&) = default;
    template <typename Other>
    requires requires { Other::preferred_separator; }
    friend bool operator==(const Path& a, const Other& b) { return a == Path(b); }
    friend std::strong_ordering operator<=>(const Path& a, const Path& b) { return a.text_ <=> b.text_; }

  private:
    std::string text_;
};

// For test output; the program never streams a path.
template <typename Stream, std::same_as<Path> Same>
auto operator<<(Stream& out, const Same& path) -> decltype(out << path.utf8())
{
    return out << path.utf8();
}

}  // namespace velquora::base
