// The Win32 toolkit is not built yet; the program says so at start-up instead of
// failing to link.

#include "platform/toolkit.hpp"

namespace velquora::platform {

base::Result<std::unique_ptr<Toolkit>> create_toolkit()
{
    return base::fail("the Windows user interface is not part of this build yet");
}

}  // namespace velquora::platform
