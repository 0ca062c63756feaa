// Opening on Windows: ShellExecuteExW for default handlers and named programs,
// SHOpenFolderAndSelectItems for files shown selected in Explorer.

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "base/wide_text.hpp"
#include "desktop/opener.hpp"
#include "desktop/program_path.hpp"

namespace velquora::desktop {
namespace {

// A mismatch stops the build, because the shell tells which layout it was given from the size in
// cbSize.
static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the shell's request record of 64-bit Windows");

// ShellExecuteExW's "file not found" as an HRESULT.
constexpr HRESULT file_not_found = static_cast<HRESULT>(0x80070002);

// Call straight after the failing function: any further system call may overwrite the thread's
// error code.
base::Error last_error()
{
    return base::Error(std::system_category().message(static_cast<int>(::GetLastError())));
}

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path, or a URL,
// would pass as a folder.
bool is_folder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

base::Result<void> shell_execute(const wchar_t* verb, const std::wstring& file,
                                 const std::wstring* parameters)
{
    // The braces zero the members not set below. The strings are only borrowed, so `file` and
    // `parameters` must outlive the call. A null verb asks for the file type's default action.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.lpParameters = parameters != nullptr ? parameters->c_str() : nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info))
        return std::unexpected(last_error());
    return {};
}

// One argument as the C runtime's command-line parser reads it back: quoted, with
// quotes and the backslashes before them escaped, so that a URL holding spaces or
// quotes stays a single argument.
std::wstring quoted_argument(const std::wstring& argument)
{
    // Backslashes are counted and held back, since their meaning depends on what follows: before
    // an ordinary character they stay as they are, before a quote they are doubled and one more
    // escapes the quote. So a\"b, with one backslash, becomes "a\\\"b" with three.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

class ComApartment {
  public:
    // CoInitializeEx also succeeds when the thread is already in such an apartment, and each
    // success needs its own CoUninitialize. A refusal, as for a thread in another mode, must not
    // be balanced.
    ComApartment() : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment()
    {
        if (initialised_)
            ::CoUninitialize();
    }

  private:
    bool initialised_;
};

struct ItemList {
    explicit ItemList(PIDLIST_ABSOLUTE list) : list(list) {}
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    // The source is left null, so the list is freed once, by its last owner.
    ItemList(ItemList&& other) noexcept : list(std::exchange(other.list, nullptr)) {}
    ~ItemList()
    {
        if (list != nullptr)
            ::ILFree(list);
    }
    PIDLIST_ABSOLUTE list;
};

base::Result<ItemList> item_list(const base::Path& path)
{
    const std::wstring text = base::to_wide(without_long_path_prefix(path.utf8()));
    PIDLIST_ABSOLUTE list = ::ILCreateFromPathW(text.c_str());
    if (list == nullptr)
        return base::fail("Failed to convert path '{}' to ITEMIDLIST", base::to_utf8(text));
    return ItemList(list);
}

}  // namespace

base::Result<void> open_with_default(std::string_view target)
{
    const std::wstring file = base::to_wide(target);
    return shell_execute(is_folder(file) ? L"explore" : nullptr, file, nullptr);
}

base::Result<void> open_with_program(std::string_view program, std::string_view target)
{
    // Kept in a named variable because shell_execute takes its address. The program needs no
    // quoting, as it travels in a field of its own.
    const std::wstring parameters = quoted_argument(base::to_wide(target));
    return shell_execute(nullptr, base::to_wide(program), &parameters);
}

base::Result<void> reveal_in_file_manager(std::span<const RevealGroup> groups)
{
    // Declared before the item lists, so that it is destroyed after them.
    const ComApartment apartment;
    for (const auto& group : groups) {
        auto folder = item_list(group.folder);
        // A path that cannot be converted ends the whole call, so later groups are not shown
        // either.
        if (!folder)
            return std::unexpected(folder.error());
        std::vector<ItemList> items;
        std::vector<PCUITEMID_CHILD> children;
        for (const auto& path : group.items) {
            auto item = item_list(path);
            if (!item)
                return std::unexpected(item.error());
            // `children` holds bare pointers owned by `items`. The move on the next line hands
            // over the same pointer, so the entry stays valid, also when the vector grows, until
            // this group is done.
            children.push_back(reinterpret_cast<PCUITEMID_CHILD>(item->list));
            items.push_back(std::move(*item));
        }
        const HRESULT shown = ::SHOpenFolderAndSelectItems(folder->list, static_cast<UINT>(children.size()),
                                                           children.data(), 0);
        if (shown == file_not_found) {
            const std::wstring path = base::to_wide(without_long_path_prefix(group.folder.utf8()));
            if (auto opened = shell_execute(is_folder(path) ? L"explore" : nullptr, path, nullptr); !opened)
                return opened;
        }
        // Other failures leave this folder unshown; the next one is still tried.
    }
    return {};
}

}  // namespace velquora::desktop
