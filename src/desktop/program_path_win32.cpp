/*
 * Asks Windows for the running executable's path, doubling the buffer until it fits, and returns
 * it as UTF-8 without the long-path prefix where possible.
 */
#include <string>
#include <system_error>

#include <windows.h>

#include "base/wide_text.hpp"
#include "desktop/program_path.hpp"

namespace velquora::desktop {

base::Result<std::string> program_path()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return base::fail("Cannot find the program's path: {}",
                              std::system_category().message(static_cast<int>(::GetLastError())));
        // A truncated path reports the full buffer size, so only a smaller length proves it
        // complete.
        if (length < buffer.size()) {
            buffer.resize(length);
            return without_long_path_prefix(base::to_utf8(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace velquora::desktop
