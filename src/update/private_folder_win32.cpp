// Private folders on Windows: CreateDirectoryW with an access list of one entry, the
// current user's, marked protected so that nothing is inherited from the parent
// (whose list may admit others), and passed on to the installer files inside.

#include <array>
#include <system_error>
#include <vector>

#include <windows.h>

#include "base/os_random.hpp"
#include "base/wide_text.hpp"
#include "update/private_folder.hpp"

namespace velquora::update {
namespace {

std::string last_error_text()
{
    return std::system_category().message(static_cast<int>(::GetLastError()));
}

// The process's user SID, copied out of the token's information.
base::Result<std::vector<unsigned char>> current_user_sid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return base::fail("Cannot read the current user: {}", last_error_text());
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> information(size);
    const bool read = ::GetTokenInformation(token, TokenUser, information.data(), size, &size) != 0;
    ::CloseHandle(token);
    if (!read) {
        return base::fail("Cannot read the current user: {}", last_error_text());
    }
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid;
    const auto* first = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(first, first + ::GetLengthSid(sid));
}

}  // namespace

base::Result<base::Path> create_private_folder(const base::Path& parent, std::string_view prefix)
{
    auto sid = current_user_sid();
    if (!sid) {
        return std::unexpected(sid.error());
    }
    // DWORD elements keep the list aligned as the system requires.
    const DWORD acl_size = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid->size());
    std::vector<DWORD> acl_buffer((acl_size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* acl = reinterpret_cast<ACL*>(acl_buffer.data());
    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                 FILE_ALL_ACCESS, sid->data()) ||
        !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return base::fail("Cannot describe a private folder: {}", last_error_text());
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};

    // Creating the folder is atomic and fails on an existing name, which is then redrawn.
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::array<std::byte, 6> random{};
        if (auto filled = base::fill_random(random); !filled) {
            return std::unexpected(filled.error());
        }
        std::string name(prefix);
        for (const std::byte b : random) {
            // 256 is not a multiple of 62: the first letters come up slightly more often,
            // which costs a fraction of a bit of the name's 35.
            name += letters[static_cast<std::size_t>(b) % letters.size()];
        }
        const base::Path folder = parent / base::Path(name);
        if (::CreateDirectoryW(base::to_wide(folder.utf8()).c_str(), &attributes)) {
            return folder;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            return base::fail("Could not create a new folder in {}: {}", parent.utf8(), last_error_text());
        }
    }
    return base::fail("Could not create a new folder in {}", parent.utf8());
}

}  // namespace velquora::update
