/*
 * Reads the folder's access list and accepts it only if it is protected from inheritance and each
 * entry is an allow entry for the current user's SID. A failed system call at any step gives
 * false, so an unreadable folder never counts as private.
 */
#include <memory>
#include <vector>

#include <windows.h>

#include <aclapi.h>

#include "folder_access.hpp"

namespace velquora::test {
namespace {

struct LocalFree_ {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// The SID of the user this process runs as, in a buffer of its own.
std::vector<unsigned char> current_user_sid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    // The first query has no buffer and only reports the size needed; the second one fills the
    // buffer.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool ok = ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0;
    ::CloseHandle(token);
    if (!ok) {
        return {};
    }
    // This pointer leads into the local buffer, so the SID's bytes are copied out before
    // returning.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* first = static_cast<unsigned char*>(sid);
    return {first, first + ::GetLengthSid(sid)};
}

}  // namespace

bool only_owner_may_enter(const std::filesystem::path& folder)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(folder.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // The access list lies inside the descriptor, which must therefore live until the loop is
    // done.
    const std::unique_ptr<void, LocalFree_> owned(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // A null list grants access to everyone.
    if (dacl == nullptr || !::GetSecurityDescriptorControl(descriptor, &control, &revision) ||
        (control & SE_DACL_PROTECTED) == 0) {
        return false;
    }
    std::vector<unsigned char> user = current_user_sid();
    // An empty list admits nobody, not even the owner.
    if (user.empty() || dacl->AceCount == 0) {
        return false;
    }
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) {
            return false;
        }
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            return false;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (!::EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), user.data())) {
            return false;
        }
    }
    return true;
}

}  // namespace velquora::test
