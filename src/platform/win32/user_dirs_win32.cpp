// The user's folders through SHGetKnownFolderPath, which follows folder
// redirection and policies, and the system's temporary folder (GetTempPathW).
// Windows has no per-user font, runtime or executable folder of that kind.

#include <memory>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <fmt/core.h>

#include "base/file_system.hpp"
#include "base/wide_text.hpp"
#include "platform/user_dirs.hpp"

namespace velquora::platform {
namespace {

// Deleter for strings the shell takes from the COM task allocator, which delete and free must not
// be given.
struct TaskMemFree {
    void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

base::Result<base::Path> known_folder(REFKNOWNFOLDERID id, UserDir dir)
{
    wchar_t* raw = nullptr;
    // The null token means the current user. With the default flags, a folder that does not exist
    // makes the call fail.
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    // The string is the caller's to free even when the call fails.
    const std::unique_ptr<wchar_t, TaskMemFree> path(raw);
    // An empty path counts as a failure too, so a success carries some text.
    if (FAILED(result) || path == nullptr || path.get()[0] == L'\0')
        return base::fail(fmt::runtime(no_user_dir_text), user_dir_name(dir));
    return base::Path(base::to_utf8(path.get()));
}

base::Result<base::Path> temp_folder()
{
    auto folder = base::temp_folder();
    // The original reason is replaced by the message the known folders give, so that a failure
    // reads alike whichever folder was asked for.
    if (!folder)
        return base::fail(fmt::runtime(no_user_dir_text), user_dir_name(UserDir::temp));
    return folder;
}

}  // namespace

base::Result<base::Path> user_dir(UserDir dir)
{
    switch (dir) {
    case UserDir::audio:
        return known_folder(FOLDERID_Music, dir);
    // Cache and local data share the folder that stays on this machine, config and data the
    // roaming one; whoever needs them apart must add a subfolder.
    case UserDir::cache:
    case UserDir::local_data:
        return known_folder(FOLDERID_LocalAppData, dir);
    case UserDir::config:
    case UserDir::data:
        return known_folder(FOLDERID_RoamingAppData, dir);
    case UserDir::document:
        return known_folder(FOLDERID_Documents, dir);
    case UserDir::download:
        return known_folder(FOLDERID_Downloads, dir);
    case UserDir::picture:
        return known_folder(FOLDERID_Pictures, dir);
    case UserDir::public_share:
        return known_folder(FOLDERID_Public, dir);
    case UserDir::video:
        return known_folder(FOLDERID_Videos, dir);
    case UserDir::desktop:
        return known_folder(FOLDERID_Desktop, dir);
    case UserDir::template_files:
        return known_folder(FOLDERID_Templates, dir);
    case UserDir::home:
        return known_folder(FOLDERID_Profile, dir);
    case UserDir::temp:
        return temp_folder();
    // Listed instead of a default label, so that a compiler can warn when a new enumerator is left
    // out; these fall through to the failure below.
    case UserDir::font:
    case UserDir::runtime:
    case UserDir::executable:
        break;
    }
    return base::fail(fmt::runtime(no_user_dir_text), user_dir_name(dir));
}

}  // namespace velquora::platform
