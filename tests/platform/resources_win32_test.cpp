// The program's resources as the system reads them from the executable: the version
// information that Explorer shows and the manifest the loader applies.

#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "base/wide_text.hpp"

namespace velquora::platform::win32 {
namespace {

using base::to_utf8;

// The null module means the running executable. The call returns the length without the
// terminator, so resizing to it trims the unused buffer, and a failure, which returns 0, gives an
// empty path.
std::wstring own_path()
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// Resource type 24 is RT_MANIFEST. The data has no terminator, so the string is built from the
// resource's size rather than read as a C string. A missing manifest gives an empty string.
std::string manifest_text()
{
    HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = ::LoadResource(nullptr, found);
    const auto* bytes = static_cast<const char*>(::LockResource(loaded));
    return {bytes, ::SizeofResource(nullptr, found)};
}

TEST(Win32Resources, VersionInformationNamesTheProductAndVersion)
{
    const std::wstring path = own_path();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    // The queries below return pointers into `info` rather than copies, so that buffer must
    // outlive them.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(version, VELQUORA_VERSION);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::pair<const wchar_t*, std::string> strings[] = {
        {L"ProductName", "Velquora Desktop App"},
        {L"FileDescription", "Velquora Desktop App"},
        {L"ProductVersion", std::string(VELQUORA_VERSION) + ".0"},
        {L"OriginalFilename", "velquora.exe"},
    };
    for (const auto& [name, expected] : strings) {
        wchar_t* value = nullptr;
        // String values sit under a table named by language and code page in hex, here 0409 and
        // 04B0; a resource compiled under another pair would not be found.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        ASSERT_TRUE(::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
            << to_utf8(name);
        EXPECT_EQ(to_utf8(std::wstring_view(value, length > 0 ? length - 1 : 0)), expected) << to_utf8(name);
    }
}

TEST(Win32Resources, ManifestAsksForControlsV6PerMonitorDpiUtf8AndWindows10)
{
    const std::string manifest = manifest_text();
    ASSERT_FALSE(manifest.empty());
    // These are plain substring searches, so the attribute order, quoting and spacing in the
    // manifest source matter as well as the values.
    for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                             ">PerMonitorV2</dpiAwareness>", ">true/pm</dpiAware>", ">UTF-8</activeCodePage>",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "level=\"asInvoker\""}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

TEST(Win32Resources, CarriesTheProgramIcon)
{
    EXPECT_NE(::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr);  // RT_GROUP_ICON
    // Finding the group only shows that the directory exists; loading also makes the system pick
    // and build a 32x32 picture. Without LR_SHARED the handle belongs to the caller, hence the
    // DestroyIcon.
    HICON icon = static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    ::DestroyIcon(icon);
}

}  // namespace
}  // namespace velquora::platform::win32
