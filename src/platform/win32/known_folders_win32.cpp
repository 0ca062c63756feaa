// The user's folders through SHGetKnownFolderPath, which follows redirections and
// policies that environment variables do not.

#include <memory>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "base/wide_text.hpp"
#include "platform/win32/os_services.hpp"

namespace velquora::platform::win32 {
namespace {

struct TaskMemFree {
    void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

}  // namespace

base::Result<UserFolders> user_folders()
{
    wchar_t* raw = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
    // The string is the caller's to free even when the call fails.
    const std::unique_ptr<wchar_t, TaskMemFree> path(raw);
    if (FAILED(result) || path == nullptr) {
        return base::fail("the local application data folder is unknown (error 0x{:08X})",
                          static_cast<unsigned long>(result));
    }
    const base::Path folder(base::to_utf8(path.get()));
    return UserFolders{folder, folder};
}

}  // namespace velquora::platform::win32
