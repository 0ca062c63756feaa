#pragma once
// Lexical path operations for pages, by the rules of one platform's paths. POSIX:
// "/" separates and a leading "/" makes a path absolute. Windows: "\" and "/" both
// separate and "\" is written; a path is absolute with a drive and a root ("C:\x"),
// as a UNC path ("\\server\share\x") or as a device path ("\\?\C:\x"); "\x" and
// "C:x" are relative to the current drive or to the drive's current folder. No
// operation touches the file system; both rule sets are available on every
// platform (the path plugin uses the native one).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::bridge::paths {

enum class Style { posix, windows };

// The rules of the platform the program is built for.
Style native_style();

inline constexpr std::string_view no_file_name_text = "the path {} has no file name";
inline constexpr std::string_view no_extension_text = "the path {} has no extension";

[[nodiscard]] bool is_absolute(std::string_view path, Style style);

// Collapses separators, drops "." and resolves ".." against the part before it
// (a ".." above the root is dropped; leading ones of a relative path stay). A
// trailing separator stays; an empty result is ".".
[[nodiscard]] std::string normalize(std::string_view path, Style style);

// The non-empty parts joined with the separator, then normalised; "." for none.
[[nodiscard]] std::string join(std::span<const std::string> paths, Style style);

// An absolute path: the parts taken from the last back to the first absolute one,
// then `cwd` (absolute) when none is, normalised, without a trailing separator.
[[nodiscard]] std::string resolve(std::span<const std::string> paths, std::string_view cwd, Style style);

// The path without its last part: its root for a root, "." for a single relative
// part. Trailing separators are ignored.
[[nodiscard]] std::string dirname(std::string_view path, Style style);

// The last part; without `ext` at its end when given (and the part is longer).
base::Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext, Style style);

// The last part's extension, without its dot ("html" for "a/index.html"). A name
// that only starts with a dot (".profile") or ends with one has none.
base::Result<std::string> extname(std::string_view path, Style style);

}  // namespace velquora::bridge::paths
