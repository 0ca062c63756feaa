// The file-system operations through the wide Win32 calls, so that the C++
// library's filesystem code stays out of the program (see base/path.hpp).

#include <system_error>

#include <windows.h>

#include "base/file_system.hpp"
#include "base/wide_text.hpp"

namespace velquora::base {
namespace {

std::unexpected<Error> last_failure()
{
    return fail(std::system_category().message(static_cast<int>(::GetLastError())));
}

std::wstring wide(const Path& path)
{
    return to_wide(path.utf8());
}

// A wide text filled by a call that answers with the length it needs when the
// buffer is too small (GetCurrentDirectoryW, GetFullPathNameW and the like).
template <typename Call> Result<std::wstring> grown_text(Call call)
{
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(static_cast<DWORD>(text.size()), text.data());
        if (length == 0)
            return last_failure();
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length);
    }
}

bool is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// A handle on what is at the path, for its metadata only; links are followed.
HANDLE open_for_metadata(const std::wstring& native)
{
    return ::CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Calls visit(name, attributes) for each entry of the folder but "." and "..", in
// the system's listing order, until visit fails.
template <typename Visit> Result<void> each_entry(const std::wstring& folder, Visit visit)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? Result<void>() : last_failure();
    Result<void> visited;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            visited = visit(name, found.dwFileAttributes);
    } while (visited && ::FindNextFileW(search, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (!visited)
        return visited;
    if (error != ERROR_NO_MORE_FILES) {
        ::SetLastError(error);
        return last_failure();
    }
    return {};
}

struct Status {
    DWORD attributes = 0;
    std::uint64_t size = 0;
};

// What is at the path, following links as the standard's status() does. The path
// is only looked up, never opened, unless it is a link: opening a pipe's name
// would connect to it.
bool status_of(const Path& path, Status& status)
{
    const std::wstring native = wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data))
        return false;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        status = {data.dwFileAttributes,
                  (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
        return true;
    }
    // A link: its target's attributes, read through a handle opened on it.
    const HANDLE handle = open_for_metadata(native);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool read = ::GetFileInformationByHandle(handle, &information) != 0;
    ::CloseHandle(handle);
    if (read)
        status = {information.dwFileAttributes,
                  (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow};
    return read;
}

Result<void> remove_tree(const std::wstring& path, DWORD attributes)
{
    // A link (a symbolic link or a junction) goes itself; what it points to stays.
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link) {
        auto emptied = each_entry(path, [&](std::wstring_view name, DWORD entry_attributes) {
            return remove_tree(path + L"\\" + std::wstring(name), entry_attributes);
        });
        if (!emptied)
            return emptied;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!(folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str())))
        return last_failure();
    return {};
}

}  // namespace

Result<Path> current_folder()
{
    auto text = grown_text([](DWORD size, wchar_t* buffer) { return ::GetCurrentDirectoryW(size, buffer); });
    if (!text)
        return std::unexpected(text.error());
    std::string utf8 = to_utf8(*text);
    if (to_wide(utf8) != *text)
        return fail(std::string(current_folder_not_unicode_text));
    return Path(std::move(utf8));
}

Result<Path> temp_folder()
{
    auto text = grown_text([](DWORD size, wchar_t* buffer) { return ::GetTempPathW(size, buffer); });
    if (!text)
        return std::unexpected(text.error());
    // GetTempPathW ends the folder with a separator; no other folder here does.
    if (text->size() > 3 && is_separator(text->back()))
        text->pop_back();
    return Path(to_utf8(*text));
}

Result<void> create_folders(const Path& folder)
{
    if (folder.empty() || is_folder(folder))
        return {};
    const Path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto made = create_folders(parent); !made)
            return made;
    }
    if (::CreateDirectoryW(wide(folder).c_str(), nullptr))
        return {};
    // Made meanwhile by someone else, or a name ending in a separator already made.
    if (::GetLastError() == ERROR_ALREADY_EXISTS && is_folder(folder))
        return {};
    return last_failure();
}

Result<void> rename_file(const Path& from, const Path& to)
{
    if (!::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return last_failure();
    return {};
}

Result<void> remove_all(const Path& path)
{
    const std::wstring native = wide(path);
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return last_failure();
    }
    return remove_tree(native, attributes);
}

bool is_regular_file(const Path& path)
{
    Status status;
    return status_of(path, status) &&
           (status.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool is_folder(const Path& path)
{
    Status status;
    return status_of(path, status) && (status.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<std::uint64_t> file_size(const Path& path)
{
    Status status;
    if (!status_of(path, status))
        return last_failure();
    if ((status.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return fail(std::make_error_code(std::errc::is_a_directory).message());
    return status.size;
}

Result<std::vector<FolderEntry>> list_folder(const Path& folder)
{
    std::vector<FolderEntry> entries;
    auto listed = each_entry(wide(folder), [&](std::wstring_view name, DWORD attributes) {
        FolderEntry entry{folder / Path(to_utf8(name))};
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.regular_file =
            link ? is_regular_file(entry.path) : (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        entries.push_back(std::move(entry));
        return Result<void>();
    });
    if (!listed)
        return std::unexpected(listed.error());
    return entries;
}

Result<Path> canonical(const Path& path)
{
    const HANDLE handle = open_for_metadata(wide(path));
    if (handle == INVALID_HANDLE_VALUE)
        return last_failure();
    auto text = grown_text([handle](DWORD size, wchar_t* buffer) {
        return ::GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    ::CloseHandle(handle);
    if (!text)
        return std::unexpected(text.error());
    // The answer is a device path: "\\?\C:\x" for a drive, "\\?\UNC\server\x" for
    // a share. The familiar forms are what users and the shell expect.
    std::wstring_view result = *text;
    if (result.starts_with(L"\\\\?\\UNC\\"))
        return Path("\\\\" + to_utf8(result.substr(8)));
    if (result.starts_with(L"\\\\?\\") && result.size() >= 6 && result[5] == L':')
        result.remove_prefix(4);
    return Path(to_utf8(result));
}

}  // namespace velquora::base
