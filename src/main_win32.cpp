// The Windows entry of a GUI-subsystem program. The arguments come from the
// UTF-16 command line: the C runtime's argv is in the ANSI code page and loses
// what that cannot spell.

#include <windows.h>

#include <shellapi.h>

#include "app/run.hpp"
#include "base/wide_text.hpp"

int main()
{
    velquora::app::RunOptions options;
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments != nullptr) {
        // The first is the program itself.
        for (int i = 1; i < count; ++i) {
            options.arguments.push_back(velquora::base::to_utf8(arguments[i]));
        }
        ::LocalFree(arguments);
    }
    return velquora::app::run(options);
}
