#include "base/path.hpp"

#include "base/path_rules.hpp"

namespace velquora::base {
namespace {

bool separator(char c)
{
    return c == '/' || (path_rules::windows && c == '\\');
}

// The length of the root name at the start of `text`, Windows only: a drive ("C:")
// or two separators with the server or device name ("\\server", "\\?").
std::size_t root_name_length(std::string_view text)
{
    if (!path_rules::windows)
        return 0;
    if (text.size() >= 2 && text[1] == ':')
        return 2;
    if (text.size() >= 2 && separator(text[0]) && separator(text[1])) {
        std::size_t end = 2;
        while (end < text.size() && !separator(text[end]))
            ++end;
        return end;
    }
    return 0;
}

// The length of the whole root: the root name and the separator after it.
std::size_t root_length(std::string_view text)
{
    const std::size_t name = root_name_length(text);
    return name < text.size() && separator(text[name]) ? name + 1 : name;
}

// Where the last part starts.
std::size_t last_part(std::string_view text)
{
    const std::size_t root = root_length(text);
    std::size_t start = text.size();
    while (start > root && !separator(text[start - 1]))
        --start;
    return start;
}

}  // namespace

Path Path::operator/(const Path& part) const
{
    Path joined = *this;
    joined /= part;
    return joined;
}

Path& Path::operator/=(const Path& part)
{
    // As the standard library joins: a part with a root name of its own replaces
    // the path; a part that starts at a root directory ("\x" on Windows) keeps
    // only the path's root name ("C:").
    const std::string_view other = part.text_;
    const std::size_t other_name = root_name_length(other);
    if (text_.empty() || part.is_absolute() ||
        (other_name > 0 &&
         other.substr(0, other_name) != std::string_view(text_).substr(0, root_name_length(text_)))) {
        text_ = part.text_;
        return *this;
    }
    if (other_name < other.size() && separator(other[other_name])) {
        text_.resize(root_name_length(text_));
        text_ += other.substr(other_name);
        return *this;
    }
    // A drive alone ("C:") takes a part as relative to its current folder.
    const bool drive_alone = path_rules::windows && text_.size() == 2 && text_[1] == ':';
    if (!separator(text_.back()) && !drive_alone)
        text_ += path_rules::preferred_separator;
    text_ += other.substr(other_name);
    return *this;
}

Path Path::filename() const
{
    return Path(std::string_view(text_).substr(last_part(text_)));
}

Path Path::parent_path() const
{
    const std::string_view text = text_;
    const std::size_t root = root_length(text);
    // With a trailing separator the last part is empty, and the parent is the
    // path without that separator.
    std::size_t end = last_part(text);
    while (end > root && separator(text[end - 1]))
        --end;
    return Path(text.substr(0, end));
}

std::string Path::extension() const
{
    const std::string_view name = std::string_view(text_).substr(last_part(text_));
    if (name == "." || name == "..")
        return {};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(name.substr(dot));
}

bool Path::is_absolute() const
{
    const std::string_view text = text_;
    if (!path_rules::windows)
        return !text.empty() && text[0] == '/';
    // "C:\x", "\\server\share", "\\?\C:\x"; not "\x" nor "C:x", which depend on
    // the current drive or its current folder.
    if (text.size() >= 3 && text[1] == ':')
        return separator(text[2]);
    return text.size() >= 2 && separator(text[0]) && separator(text[1]);
}

}  // namespace velquora::base
