#pragma once
// The system's registration of a URL scheme to this program, so that opening a link
// of the scheme starts it with the link as its only argument.
//
// Windows: the per-user class key Software\Classes\<scheme> (with "URL Protocol",
// DefaultIcon and shell\open\command), checked through HKEY_CLASSES_ROOT.
// Linux: a desktop entry <identifier>.url-<scheme>.desktop in the user's XDG
// applications folder, declaring x-scheme-handler/<scheme>, made the default
// handler in the user's mimeapps.list; checked through the merged XDG view
// (user, then system), removed from the user's folders only.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::desktop {

// The command that opens a link with the program at `program`: on Windows
// "\"<path>\" \"%1\"", on Linux the Exec value "\"<path>\" %u" (unescaped form).
std::string scheme_command(std::string_view program);

// The file name of the Linux desktop entry that declares the scheme's handler, by
// which the desktop also knows the program: "<identifier>.<scheme>-handler.desktop".
inline std::string scheme_entry_name(std::string_view scheme, std::string_view identifier)
{
    return std::string(identifier) + "." + std::string(scheme) + "-handler.desktop";
}

base::Result<void> register_scheme(std::string_view scheme, std::string_view identifier);
base::Result<void> unregister_scheme(std::string_view scheme, std::string_view identifier);
// Whether the scheme's effective handler is exactly this program's command.
base::Result<bool> is_scheme_registered(std::string_view scheme, std::string_view identifier);

}  // namespace velquora::desktop
