#pragma once
// The module this code is linked into, for registering window classes and loading
// its resources. Private to src/platform/win32/.

#include <windows.h>

namespace velquora::platform::win32 {

HINSTANCE this_module();

}  // namespace velquora::platform::win32
