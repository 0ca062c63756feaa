// registry_dump.exe KEY...
//
// Prints the values of each key under HKEY_CURRENT_USER exactly as stored, one line
// per value: key, value name ("" for the default value), type number and the data
// bytes in hexadecimal (so a string's terminating zero shows). The first line is
// LOCALAPPDATA, to which installed paths are relative. Status 1 when a key is
// missing.

#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>

#include "base/wide_text.hpp"

int main()
{
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    wchar_t local[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    std::printf("LOCALAPPDATA\t%s\n", velquora::base::to_utf8(local).c_str());
    int status = 0;
    for (int i = 1; i < count; ++i) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, arguments[i], 0, KEY_READ, &key) != ERROR_SUCCESS) {
            std::printf("missing\t%s\n", velquora::base::to_utf8(arguments[i]).c_str());
            status = 1;
            continue;
        }
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD name_length = 256;
            DWORD type = 0;
            std::vector<unsigned char> data(4096);
            auto data_length = static_cast<DWORD>(data.size());
            if (::RegEnumValueW(key, index, name, &name_length, nullptr, &type, data.data(), &data_length) !=
                ERROR_SUCCESS) {
                break;
            }
            std::string hex;
            for (DWORD b = 0; b < data_length; ++b) {
                char pair[3];
                std::snprintf(pair, sizeof pair, "%02x", data[b]);
                hex += pair;
            }
            std::printf("%s\t%s\t%lu\t%s\n", velquora::base::to_utf8(arguments[i]).c_str(),
                        velquora::base::to_utf8(std::wstring(name, name_length)).c_str(), type, hex.c_str());
        }
        ::RegCloseKey(key);
    }
    ::LocalFree(arguments);
    return status;
}
