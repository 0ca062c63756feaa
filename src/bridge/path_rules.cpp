/*
 * Paths are handled purely as text: parse() splits one into a prefix, a root flag and parts, the
 * public functions edit those pieces, and assemble() writes them back with the style's own
 * separator. The parts are views into the string that was parsed, so that string has to outlive
 * the Parsed value; only the prefix is copied. normalize(), join() and resolve() work out the
 * dots, while dirname(), basename() and extname() take the parts as written.
 */
#include "bridge/path_rules.hpp"

#include <algorithm>
#include <deque>
#include <vector>

#include "base/text_format.hpp"

namespace velquora::bridge::paths {
namespace {

// On POSIX a backslash is an ordinary character, so "a\b" is one part there and two on Windows.
bool is_sep(char c, Style style)
{
    return c == '/' || (style == Style::windows && c == '\\');
}

char separator(Style style)
{
    return style == Style::windows ? '\\' : '/';
}

bool is_drive_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A path taken apart: its prefix (Windows only: "C:", "\\server\share",
// "\\?\C:"), whether a root separator follows it, and its non-empty parts.
struct Parsed {
    // Built anew with "\" for the forms with two leading separators, so "//server/share" is held
    // as "\\server\share".
    std::string prefix;
    bool root = false;
    std::vector<std::string_view> parts;
    bool trailing = false;  // ends with a separator after at least one part
};

// The text up to the next separator, from `at`; `at` moves past it.
std::string_view next_part(std::string_view path, std::size_t& at, Style style)
{
    const auto start = at;
    // Stops on the separator and leaves it to the caller to step over.
    while (at < path.size() && !is_sep(path[at], style))
        ++at;
    return path.substr(start, at - start);
}

// On Windows "C:\a\\b\" gives the prefix "C:", a root, the parts "a" and "b" and trailing set;
// "C:a" has the same prefix but no root.
Parsed parse(std::string_view path, Style style)
{
    Parsed out;
    std::size_t at = 0;
    if (style == Style::windows) {
        const char sep = separator(style);
        if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':') {
            out.prefix = std::string(path.substr(0, 2));
            at = 2;
        } else if (path.size() >= 2 && is_sep(path[0], style) && is_sep(path[1], style)) {
            at = 2;
            // The mark counts only when it stands alone between separators or ends the path:
            // "\\.host\x" has the server ".host".
            if (path.size() >= 3 && (path[2] == '?' || path[2] == '.') &&
                (path.size() == 3 || is_sep(path[3], style))) {
                // A device path: "\\?\" and the device ("C:", "UNC", a volume).
                at = std::min<std::size_t>(path.size(), 4);
                const auto device = next_part(path, at, style);
                out.prefix = base::format("{}{}{}{}{}", sep, sep, path[2], sep, device);
            } else {
                const auto server = next_part(path, at, style);
                // With "\\server" alone `at` is already the end, and one step more would make
                // substr() throw.
                if (at < path.size())
                    ++at;
                const auto share = next_part(path, at, style);
                out.prefix = base::format("{}{}{}{}{}", sep, sep, server, sep, share);
            }
            // Both forms name a root of their own.
            out.root = true;
        }
    }
    if (at < path.size() && is_sep(path[at], style))
        out.root = true;
    while (at < path.size()) {
        while (at < path.size() && is_sep(path[at], style))
            ++at;
        // Empty only when the separators just skipped ended the path.
        if (const auto part = next_part(path, at, style); !part.empty())
            out.parts.push_back(part);
    }
    out.trailing = !out.parts.empty() && is_sep(path.back(), style);
    return out;
}

bool has_prefix_and_root(const Parsed& parsed, Style style)
{
    return style == Style::posix ? parsed.root : parsed.root && !parsed.prefix.empty();
}

// "." dropped, ".." resolved; at the root a ".." is dropped.
std::vector<std::string_view> resolve_dots(const std::vector<std::string_view>& parts, bool rooted)
{
    std::vector<std::string_view> out;
    for (const auto part : parts) {
        if (part == ".")
            continue;
        if (part == "..") {
            // Only a real name can be cancelled: "a/../../b" gives "../b" without a root and "b"
            // with one.
            if (!out.empty() && out.back() != "..")
                out.pop_back();
            else if (!rooted)
                out.push_back(part);
            continue;
        }
        out.push_back(part);
    }
    return out;
}

std::string assemble(const std::string& prefix, bool root, const std::vector<std::string_view>& parts,
                     Style style)
{
    const char sep = separator(style);
    std::string out = prefix;
    // Without a root nothing is put between the prefix and the first part, so "C:x" does not turn
    // into "C:\x".
    if (root)
        out += sep;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += sep;
        out += parts[i];
    }
    return out;
}

// Folds ASCII letters only, so "C:" matches "c:"; prefixes of different length are unequal.
bool same_prefix(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool is_absolute(std::string_view path, Style style)
{
    return has_prefix_and_root(parse(path, style), style);
}

std::string normalize(std::string_view path, Style style)
{
    const auto parsed = parse(path, style);
    const auto parts = resolve_dots(parsed.parts, parsed.root);
    auto out = assemble(parsed.prefix, parsed.root, parts, style);
    if (out.empty())
        return ".";
    // Tests the resolved parts, not the parsed ones: "/a/../" comes down to "/", and adding a
    // separator would make it "//".
    if (parsed.trailing && !parts.empty())
        out += separator(style);
    return out;
}

std::string join(std::span<const std::string> paths, Style style)
{
    std::string joined;
    for (const auto& path : paths) {
        // An empty last part would otherwise leave a trailing separator behind.
        if (path.empty())
            continue;
        if (!joined.empty())
            joined += separator(style);
        // A leading separator in a later part does not restart the path: "a" and "/b" give "a//b",
        // which normalises to "a/b".
        joined += path;
    }
    return normalize(joined, style);
}

std::string resolve(std::span<const std::string> paths, std::string_view cwd, Style style)
{
    // From the last part back to the first, then the current folder.
    std::vector<std::string_view> candidates(paths.rbegin(), paths.rend());
    candidates.emplace_back(cwd);
    std::string prefix;
    bool rooted = false;
    std::deque<std::string_view> parts;
    for (const auto candidate : candidates) {
        if (candidate.empty())
            continue;
        const auto parsed = parse(candidate, style);
        if (!parsed.prefix.empty()) {
            // Parts on another drive than the one found so far are not ours.
            if (!prefix.empty() && !same_prefix(prefix, parsed.prefix))
                continue;
            // A root was found without a drive, and this candidate supplies it: for "C:\x" then
            // "\y" the result is "C:\y", without the part "x".
            if (rooted && prefix.empty()) {
                prefix = parsed.prefix;
                break;
            }
        }
        // Rooted already: only the drive is still wanted.
        if (rooted)
            continue;
        if (prefix.empty())
            prefix = parsed.prefix;
        // Goes in front because the walk runs backwards: "a" and "../b" with `cwd` "/home" collect
        // home, a, .., b and end as "/home/b".
        parts.insert(parts.begin(), parsed.parts.begin(), parsed.parts.end());
        rooted = parsed.root;
        if (rooted && (style == Style::posix || !prefix.empty()))
            break;
    }
    // Both calls are told there is a root, so a ".." above the top is dropped and the result
    // starts at a root.
    const auto resolved = resolve_dots({parts.begin(), parts.end()}, true);
    return assemble(prefix, true, resolved, style);
}

std::string dirname(std::string_view path, Style style)
{
    auto parsed = parse(path, style);
    if (parsed.parts.empty()) {
        auto root = assemble(parsed.prefix, parsed.root, {}, style);
        return root.empty() ? "." : root;
    }
    parsed.parts.pop_back();
    // "C:x" does not end here: its prefix is kept and the answer is "C:".
    if (parsed.parts.empty() && !parsed.root && parsed.prefix.empty())
        return ".";
    return assemble(parsed.prefix, parsed.root, parsed.parts, style);
}

base::Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext, Style style)
{
    const auto parsed = parse(path, style);
    if (parsed.parts.empty())
        return base::fail(fmt::runtime(no_file_name_text), path);
    std::string_view name = parsed.parts.back();
    // The comparison is exact: with ".txt", "b.txt" gives "b", but "b.TXT" and a file named ".txt"
    // stay whole.
    if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
        name.remove_suffix(ext->size());
    return std::string(name);
}

base::Result<std::string> extname(std::string_view path, Style style)
{
    const auto parsed = parse(path, style);
    const std::string_view name = parsed.parts.empty() ? std::string_view() : parsed.parts.back();
    // The last dot counts, so "a.tar.gz" gives "gz"; a path without parts has an empty name, in
    // which no dot is found.
    const auto dot = name.rfind('.');
    if (name == ".." || dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return base::fail(fmt::runtime(no_extension_text), path);
    return std::string(name.substr(dot + 1));
}

}  // namespace velquora::bridge::paths
