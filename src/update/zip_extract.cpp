/*
 * Unpacks an archive in two passes. The first goes through the whole directory and refuses links,
 * escaping names and an excessive total before anything is written; the second creates folders and
 * files, streaming each entry through one shared buffer. The two passes are tied by index:
 * targets[i] is the checked path of entry i. A failure in the second pass, such as a bad CRC,
 * leaves the files already finished in the folder.
 */
#include "update/zip_extract.hpp"

#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "base/file_system.hpp"
#include "update/zip_archive.hpp"

namespace velquora::update {
namespace {

using base::fail;
using base::Result;

// The entry's path below the folder, or an error when it would escape it.
Result<base::Path> safe_relative_path(std::string_view name)
{
    // Both separators count on every platform, so a leading backslash is refused outside Windows
    // too.
    if (name.empty() || name.front() == '/' || name.front() == '\\') {
        return fail("The update archive holds an entry with an absolute path: {}", name);
    }
    base::Path relative;
    std::size_t start = 0;
    // With <= a last part that is empty or ends the name is handled as well; start then becomes
    // size + 1 and the loop ends.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            return fail("The update archive holds an entry outside its folder: {}", name);
        }
        if (part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos) {
            return fail("The update archive holds an entry with a drive or stream name: {}", name);
        }
        // Empty and "." parts add nothing: "a//./b/" becomes a/b.
        if (!part.empty() && part != ".") {
            relative /= base::Path(part);
        }
        start = end + 1;
    }
    return relative;
}

}  // namespace

Result<void> extract_zip(std::span<const std::uint8_t> bytes, const base::Path& folder,
                         const ZipLimits& limits)
{
    auto entries = read_zip_directory(bytes, limits.max_entries);
    if (!entries) {
        return std::unexpected(entries.error());
    }

    // Every name and the whole size are checked before anything is written; the
    // reader holds each entry to the size it declares.
    std::vector<base::Path> targets;
    targets.reserve(entries->size());
    std::uint64_t total = 0;
    for (const ZipEntry& entry : *entries) {
        if (entry.is_unix_symlink) {
            return fail("The update archive holds a symbolic link, which is not allowed: {}", entry.name);
        }
        auto relative = safe_relative_path(entry.name);
        if (!relative) {
            return std::unexpected(relative.error());
        }
        targets.push_back(std::move(*relative));
        // total never exceeds the limit, so the subtraction cannot wrap, whereas adding first
        // could. With a limit of 100 and 70 used, an entry of 40 is refused because 40 > 30.
        if (entry.size > limits.max_total_bytes - total) {
            return fail("The update archive unpacks to more than {} bytes", limits.max_total_bytes);
        }
        total += entry.size;
    }

    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const ZipEntry& entry = (*entries)[i];
        const base::Path target = folder / targets[i];
        const bool directory = entry.name.ends_with('/') || entry.name.ends_with('\\');
        // A file's parent is created as well, since an archive need not list its folders or list
        // them first.
        if (auto made = base::create_folders(directory ? target : target.parent_path()); !made) {
            return made;
        }
        if (directory) {
            continue;
        }
        auto out = base::FileWriter::create(target);
        if (!out) {
            return fail("{}: {}", out.error().text(), target.utf8());
        }
        ZipEntryReader reader(bytes, entry);
        for (;;) {
            const auto n = reader.read(buffer);
            if (!n) {
                return std::unexpected(n.error());
            }
            // 0 comes after the size and CRC-32 checks, so the file is closed as complete only
            // when its content matched.
            if (*n == 0) {
                break;
            }
            if (auto wrote = out->write(std::span(buffer).first(*n)); !wrote) {
                return fail("{}: {}", wrote.error().text(), target.utf8());
            }
        }
        if (auto closed = out->close(); !closed) {
            return fail("{}: {}", closed.error().text(), target.utf8());
        }
    }
    return {};
}

}  // namespace velquora::update
