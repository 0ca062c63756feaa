#pragma once
// The operating-system questions of the Windows toolkit, answered without a window.

#include <string>

#include "base/error.hpp"
#include "platform/toolkit.hpp"

namespace velquora::platform::win32 {

// The user's interface language as a BCP 47 tag ("de-DE"); "en-US" when the system
// cannot name it.
std::string user_language();

// Both folders are the user's local application data (FOLDERID_LocalAppData): data
// kept per machine, never roamed, which is where the web view's profile belongs.
base::Result<UserFolders> user_folders();

}  // namespace velquora::platform::win32
