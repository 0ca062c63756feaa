// On Linux the C++ library's filesystem code costs nothing worth saving, so the
// operations wrap it; paths are bytes here.

#include <filesystem>
#include <system_error>

#include "base/file_system.hpp"

namespace velquora::base {
namespace {

namespace fs = std::filesystem;

fs::path native(const Path& path)
{
    return fs::path(path.utf8());
}

// On POSIX the native form is a plain byte string, so the name comes back without conversion.
Path ours(const fs::path& path)
{
    return Path(path.native());
}

std::unexpected<Error> failure(const std::error_code& error)
{
    return fail(error.message());
}

}  // namespace

Result<Path> current_folder()
{
    std::error_code error;
    auto folder = fs::current_path(error);
    if (error)
        return failure(error);
    return ours(folder);
}

Result<Path> temp_folder()
{
    std::error_code error;
    auto folder = fs::temp_directory_path(error);
    if (error)
        return failure(error);
    return ours(folder);
}

Result<void> create_folders(const Path& folder)
{
    std::error_code error;
    // The returned bool is ignored: it is false for a folder that already exists, which is no
    // error here.
    fs::create_directories(native(folder), error);
    if (error)
        return failure(error);
    return {};
}

Result<void> rename_file(const Path& from, const Path& to)
{
    std::error_code error;
    fs::rename(native(from), native(to), error);
    if (error)
        return failure(error);
    return {};
}

Result<void> remove_all(const Path& path)
{
    std::error_code error;
    // The library reports a missing path as zero removals with no error, so it passes as success.
    fs::remove_all(native(path), error);
    if (error)
        return failure(error);
    return {};
}

bool is_regular_file(const Path& path)
{
    std::error_code error;
    // The error code is there to keep the call from throwing; a failed lookup simply answers
    // false.
    return fs::is_regular_file(native(path), error);
}

bool is_folder(const Path& path)
{
    std::error_code error;
    return fs::is_directory(native(path), error);
}

Result<std::uint64_t> file_size(const Path& path)
{
    std::error_code error;
    // On failure the library returns the largest value of its type, so the size means nothing
    // until the error is checked.
    const auto size = fs::file_size(native(path), error);
    if (error)
        return failure(error);
    return size;
}

Result<std::vector<FolderEntry>> list_folder(const Path& folder)
{
    std::error_code error;
    std::vector<FolderEntry> entries;
    // A failed open or a failed step sets error and ends the loop. The test after it then discards
    // the entries gathered so far, so a caller never gets a partial listing as success.
    for (fs::directory_iterator it(native(folder), error), end; !error && it != end; it.increment(error)) {
        // Kept apart from error so that one entry whose type cannot be read is listed as not
        // regular, rather than ending the whole listing.
        std::error_code ignored;
        entries.push_back({ours(it->path()), it->is_regular_file(ignored)});
    }
    if (error)
        return failure(error);
    return entries;
}

Result<Path> canonical(const Path& path)
{
    std::error_code error;
    auto resolved = fs::canonical(native(path), error);
    if (error)
        return failure(error);
    return ours(resolved);
}

}  // namespace velquora::base
