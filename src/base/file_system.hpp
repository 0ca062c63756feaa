#pragma once
// The file-system operations the program needs, on base::Path. Failures carry the
// system's reason alone; callers say which path.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/path.hpp"

namespace velquora::base {

inline constexpr std::string_view current_folder_not_unicode_text =
    "the current folder's name is not valid Unicode";

// The process's current folder. On Windows a name whose UTF-16 does not come back
// whole from UTF-8 (an unpaired surrogate) is refused with the text above; on
// POSIX the name is its bytes, UTF-8 or not.
Result<Path> current_folder();

// The system's folder for temporary files (TMPDIR or /tmp; GetTempPathW).
Result<Path> temp_folder();

// The folder and every missing folder above it; an existing folder is success.
Result<void> create_folders(const Path& folder);

// Moves `from` to `to`, replacing a file already there.
Result<void> rename_file(const Path& from, const Path& to);

// The file, or the folder with everything in it; links are removed, never
// followed. A missing path is success.
Result<void> remove_all(const Path& path);

// What is at the path, following links; false where nothing is or it cannot be read.
[[nodiscard]] bool is_regular_file(const Path& path);
[[nodiscard]] bool is_folder(const Path& path);

// The size in bytes of the regular file.
Result<std::uint64_t> file_size(const Path& path);

struct FolderEntry {
    Path path;
    bool regular_file = false;  // a regular file, links followed
};

// The folder's entries in the system's listing order, without "." and "..".
Result<std::vector<FolderEntry>> list_folder(const Path& folder);

// The absolute path with every link resolved; the path must exist.
Result<Path> canonical(const Path& path);

}  // namespace velquora::base
