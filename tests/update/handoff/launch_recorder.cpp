// Stands in for msiexec.exe, or is itself the executable installer, in the hand-off
// tests: writes the program's own path and the command line it was given, as the
// two lines of the file named by VELQUORA_LAUNCH_RECORD, then ends.

#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                             0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                          nullptr);
    return out;
}

}  // namespace

int main()
{
    wchar_t target[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"VELQUORA_LAUNCH_RECORD", target, MAX_PATH) == 0) {
        return 2;
    }
    wchar_t own[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::string text = utf8(own) + "\n" + utf8(::GetCommandLineW()) + "\n";
    // Written beside the target and moved into place, so a reader never sees half of it.
    const std::wstring partial = std::wstring(target) + L".part";
    HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 3;
    }
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    return ::MoveFileExW(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
