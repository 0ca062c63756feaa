// window_text.exe TITLE [SECONDS]
//
// Waits up to SECONDS (default 10) for a visible top-level window titled TITLE and
// prints what a screen reader would read from it, as UTF-8 lines: the window's own
// class and text, then every descendant's, each as "class<TAB>text" (line breaks in
// texts as \n). Exit status 0 when found, 1 when not.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <windows.h>

#include <shellapi.h>

#include "base/wide_text.hpp"

namespace {

using velquora::base::to_utf8;

void print_window(HWND window)
{
    wchar_t class_name[256] = {};
    ::GetClassNameW(window, class_name, 256);
    const auto length = static_cast<std::size_t>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<std::size_t>(::SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                                        reinterpret_cast<LPARAM>(text.data()))));
    std::string line = to_utf8(class_name) + "\t";
    for (const char c : to_utf8(text)) {
        if (c == '\n') {
            line += "\\n";
        } else if (c != '\r') {
            line += c;
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

BOOL CALLBACK print_child(HWND child, LPARAM)
{
    print_window(child);
    return TRUE;
}

}  // namespace

int main()
{
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2) {
        std::fputs("usage: window_text.exe TITLE [SECONDS]\n", stderr);
        return 2;
    }
    const std::wstring title = arguments[1];
    const int seconds = count > 2 ? std::stoi(arguments[2]) : 10;
    ::LocalFree(arguments);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        HWND window = ::FindWindowW(nullptr, title.c_str());
        if (window != nullptr && ::IsWindowVisible(window) != FALSE) {
            print_window(window);
            ::EnumChildWindows(window, &print_child, 0);
            std::fflush(stdout);
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
